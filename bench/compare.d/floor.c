/* floor: the least time this machine needs to send a file as a base64 attachment, in two parts.
 *
 *   floor FILE PORT
 *
 * "encode": the file, already in memory, base64-encoded into 76-character lines ending in CR LF,
 * in memory (a plain table encoder, the best of three runs). "push": that many bytes of encoded
 * lines sent as one message's data through the SMTP sink at 127.0.0.1:PORT, from MAIL FROM to the
 * server's 250 after the final ".". The push repeats one block of 105 lines that stays in the
 * processor's cache: sending the whole encoded buffer from main memory takes about twice as long,
 * and a streaming sender never has to. Prints "encode_ms X push_ms Y bytes N".
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void die(const char* what)
{
    perror(what);
    exit(2);
}

static unsigned char* read_file(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (!f || fseek(f, 0, SEEK_END) != 0)
        die(path);
    *size = (size_t)ftell(f);
    rewind(f);
    unsigned char* data = malloc(*size ? *size : 1);
    if (!data || fread(data, 1, *size, f) != *size)
        die(path);
    fclose(f);
    return data;
}

/* 57 input bytes make one 76-character line. Returns the output length. */
static size_t encode_lines(const unsigned char* in, size_t n, char* out)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char* o = out;
    size_t column = 0;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        unsigned v = (unsigned)in[i] << 16 | (unsigned)in[i + 1] << 8 | in[i + 2];
        o[0] = table[v >> 18];
        o[1] = table[(v >> 12) & 63];
        o[2] = table[(v >> 6) & 63];
        o[3] = table[v & 63];
        o += 4;
        if ((column += 4) == 76) {
            *o++ = '\r';
            *o++ = '\n';
            column = 0;
        }
    }
    if (i < n) {
        unsigned v = (unsigned)in[i] << 16 | (i + 1 < n ? (unsigned)in[i + 1] << 8 : 0);
        o[0] = table[v >> 18];
        o[1] = table[(v >> 12) & 63];
        o[2] = i + 1 < n ? table[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
        column += 4;
    }
    if (column) {
        *o++ = '\r';
        *o++ = '\n';
    }
    return (size_t)(o - out);
}

static void send_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            die("write");
        p += w;
        n -= (size_t)w;
    }
}

/* The encoded lines at DATA, LENGTH bytes in all: whole blocks of its first lines, then the rest
 * from the end of the buffer (its last line may be short), then ".". */
static void send_data(int fd, const char* data, size_t length)
{
    const size_t block = 105 * 78;
    size_t sent = 0;
    for (; length - sent > block; sent += block)
        send_all(fd, data, block);
    send_all(fd, data + sent, length - sent);
    send_all(fd, ".\r\n", 3);
}

/* Reads one reply (single-line replies only from the sink) and checks its first digit. */
static void expect(int fd, char digit)
{
    char reply[1024];
    size_t n = 0;
    while (n == 0 || reply[n - 1] != '\n') {
        ssize_t r = read(fd, reply + n, 1);
        if (r <= 0 || ++n == sizeof reply)
            die("reply");
    }
    /* Skip continuation lines of a multi-line reply. */
    if (n > 3 && reply[3] == '-')
        return expect(fd, digit);
    if (reply[0] != digit) {
        fprintf(stderr, "floor: unexpected reply %.*s", (int)n, reply);
        exit(2);
    }
}

static int connect_sink(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons((unsigned short)port)};
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (struct sockaddr*)&a, sizeof a) < 0)
        die("connect");
    return fd;
}

static void command(int fd, const char* text, char digit)
{
    send_all(fd, text, strlen(text));
    expect(fd, digit);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: floor FILE PORT\n");
        return 2;
    }
    size_t size;
    unsigned char* data = read_file(argv[1], &size);
    char* encoded = malloc(size / 57 * 78 + 160);
    if (!encoded)
        die("malloc");
    double best = 1e18;
    size_t length = 0;
    for (int round = 0; round < 3; ++round) {
        double start = now_ms();
        length = encode_lines(data, size, encoded);
        double took = now_ms() - start;
        best = took < best ? took : best;
    }

    int fd = connect_sink(atoi(argv[2]));
    expect(fd, '2');
    command(fd, "EHLO floor\r\n", '2');
    double start = now_ms();
    command(fd, "MAIL FROM:<floor@example.org>\r\n", '2');
    command(fd, "RCPT TO:<sink@example.org>\r\n", '2');
    command(fd, "DATA\r\n", '3');
    send_data(fd, encoded, length);
    expect(fd, '2');
    double push = now_ms() - start;
    command(fd, "QUIT\r\n", '2');
    close(fd);
    printf("encode_ms %.1f push_ms %.1f bytes %zu\n", best, push, length);
    free(encoded);
    free(data);
    return 0;
}
