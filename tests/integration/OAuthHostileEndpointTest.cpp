// Token endpoints that answer with too much or too slowly, for the refresh and for the sign-in:
// an answer beyond 1 MiB is refused while it arrives (never read whole), and one that trickles
// is reported as late, not as broken.

#include "MockOAuthProvider.h"

#include "mailing/oauth/OAuthAccessToken.h"
#include "mailing/oauth/OAuthSignIn.h"

#include "tests/support/CvErrorCapture.h"
#include "tests/support/CvQtPrinters.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 HugeReply = 400 * MiB;

// The peak resident memory of this process so far (VmHWM), in bytes.
qint64 PeakMemory()
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// How much the provider sent of its huge answer before the client let go.
qint64 HugeReplySent(const TMockOAuthProvider& AProvider)
{
    for (const QString& Line : AProvider.Record())
        if (Line.startsWith("huge reply sent "))
            return Line.mid(16).toLongLong();
    return -1;
}

bool WaitFor(const std::function<bool()>& ADone)
{
    for (int I = 0; I < 200 && !ADone(); ++I) {
        QEventLoop Loop;
        QTimer::singleShot(50, &Loop, &QEventLoop::quit);
        Loop.exec();
    }
    return ADone();
}

// The error a sign-in through the stand-in browser ends with.
QString SignInError(const TMockOAuthProvider& AProvider)
{
    TOAuthSignIn SignIn(AProvider.Settings(), CvOpenTestBrowser);
    QString Error = QStringLiteral("(not finished)");
    QEventLoop Loop;
    QObject::connect(&SignIn, &TOAuthSignIn::Finished,
                     [&](bool, const QString&, const QString& AError) {
                         Error = AError;
                         Loop.quit();
                     });
    QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
    SignIn.Start();
    Loop.exec();
    return Error;
}

// AddressSanitizer keeps freed memory in quarantine (up to 256 MB), so under it the process's
// peak says nothing about what the reader held; the refusal itself is checked all the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PeakMemoryMeans = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool PeakMemoryMeans = false;
#else
constexpr bool PeakMemoryMeans = true;
#endif
#else
constexpr bool PeakMemoryMeans = true;
#endif

class TOAuthHostileEndpointTest : public ::testing::Test {
protected:
    void SetUp() override { CvOAuthTestApplication(); }

    static TOAuthSettings RefreshSettings(const TMockOAuthProvider& AProvider)
    {
        TOAuthSettings Settings = AProvider.Settings();
        Settings.RefreshToken = QStringLiteral("rt-any");
        return Settings;
    }
};

// 400 MB, with and without Content-Length: refused, and the process's memory grows by far less
// than the answer.
TEST_F(TOAuthHostileEndpointTest, AnAnswerOverOneMiBIsRefusedWhileItArrives)
{
    const QString Refused = QStringLiteral("The token endpoint's answer is larger than 1024 KiB; "
                                           "it was refused.");
    const struct {
        const char* Case;
        QStringList Options;
        bool SignIn;
    } Cases[] = {
        {"refresh, no length", {}, false},
        {"refresh, length announced", {QStringLiteral("--huge-reply-length")}, false},
        {"sign-in, no length", {}, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        const TMockOAuthProvider Provider(
            QStringList{QStringLiteral("--huge-reply"), QString::number(HugeReply)} + Case.Options);
        ASSERT_NE(Provider.Port(), 0);
        const qint64 PeakBefore = PeakMemory();
        if (Case.SignIn) {
            EXPECT_EQ(SignInError(Provider), Refused);
        } else {
            const auto Error = CaptureError<ECvOAuthTokenError>(
                [&] { CvOAuthAccessToken(RefreshSettings(Provider), 30000); });
            ASSERT_TRUE(Error);
            EXPECT_EQ(Error->Message(), Refused);
        }
        if (PeakMemoryMeans) {
            EXPECT_LT(PeakMemory() - PeakBefore, 64 * MiB);
        }
        // The provider's end: its answer was taken (or let go) without a hold-up.
        EXPECT_TRUE(WaitFor([&] { return HugeReplySent(Provider) >= 0; }));
    }
}

// A valid answer one byte every 0.2 s keeps the transfer alive; the time limit ends it and says
// so.
TEST_F(TOAuthHostileEndpointTest, AnAnswerThatTricklesIsReportedAsTooLate)
{
    const TMockOAuthProvider Provider({QStringLiteral("--trickle")});
    ASSERT_NE(Provider.Port(), 0);
    const auto Error = CaptureError<ECvOAuthTokenError>(
        [&] { CvOAuthAccessToken(RefreshSettings(Provider), 2000); });
    ASSERT_TRUE(Error);
    EXPECT_EQ(Error->Message(), "The token endpoint did not answer in time.");
}

} // namespace
