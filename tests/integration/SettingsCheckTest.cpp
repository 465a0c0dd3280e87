// Check Settings against aiosmtpd with STARTTLS and AUTH LOGIN: what it reports for settings
// that work, a wrong password and a closed port, and that it never sends a mail. Also the mail
// program's route, and the button of the window, whose check runs off the window's thread.

#include "mailing/delivery/SettingsCheck.h"
#include "app/u_main.h"
#include "mapi/CvSendmailMapi.h"

#include "DeliveryTestServer.h"
#include "tests/app/WindowFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

TRouteSettings SmtpRoute(quint16 APort, const QString& APassword)
{
    TRouteSettings route;
    route.UseMapi = false;
    route.Smtp = {"localhost", APort, TDeliveryTestServer::User,
                  APassword,   true,  TSmtpAuthentication::Password,
                  {}};
    return route;
}

TEST(SettingsCheckTest, ReportsWhatTheServerSaidAndSendsNoMail)
{
    TDeliveryTestServer server(TDeliveryServerKind::TlsWithLogin);
    ASSERT_NE(server.Port(), 0);

    // The first of two checks against one server; the record at the end therefore covers a login
    // that works and one that is refused.
    const TSettingsCheck works =
        CvCheckSettings(SmtpRoute(server.Port(), TDeliveryTestServer::Password), {});
    EXPECT_TRUE(works.Works) << works.Lines.join('|').toStdString();
    ASSERT_EQ(works.Lines.size(), 5) << works.Lines.join('|').toStdString();
    EXPECT_TRUE(works.Lines[1].startsWith("Greeting: 220 test.server"))
        << works.Lines[1].toStdString();
    // The prefix fits TLS 1.2 as well as 1.3, so the test does not depend on which one is
    // negotiated.
    EXPECT_TRUE(works.Lines[2].startsWith("TLS: TLSv1.")) << works.Lines[2].toStdString();
    EXPECT_TRUE(works.Lines[2].contains("CN=localhost")) << works.Lines[2].toStdString();
    EXPECT_EQ(works.Lines[3], "Login: accepted for joe.");
    EXPECT_EQ(works.Lines[4], "No message was sent.");

    const TSettingsCheck refused = CvCheckSettings(SmtpRoute(server.Port(), "wrong"), {});
    EXPECT_FALSE(refused.Works);
    // The server's own reply closes the report, after whatever steps had succeeded before it.
    EXPECT_EQ(refused.Lines.last(), "Failed: 535 5.7.8 Authentication credentials invalid");
    EXPECT_FALSE(refused.Lines.join(u' ').contains("wrong")) << "no password in the report";

    const QStringList record = server.Record();
    // Two logins and two QUITs: the session is closed properly even after the refused password. No
    // MAIL command in either session is the proof that nothing was sent.
    EXPECT_EQ(record.filter("AUTH LOGIN").size(), 2);
    EXPECT_TRUE(record.filter("MAIL").isEmpty()) << "no mail transaction";
    EXPECT_EQ(record.filter("QUIT").size(), 2);
}

TEST(SettingsCheckTest, AClosedPortSaysTheConnectionWasRefused)
{
    quint16 port;
    {
        // Borrows a port that was just in use and closes it by letting the server go out of scope,
        // so the check meets a port with no listener.
        TDeliveryTestServer gone(TDeliveryServerKind::Plain);
        port = gone.Port();
    }
    const TSettingsCheck check = CvCheckSettings(SmtpRoute(port, "x"), {});
    EXPECT_FALSE(check.Works);
    // The failure is the only line, since no greeting, TLS or login step was reached.
    ASSERT_EQ(check.Lines.size(), 1);
    EXPECT_TRUE(check.Lines[0].startsWith("Failed: ")) << check.Lines[0].toStdString();
    EXPECT_TRUE(check.Lines[0].contains("Connection refused")) << check.Lines[0].toStdString();
}

// The candidates are tried in the order given. When none exists the report names what was looked
// for; when one does, only that one is named and the missing path before it is passed over.
TEST(SettingsCheckTest, TheMailProgramRouteSaysWhetherTheProgramExists)
{
    TRouteSettings route;
    route.UseMapi = true;
    const TSettingsCheck missing = CvCheckSettings(route, {"/nonexistent/sendmail"});
    EXPECT_FALSE(missing.Works);
    EXPECT_EQ(missing.Lines, QStringList{"No mail program was found (/nonexistent/sendmail)."});
    const TSettingsCheck found = CvCheckSettings(route, {"/nonexistent/sendmail", "/bin/true"});
    EXPECT_TRUE(found.Works);
    EXPECT_EQ(found.Lines, QStringList{"Mail program: /bin/true"});
}

using SettingsCheckWindowTest = TWindowTest;

// The button runs the check off the window's thread and shows the result in a message box.
TEST_F(SettingsCheckWindowTest, TheButtonShowsTheResultInAMessageBox)
{
    TDeliveryTestServer server(TDeliveryServerKind::TlsWithLogin);
    ASSERT_NE(server.Port(), 0);
    Tf_main& W = Restart();
    W.RadioButton2->setChecked(true);
    W.Edit4->setText("localhost");
    W.Edit5->setText(QString::number(server.Port()));
    W.Edit6->setText(TDeliveryTestServer::User);
    W.Edit7->setText(TDeliveryTestServer::Password);
    W.CheckBox1->setChecked(true);
    // The click returns while the check is still under way. The test handles no events before the
    // next line, so it sees the button as the click left it, however fast the check is.
    W.ButtonCheckSettings->click();
    EXPECT_FALSE(W.ButtonCheckSettings->isEnabled()) << "one check at a time";
    QElapsedTimer clock;
    clock.start();
    // Handles events in steps of up to 50 ms until the message box appears, and gives up after 30
    // s, when the assertion below fails.
    while (FUI.Messages().isEmpty() && clock.elapsed() < 30000)
        FUI.WaitForEvents(50);
    ASSERT_EQ(FUI.Messages().size(), 1);
    EXPECT_EQ(FUI.Asked()[0].What, "information");
    EXPECT_TRUE(FUI.Messages()[0].contains("Login: accepted for joe."));
    // The button has to be usable again once the result is shown, or a second check could not be
    // started.
    EXPECT_TRUE(W.ButtonCheckSettings->isEnabled());
}

} // namespace
