/* smtp_sink: the SMTP server of the side-by-side benchmarks. It answers the commands a client
 * sends and discards message data as fast as it can read it, so that the tools under test, not
 * the server, decide the times measured.
 *
 *   smtp_sink [--cert PEM --key PEM] [--user NAME --password-file FILE]
 *
 * Listens on 127.0.0.1 at a free port and prints that port as its first line. Serves one
 * connection at a time until SIGTERM, then prints "messages N bytes B" (accepted messages and
 * their data bytes) and exits. With --cert/--key it offers STARTTLS; with --user it offers
 * AUTH LOGIN (only inside TLS when TLS is offered) and refuses MAIL before a successful login.
 * "XSTAT" answers "250 N B" with the same counters, for the benchmark's checks.
 *
 * Everything a client sends is untrusted: lines longer than the buffer are refused, a client
 * that stalls for 60 s is dropped, and nothing it sends is echoed into a reply.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

enum { BufferSize = 256 * 1024, LineMax = 1000 };

struct Options {
    const char *cert, *key, *user, *password_file;
};

struct Conn {
    int fd;
    SSL* ssl;
    char buf[BufferSize];
    size_t pos, len;
};

static volatile sig_atomic_t stopping;
static unsigned long long messages, data_bytes;
static SSL_CTX* tls_context;
static char user_b64[512], password_b64[512];

static void on_term(int sig)
{
    (void)sig;
    stopping = 1;
}

static void die(const char* what)
{
    perror(what);
    exit(2);
}

static ssize_t conn_read(struct Conn* c, char* dst, size_t n)
{
    if (c->ssl) {
        int r = SSL_read(c->ssl, dst, (int)n);
        return r > 0 ? r : -1;
    }
    ssize_t r;
    do
        r = read(c->fd, dst, n);
    while (r < 0 && errno == EINTR);
    return r > 0 ? r : -1;
}

static int conn_write(struct Conn* c, const char* src, size_t n)
{
    if (c->ssl)
        return SSL_write(c->ssl, src, (int)n) == (int)n ? 0 : -1;
    while (n > 0) {
        ssize_t w = write(c->fd, src, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        src += w;
        n -= (size_t)w;
    }
    return 0;
}

static int reply(struct Conn* c, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return conn_write(c, text, (size_t)n);
}

/* Moves unread bytes to the front and reads more after them; -1 at end of stream. */
static int fill(struct Conn* c)
{
    if (c->pos > 0) {
        memmove(c->buf, c->buf + c->pos, c->len - c->pos);
        c->len -= c->pos;
        c->pos = 0;
    }
    if (c->len == BufferSize)
        return -1;
    ssize_t r = conn_read(c, c->buf + c->len, BufferSize - c->len);
    if (r < 0)
        return -1;
    c->len += (size_t)r;
    return 0;
}

/* The next command line without its line end, or NULL when the client is gone or sent a line
 * longer than an SMTP command may be. */
static char* read_line(struct Conn* c)
{
    for (;;) {
        char* start = c->buf + c->pos;
        char* nl = memchr(start, '\n', c->len - c->pos);
        if (nl) {
            c->pos = (size_t)(nl - c->buf) + 1;
            *nl = 0;
            if (nl > start && nl[-1] == '\r')
                nl[-1] = 0;
            return start;
        }
        if (c->len - c->pos > LineMax || fill(c) < 0)
            return NULL;
    }
}

/* Discards message data up to and including the lone "." line. Base64 and text rarely hold a
 * ".", so the search jumps from dot to dot and looks at the two bytes on each side. */
