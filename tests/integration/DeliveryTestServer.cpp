#include "DeliveryTestServer.h"

#include "CvTestServerProcess.h"

#include <QFile>

const QString TDeliveryTestServer::User = QStringLiteral("joe");
// Letters of Latin-1 and beyond: every login of the tests shows that the password arrives as
// its UTF-8 bytes (the server compares it with the UTF-8 form of --password).
const QString TDeliveryTestServer::Password =
    QStringLiteral("Gr\u00fc\u00dfe-\u041f\u0430\u0440\u043e\u043b\u044c-2025");

namespace {

QStringList CertificateOptions(const QString& ACertificate)
{
    // The returned path is dropped: the call is made for its effect, so that the authority exists
    // before a certificate is asked for.
    CvTestPkiFile(QStringLiteral("ca.pem"));
    return {QStringLiteral("--cert"), CvTestPkiFile(ACertificate + QStringLiteral(".pem")),
            QStringLiteral("--key"), CvTestPkiFile(ACertificate + QStringLiteral(".key"))};
}

QStringList TlsOptions(const QString& ACertificate)
{
    return CertificateOptions(ACertificate) +
           QStringList{QStringLiteral("--user"), TDeliveryTestServer::User,
                       QStringLiteral("--password"), TDeliveryTestServer::Password};
}

QStringList RefusedOptions(const QStringList& ARefused)
{
    QStringList options;
    for (const QString& address : ARefused)
        options << QStringLiteral("--refuse") << address;
    return options;
}

QStringList KindOptions(TDeliveryServerKind AKind)
{
    switch (AKind) {
    case TDeliveryServerKind::Plain:
        return {};
    case TDeliveryServerKind::TlsWithLogin:
        return TlsOptions(QStringLiteral("localhost"));
    case TDeliveryServerKind::UntrustedTlsWithLogin:
        return TlsOptions(QStringLiteral("selfsigned"));
    case TDeliveryServerKind::Tls:
        return CertificateOptions(QStringLiteral("localhost"));
    }
    return {};
}

} // namespace

// FDir is declared before FProcess, so the folder exists when its paths go into the arguments and
// outlasts the process object on destruction.
TDeliveryTestServer::TDeliveryTestServer(TDeliveryServerKind AKind, const QStringList& ARefused,
                                         const QStringList& AExtraOptions)
    : FProcess(std::make_unique<TCvTestServerProcess>(
          QStringList{QStringLiteral(CORVELLE_PYTHON),
                      CvIntegrationFile(QStringLiteral("smtp_test_server.py")),
                      QStringLiteral("--record"), FDir.filePath(QStringLiteral("record.txt")),
                      QStringLiteral("--messages"), FDir.path()} +
          KindOptions(AKind) + RefusedOptions(ARefused) + AExtraOptions))
{
}

TDeliveryTestServer::~TDeliveryTestServer() = default;

quint16 TDeliveryTestServer::Port() const
{
    return FProcess->Port();
}

QStringList TDeliveryTestServer::Record() const
{
    return CvReadLines(FDir.filePath(QStringLiteral("record.txt")));
}

QString TDeliveryTestServer::StoredPath(int ANumber) const
{
    return FDir.filePath(QStringLiteral("message-%1.eml").arg(ANumber));
}

int TDeliveryTestServer::StoredCount() const
{
    int count = 0;
    // Counting stops at the first gap: with messages 1, 2 and 4 on disk the result is 2.
    while (QFile::exists(StoredPath(count + 1)))
        ++count;
    return count;
}
