#include "platform/CvCertificateRefusal.h"

#include <QStringList>
#include <arpa/inet.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

constexpr qsizetype LongestName = 100;
constexpr qsizetype LongestSubject = 300;
constexpr int MostNames = 8;

// A text of the certificate as one short line of printable text.
QString Shown(QString AText, qsizetype ALongest = LongestName)
{
    for (QChar& each : AText)
        if (!each.isPrint())
            each = u'?';
    if (AText.size() > ALongest)
        AText = AText.left(ALongest) + QStringLiteral("...");
    return AText;
}

QString AddressText(const ASN1_OCTET_STRING* AAddress)
{
    const int length = ASN1_STRING_length(AAddress);
    char text[INET6_ADDRSTRLEN] = {};
    const int family = length == 4 ? AF_INET : length == 16 ? AF_INET6 : 0;
    if (family == 0 || !inet_ntop(family, ASN1_STRING_get0_data(AAddress), text, sizeof text))
        return QStringLiteral("(an address of %1 bytes)").arg(length);
    return QString::fromLatin1(text);
}

QString CommonName(const X509* ACertificate)
{
    const X509_NAME* subject = X509_get_subject_name(ACertificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return QString();
    unsigned char* text = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0)
        return QString();
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(text), length);
    OPENSSL_free(text);
    return name;
}

// The DNS and IP entries of the certificate, else its common name.
QStringList NamesOf(const X509* ACertificate)
{
    QStringList names;
    const std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)> entries(
        static_cast<GENERAL_NAMES*>(
            X509_get_ext_d2i(ACertificate, NID_subject_alt_name, nullptr, nullptr)),
        &GENERAL_NAMES_free);
    const int count = entries ? sk_GENERAL_NAME_num(entries.get()) : 0;
    for (int i = 0; i < count; ++i) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(entries.get(), i);
        if (entry->type == GEN_DNS)
            names << QString::fromLatin1(
                reinterpret_cast<const char*>(ASN1_STRING_get0_data(entry->d.dNSName)),
                ASN1_STRING_length(entry->d.dNSName));
        else if (entry->type == GEN_IPADD)
            names << AddressText(entry->d.iPAddress);
    }
    if (names.isEmpty())
        names << CommonName(ACertificate);
    QStringList shown;
    for (const QString& name : names.mid(0, MostNames))
        shown << Shown(name);
    if (names.size() > MostNames)
        shown << QStringLiteral("%1 more").arg(names.size() - MostNames);
    return shown;
}

// The server's own certificate: the session keeps the chain it was sent even when the
// verification failed, the server's certificate first.
const X509* ServerCertificate(const SSL* ASSL)
{
    if (const STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ASSL);
        chain && sk_X509_num(chain) > 0)
        return sk_X509_value(chain, 0);
    return SSL_get0_peer_certificate(ASSL);
}

} // namespace

QString CvCertificateRefusal(const ssl_st* ASSL, const QString& AHost)
{
    const long verify = ASSL ? SSL_get_verify_result(ASSL) : X509_V_OK;
    if (verify == X509_V_OK)
        return QString();
    const X509* certificate = ServerCertificate(ASSL);
    if (certificate &&
        (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH))
        return QStringLiteral("The server's certificate is for %1, not %2")
            .arg(NamesOf(certificate).join(QStringLiteral(", ")), AHost);
    QString text = QStringLiteral("The server's certificate is not trusted: ") +
                   QString::fromLatin1(X509_verify_cert_error_string(verify));
    if (const QString subject = certificate ? CvCertificateSubject(certificate) : QString();
        !subject.isEmpty())
        text += QStringLiteral(" (%1)").arg(Shown(subject, LongestSubject));
    return text;
}

QString CvCertificateSubject(const x509_st* ACertificate)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> text(BIO_new(BIO_s_mem()), &BIO_free);
    if (!text || X509_NAME_print_ex(text.get(), X509_get_subject_name(ACertificate), 0,
                                    XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return QString();
    char* data = nullptr;
    const long length = BIO_get_mem_data(text.get(), &data);
    return QString::fromUtf8(data, qsizetype(length));
}