static int discard_data(struct Conn* c)
{
    char before[2] = {'\r', '\n'}; /* the two bytes before buf[pos]: data starts on a new line */
    unsigned long long counted = 0;
    for (;;) {
        size_t n = c->len - c->pos;
        if (n < 3) {
            if (fill(c) < 0)
                return -1;
            continue;
        }
        const char* b = c->buf + c->pos;
        size_t limit = n - 2; /* a dot at i needs b[i+1] and b[i+2] */
        const char* dot = memchr(b, '.', limit);
        while (dot) {
            size_t i = (size_t)(dot - b);
            char p1 = i >= 1 ? b[i - 1] : before[1];
            char p2 = i >= 2 ? b[i - 2] : (i == 1 ? before[1] : before[0]);
            if (p2 == '\r' && p1 == '\n' && b[i + 1] == '\r' && b[i + 2] == '\n') {
                data_bytes += counted + i;
                c->pos += i + 3;
                return 0;
            }
            dot = memchr(dot + 1, '.', limit - i - 1);
        }
        before[0] = limit >= 2 ? b[limit - 2] : before[1];
        before[1] = b[limit - 1];
        counted += limit;
        c->pos += limit;
    }
}

static int start_tls(struct Conn* c)
{
    c->ssl = SSL_new(tls_context);
    if (!c->ssl || SSL_set_fd(c->ssl, c->fd) != 1 || SSL_accept(c->ssl) != 1)
        return -1;
    c->pos = c->len = 0; /* nothing sent in clear after STARTTLS counts */
    return 0;
}

static void base64_of(const char* text, char* out)
{
    EVP_EncodeBlock((unsigned char*)out, (const unsigned char*)text, (int)strlen(text));
}

/* AUTH LOGIN, with or without an initial response; 1 when the credentials match. */
static int auth_login(struct Conn* c, const char* initial)
{
    const char* name = initial;
    if (!name || !*name) {
        if (reply(c, "334 VXNlcm5hbWU6\r\n") < 0 || !(name = read_line(c)))
            return -1;
    }
    int name_ok = strcmp(name, user_b64) == 0;
    const char* password;
    if (reply(c, "334 UGFzc3dvcmQ6\r\n") < 0 || !(password = read_line(c)))
        return -1;
    return name_ok && strcmp(password, password_b64) == 0;
}

static int ehlo(struct Conn* c, int offer_auth)
{
    char text[512] = "250-sink.test\r\n250-PIPELINING\r\n250-8BITMIME\r\n";
    if (tls_context && !c->ssl)
        strcat(text, "250-STARTTLS\r\n");
    if (offer_auth)
        strcat(text, "250-AUTH LOGIN\r\n");
    strcat(text, "250 ENHANCEDSTATUSCODES\r\n");
    return conn_write(c, text, strlen(text));
}

static int starts_with(const char* line, const char* verb)
{
    size_t n = strlen(verb);
    return strncasecmp(line, verb, n) == 0 && (line[n] == 0 || line[n] == ' ');
}

static void serve(struct Conn* c, const struct Options* options)
{
    int logged_in = options->user == NULL;
    if (reply(c, "220 sink.test ESMTP\r\n") < 0)
        return;
    for (;;) {
        char* line = read_line(c);
        if (!line)
            return;
        int offer_auth = options->user && (!tls_context || c->ssl);
        int r;
        if (starts_with(line, "EHLO"))
            r = ehlo(c, offer_auth);
        else if (starts_with(line, "HELO"))
            r = reply(c, "250 sink.test\r\n");
        else if (starts_with(line, "STARTTLS") && tls_context && !c->ssl) {
            if (reply(c, "220 2.0.0 Ready to start TLS\r\n") < 0 || start_tls(c) < 0)
                return;
            logged_in = options->user == NULL;
            r = 0;
        } else if (starts_with(line, "AUTH") && offer_auth &&
                   strncasecmp(line + 4, " LOGIN", 6) == 0) {
            const char* initial = line[10] == ' ' ? line + 11 : NULL;
            int ok = auth_login(c, initial);
            if (ok < 0)
                return;
            logged_in = logged_in || ok;
            r = ok ? reply(c, "235 2.7.0 Authentication successful\r\n")
                   : reply(c, "535 5.7.8 Authentication credentials invalid\r\n");
        } else if (starts_with(line, "MAIL"))
            r = logged_in ? reply(c, "250 2.1.0 OK\r\n")
                          : reply(c, "530 5.7.0 Authentication required\r\n");
        else if (starts_with(line, "RCPT"))
            r = reply(c, logged_in ? "250 2.1.5 OK\r\n" : "503 5.5.1 Need MAIL first\r\n");
        else if (starts_with(line, "DATA") && logged_in) {
            if (reply(c, "354 End data with <CR><LF>.<CR><LF>\r\n") < 0 || discard_data(c) < 0)
                return;
            ++messages;
            r = reply(c, "250 2.0.0 OK queued\r\n");
        } else if (starts_with(line, "RSET") || starts_with(line, "NOOP"))
            r = reply(c, "250 2.0.0 OK\r\n");
        else if (starts_with(line, "XSTAT"))
            r = reply(c, "250 %llu %llu\r\n", messages, data_bytes);
        else if (starts_with(line, "QUIT")) {
            reply(c, "221 2.0.0 Bye\r\n");
            return;
        } else
            r = reply(c, "502 5.5.2 Command not recognized\r\n");
        if (r < 0)
            return;
    }
}

