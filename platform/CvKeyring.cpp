#include "platform/CvKeyring.h"

#include "platform/CvUtf8Text.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString KeyringService = QStringLiteral("Corvelle");
const QString SecretServiceName = QStringLiteral("org.freedesktop.secrets");

struct TAnswer {
    bool Done = false;
    QKeychain::Error Error = QKeychain::NoError;
    QString ErrorText;
    QString Secret;
};

// Starts AJob and waits for its answer within the bound. The job deletes itself once it
// finished, so one that outlives the bound ends on its own without harm.
TAnswer Await(QKeychain::Job* AJob)
{
    auto Answer = std::make_shared<TAnswer>();
    QEventLoop Loop;
    QObject::connect(AJob, &QKeychain::Job::finished, &Loop,
                     [&Loop, Answer](QKeychain::Job* AFinished) {
                         Answer->Done = true;
                         Answer->Error = AFinished->error();
                         Answer->ErrorText = AFinished->errorString();
                         // The stored bytes, decoded here: a text decode would drop a
                         // leading U+FEFF of the secret as if it were a byte-order mark.
                         if (auto* Read = qobject_cast<QKeychain::ReadPasswordJob*>(AFinished))
                             Answer->Secret = CvUtf8Text(Read->binaryData());
                         Loop.quit();
                     });
    QTimer::singleShot(CvKeyringTimeoutMs, &Loop, &QEventLoop::quit);
    AJob->setAutoDelete(true);
    AJob->start();
    if (!Answer->Done)
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!Answer->Done) {
        Answer->Error = QKeychain::OtherError;
        Answer->ErrorText = QStringLiteral("The keyring did not answer in time.");
    }
    return *Answer;
}

[[noreturn]] void Fail(const TAnswer& AAnswer)
{
    throw ECvKeyringError(AAnswer.ErrorText.isEmpty()
                              ? QStringLiteral("The keyring refused the request.")
                              : AAnswer.ErrorText);
}

} // namespace

bool CvKeyringAvailable()
{
    // The keyring's answers arrive through the application's event loop: without an application
    // object (a tool that only reads files) there is none to wait in.
    if (!QCoreApplication::instance())
        return false;
    const QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected() || !Bus.interface())
        return false;
    const QDBusReply<bool> Registered = Bus.interface()->isServiceRegistered(SecretServiceName);
    return Registered.isValid() && Registered.value();
}

void CvKeyringWrite(const QString& AName, const QString& ASecret)
{
    auto* Job = new QKeychain::WritePasswordJob(KeyringService);
    Job->setKey(AName);
    Job->setTextData(ASecret);
    const TAnswer Answer = Await(Job);
    if (Answer.Error != QKeychain::NoError)
        Fail(Answer);
}

std::optional<QString> CvKeyringRead(const QString& AName)
{
    auto* Job = new QKeychain::ReadPasswordJob(KeyringService);
    Job->setKey(AName);
    const TAnswer Answer = Await(Job);
    if (Answer.Error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (Answer.Error != QKeychain::NoError)
        Fail(Answer);
    return Answer.Secret;
}

void CvKeyringDelete(const QString& AName) noexcept
{
    try {
        auto* Job = new QKeychain::DeletePasswordJob(KeyringService);
        Job->setKey(AName);
        Await(Job);
    } catch (...) {
        // Only memory can fail here; an entry left behind does no harm.
    }
}
