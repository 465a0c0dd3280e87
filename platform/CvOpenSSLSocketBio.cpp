/*
 * Gives OpenSSL a BIO whose reads and writes go straight to recv and send on a socket. One method
 * table, built on first use, serves every BIO, and each BIO carries its own descriptor in its data
 * pointer. When a call cannot finish now, the callback returns -1 with a retry flag set; -1
 * without the flag is a real error.
 */
#include "platform/CvOpenSSLSocketBio.h"

#include <cerrno>
#include <cstdint>
#include <sys/socket.h>

namespace {

int DescriptorOf(BIO* ABio)
{
    return int(reinterpret_cast<std::intptr_t>(BIO_get_data(ABio)));
}

// Reads errno, so it must directly follow the failed call. An interrupted call (EINTR) counts as
// one to repeat.
bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

int BioWrite(BIO* ABio, const char* AData, int ALength)
{
    // A flag left from an earlier call would make a hard error look like a retry.
    BIO_clear_retry_flags(ABio);
    const ssize_t sent = ::send(DescriptorOf(ABio), AData, size_t(ALength), MSG_NOSIGNAL);
    if (sent >= 0)
        return int(sent);
    if (WouldBlock())
        BIO_set_retry_write(ABio);
    return -1;
}

int BioRead(BIO* ABio, char* AData, int ALength)
{
    BIO_clear_retry_flags(ABio);
    const ssize_t received = ::recv(DescriptorOf(ABio), AData, size_t(ALength), 0);
    // 0 means the peer closed its side; no retry flag is set then.
    if (received >= 0)
        return int(received);
    if (WouldBlock())
        BIO_set_retry_read(ABio);
    return -1;
}

int BioPuts(BIO* ABio, const char* AText)
{
    int length = 0;
    while (AText[length])
        ++length;
    return BioWrite(ABio, AText, length);
}

// OpenSSL flushes during the handshake and takes 0 as failure, so flush must answer 1.
long BioCtrl(BIO*, int ACommand, long, void*)
{
    // Only flushing is meaningful: sends are unbuffered.
    return ACommand == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* ABio)
{
    // OpenSSL refuses to read or write through a BIO not marked as initialised.
    BIO_set_init(ABio, 1);
    return 1;
}

int BioDestroy(BIO*)
{
    return 1;
}

const BIO_METHOD* SocketBioMethod()
{
    // Made once per process and kept for its lifetime.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK,
                                     "corvelle socket (MSG_NOSIGNAL)");
        if (m) {
            BIO_meth_set_write(m, BioWrite);
            BIO_meth_set_read(m, BioRead);
            BIO_meth_set_puts(m, BioPuts);
            BIO_meth_set_ctrl(m, BioCtrl);
            BIO_meth_set_create(m, BioCreate);
            BIO_meth_set_destroy(m, BioDestroy);
        }
        return m;
    }();
    return method;
}

} // namespace

BIO* CvNewSocketBio(int ADescriptor)
{
    const BIO_METHOD* method = SocketBioMethod();
    if (!method)
        return nullptr;
    BIO* bio = BIO_new(method);
    // The number itself is stored as the pointer, so descriptor 7 becomes address 7, which is
    // never dereferenced.
    if (bio)
        BIO_set_data(bio, reinterpret_cast<void*>(std::intptr_t(ADescriptor)));
    return bio;
}
