#include "MockOAuthProvider.h"

#include "CvTestServerProcess.h"

#include "mailing/oauth/OAuthSignIn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

const QString TMockOAuthProvider::ClientId = QStringLiteral("corvelle-test-client");

TMockOAuthProvider::TMockOAuthProvider(const QStringList& AOptions)
    : FProcess(std::make_unique<TCvTestServerProcess>(
          QStringList{QStringLiteral(CORVELLE_PYTHON),
                      CvIntegrationFile(QStringLiteral("mock_oauth_provider.py")),
                      QStringLiteral("--state"), FDir.filePath(QStringLiteral("state.json")),
                      QStringLiteral("--record"), FDir.filePath(QStringLiteral("record.txt")),
                      QStringLiteral("--client-id"), ClientId} +
          AOptions))
{
}

TMockOAuthProvider::~TMockOAuthProvider() = default;

quint16 TMockOAuthProvider::Port() const
{
    return FProcess->Port();
}

TOAuthSettings TMockOAuthProvider::Settings() const
{
    const QString Base = QStringLiteral("http://127.0.0.1:%1/").arg(Port());
    TOAuthSettings Settings;
    Settings.Provider = QStringLiteral("Custom");
    Settings.AuthorizationUrl = Base + QStringLiteral("authorize");
    Settings.TokenUrl = Base + QStringLiteral("token");
    Settings.ClientId = ClientId;
    Settings.Scope = QStringLiteral("smtp offline_access");
    return Settings;
}

QString TMockOAuthProvider::StatePath() const
{
    return FDir.filePath(QStringLiteral("state.json"));
}

namespace {

QJsonObject ReadState(const QString& APath)
{
    // Text that is not valid JSON gives an empty object, and the token lists built from it are
    // then empty, with no error raised.
    return QJsonDocument::fromJson(CvReadFile(APath)).object();
}

} // namespace

QStringList TMockOAuthProvider::RefreshTokens() const
{
    // The tokens are the keys of a JSON object, so they come back sorted, not in order of issue.
    return ReadState(StatePath()).value(QStringLiteral("refresh_tokens")).toObject().keys();
}

QStringList TMockOAuthProvider::IssuedSecrets() const
{
    const QJsonObject State = ReadState(StatePath());
    QStringList Result =
        State.value(QStringLiteral("access_tokens")).toObject().keys() + RefreshTokens();
    // Codes are kept as an array of strings, unlike the two token sets, whose keys are the
    // secrets.
    for (const QJsonValue& Code : State.value(QStringLiteral("codes")).toArray())
        Result << Code.toString();
    return Result;
}

QStringList TMockOAuthProvider::Record() const
{
    return CvReadLines(FDir.filePath(QStringLiteral("record.txt")));
}

void TMockOAuthProvider::Post(const QString& APath, const QString& AForm) const
{
    // Passing a second argument to urlopen makes the request a POST. Revoking "abc" sends the form
    // token=abc to /revoke.
    const QByteArray Command =
        QByteArrayLiteral(CORVELLE_PYTHON
                          " -c 'import sys,urllib.request; "
                          "urllib.request.urlopen(sys.argv[1], sys.argv[2].encode()).read()' ") +
        QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(APath).toUtf8() + " '" +
        AForm.toUtf8() + "'";
    CvRunCommand(Command);
}

void TMockOAuthProvider::Revoke(const QString& ARefreshToken) const
{
    Post(QStringLiteral("/revoke"), QStringLiteral("token=") + ARefreshToken);
}

void TMockOAuthProvider::SetAccessLifetime(int ASeconds) const
{
    Post(QStringLiteral("/settings"), QStringLiteral("access_lifetime=%1").arg(ASeconds));
}

bool CvOpenTestBrowser(const QUrl& AUrl)
{
    // Starting detached returns at once, which leaves the caller's event loop free to handle the
    // sign-in while the browser runs. Full encoding hands the address over as plain ASCII.
    return QProcess::startDetached(QStringLiteral(CORVELLE_PYTHON),
                                   {CvIntegrationFile(QStringLiteral("oauth_test_browser.py")),
                                    AUrl.toString(QUrl::FullyEncoded)});
}

QCoreApplication& CvOAuthTestApplication()
{
    // Static because QCoreApplication keeps a reference to argc and uses argv for as long as it
    // exists.
    static int argc = 1;
    static char name[] = "corvelle-oauth-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const application = new QCoreApplication(argc, argv);
    return *application;
}

QString CvSignInForTest(const TMockOAuthProvider& AProvider)
{
    CvOAuthTestApplication();
    TOAuthSignIn SignIn(AProvider.Settings(), CvOpenTestBrowser);
    QString Token;
    QEventLoop Loop;
    QObject::connect(&SignIn, &TOAuthSignIn::Finished,
                     [&](bool ASuccess, const QString& AToken, const QString& AError) {
                         EXPECT_TRUE(ASuccess) << AError.toStdString();
                         Token = AToken;
                         Loop.quit();
                     });
    // Ends the wait after 30 seconds if Finished never arrives; Token is then still empty and the
    // check below fails the test. The signal is connected before Start so that no result is
    // missed.
    QTimer::singleShot(30000, &Loop, &QEventLoop::quit);
    SignIn.Start();
    Loop.exec();
    EXPECT_FALSE(Token.isEmpty()) << "the sign-in did not succeed in time";
    return Token;
}