static void read_password(const char* path, char* out, size_t size)
{
    FILE* f = fopen(path, "r");
    if (!f || !fgets(out, (int)size, f))
        die(path);
    fclose(f);
    out[strcspn(out, "\r\n")] = 0;
}

static void parse_options(int argc, char** argv, struct Options* o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--cert") == 0)
            o->cert = argv[i + 1];
        else if (strcmp(argv[i], "--key") == 0)
            o->key = argv[i + 1];
        else if (strcmp(argv[i], "--user") == 0)
            o->user = argv[i + 1];
        else if (strcmp(argv[i], "--password-file") == 0)
            o->password_file = argv[i + 1];
        else {
            fprintf(stderr, "smtp_sink: unknown option %s\n", argv[i]);
            exit(2);
        }
    }
}

static void set_up_credentials(const struct Options* o)
{
    if (!o->user)
        return;
    char password[256] = "";
    if (o->password_file)
        read_password(o->password_file, password, sizeof password);
    if (strlen(o->user) > 300 || strlen(password) > 300)
        die("credentials too long");
    base64_of(o->user, user_b64);
    base64_of(password, password_b64);
}

static void set_up_tls(const struct Options* o)
{
    if (!o->cert)
        return;
    tls_context = SSL_CTX_new(TLS_server_method());
    if (!tls_context || SSL_CTX_use_certificate_chain_file(tls_context, o->cert) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_context, o->key, SSL_FILETYPE_PEM) != 1) {
        ERR_print_errors_fp(stderr);
        exit(2);
    }
}

static int listen_loopback(void)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = 0};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof address) < 0 || listen(fd, 16) < 0 ||
        getsockname(fd, (struct sockaddr*)&address, &size) < 0)
        die("listen");
    printf("%d\n", ntohs(address.sin_port));
    fflush(stdout);
    return fd;
}

int main(int argc, char** argv)
{
    struct Options options = {0};
    parse_options(argc, argv, &options);
    set_up_credentials(&options);
    set_up_tls(&options);
    signal(SIGPIPE, SIG_IGN);
    struct sigaction term = {.sa_handler = on_term}; /* no SA_RESTART: accept() must return */
    sigaction(SIGTERM, &term, NULL);
    sigaction(SIGINT, &term, NULL);

    int listener = listen_loopback();
    static struct Conn conn;
    while (!stopping) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0)
            continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        struct timeval stall = {.tv_sec = 60};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
        conn.fd = fd;
        conn.ssl = NULL;
        conn.pos = conn.len = 0;
        serve(&conn, &options);
        if (conn.ssl) {
            SSL_shutdown(conn.ssl);
            SSL_free(conn.ssl);
        }
        close(fd);
    }
    printf("messages %llu bytes %llu\n", messages, data_bytes);
    SSL_CTX_free(tls_context);
    return 0;
}
