// The SMTP password in the desktop's keyring: the real window offscreen against a real
// gnome-keyring-daemon in a D-Bus session of its own. Run by check_keyring.sh, which starts the
// daemon for the suites "WithKeyring" and "LockedKeyring" and stops it for "WithoutKeyring".
#include "tests/app/WindowFixture.h"

#include "platform/CvIniFile.h"
#include "platform/CvKeyring.h"
#include "platform/CvProtectedStorage.h"
#include "platform/CvUtf8Text.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>

namespace {

const QString Password = QStringLiteral("k3yring Pässwörd \"x\"");

// What the keyring holds for the account, as libsecret's own tool finds it; nullopt when it
// finds nothing.
std::optional<QString> LookUp(const QString& AAccount)
{
    QProcess Tool;
    Tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Corvelle"),
                QStringLiteral("user"), QStringLiteral("smtp/") + AAccount});
    if (!Tool.waitForFinished(10000) || Tool.exitCode() != 0)
        return std::nullopt;
    return CvUtf8Text(Tool.readAllStandardOutput());
}

class TKeyringWindowTest : public TWindowTest {
protected:
    Tf_main& WithAccount(const QString& AUser, const QString& AHost)
    {
        Tf_main& W = Restart();
        W.RadioButton2->setChecked(true);
        W.Edit6->setText(AUser);
        W.Edit4->setText(AHost);
        return W;
    }
    QString Stored() const
    {
        return TCvIniFile(SettingsPath()).ReadString("settings", "smtp_pass", "");
    }
    QByteArray SettingsBytes() const { return ReadFile(SettingsPath()); }
    // The boxes shown once the window of a new start shows.
    QStringList NoticesOfARestart()
    {
        FUI.ClearAsked();
        Restart().show();
        QCoreApplication::processEvents();
        return FUI.Messages();
    }
};

using WithKeyring = TKeyringWindowTest;
using LockedKeyring = TKeyringWindowTest;
using WithoutKeyring = TKeyringWindowTest;

TEST_F(WithKeyring, TheSavedPasswordIsInTheKeyringAndBackAfterARestart)
{
    ASSERT_TRUE(CvKeyringAvailable());
    WithAccount("user", "smtp.example.org").Edit7->setText(Password);
    CloseWindow();
    EXPECT_EQ(Stored(), "keyring:smtp/user@smtp.example.org");
    EXPECT_FALSE(SettingsBytes().contains(Password.toUtf8()));
    EXPECT_FALSE(SettingsBytes().contains("prot1:"));
    EXPECT_EQ(LookUp("user@smtp.example.org"), Password);
    EXPECT_TRUE(NoticesOfARestart().isEmpty());
    EXPECT_EQ(Window().Edit7->text(), Password);

    // Another account: the password moves to its entry; an emptied field removes it.
    Window().Edit4->setText("mail.example.net");
    CloseWindow();
    EXPECT_EQ(Stored(), "keyring:smtp/user@mail.example.net");
    EXPECT_EQ(LookUp("user@mail.example.net"), Password);
    EXPECT_EQ(LookUp("user@smtp.example.org"), std::nullopt);
    Restart().Edit7->clear();
    CloseWindow();
    EXPECT_EQ(Stored(), "");
    EXPECT_EQ(LookUp("user@mail.example.net"), std::nullopt);
}

TEST_F(WithKeyring, AProtectedOrPlainPasswordMovesToTheKeyringAtTheNextSave)
{
    for (const bool Protected : {true, false}) {
        SCOPED_TRACE(Protected ? "protected" : "plain");
        WithAccount("mover", "smtp.example.org");
        CloseWindow();
        {
            TCvIniFile File(SettingsPath());
            File.WriteString("settings", "smtp_pass",
                             Protected ? CvProtectSecret(Password) : Password);
            File.UpdateFile();
        }
        EXPECT_EQ(Restart().Edit7->text(), Password);
        CloseWindow();
        EXPECT_EQ(Stored(), "keyring:smtp/mover@smtp.example.org");
        EXPECT_EQ(LookUp("mover@smtp.example.org"), Password);
        Restart().Edit7->clear();
        CloseWindow();
    }
}

// Locks the login keyring through the Secret Service; unlocking it again needs a prompt, which
// nobody answers here (its prompter has no display).
void LockKeyring()
{
    QProcess Tool;
    Tool.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    ASSERT_TRUE(Tool.waitForFinished(10000));
    ASSERT_EQ(Tool.exitCode(), 0) << Tool.readAllStandardError().toStdString();
}

TEST_F(LockedKeyring, LeavesTheFieldEmptySaysSoOnceAndKeepsTheEntry)
{
    WithAccount("locked", "smtp.example.org").Edit7->setText(Password);
    CloseWindow();
    ASSERT_EQ(Stored(), "keyring:smtp/locked@smtp.example.org");
    LockKeyring();

    const QStringList Notices = NoticesOfARestart();
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_TRUE(Notices[0].startsWith("The SMTP password cannot be read. The password was not "
                                      "found in the desktop's keyring"))
        << Notices[0].toStdString();
    EXPECT_EQ(Window().Edit7->text(), "");
    Window().hide();
    Window().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(FUI.Messages().size(), 1) << "once";
    CloseWindow();
    EXPECT_EQ(Stored(), "keyring:smtp/locked@smtp.example.org")
        << "the empty field does not replace the password the user did not unlock";

    // A password typed anew while the keyring stays locked is kept protected instead.
    Restart().Edit7->setText(QStringLiteral("typed anew"));
    CloseWindow();
    EXPECT_TRUE(Stored().startsWith("prot1:"));
    EXPECT_EQ(Restart().Edit7->text(), "typed anew");
}

TEST_F(WithoutKeyring, ThePasswordIsStoredProtectedAsBefore)
{
    ASSERT_FALSE(CvKeyringAvailable());
    WithAccount("user", "smtp.example.org").Edit7->setText(Password);
    CloseWindow();
    EXPECT_TRUE(Stored().startsWith("prot1:"));
    EXPECT_TRUE(NoticesOfARestart().isEmpty());
    EXPECT_EQ(Window().Edit7->text(), Password);
}

TEST_F(WithoutKeyring, APasswordLeftInTheKeyringIsToldAndItsReferenceKept)
{
    WithAccount("user", "smtp.example.org");
    CloseWindow();
    {
        TCvIniFile File(SettingsPath());
        File.WriteString("settings", "smtp_pass", "keyring:smtp/user@smtp.example.org");
        File.UpdateFile();
    }
    const QStringList Notices = NoticesOfARestart();
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_TRUE(Notices[0].contains("no keyring answers on the session bus"));
    EXPECT_EQ(Window().Edit7->text(), "");
    CloseWindow();
    EXPECT_EQ(Stored(), "keyring:smtp/user@smtp.example.org");
}

} // namespace

// Every character comes back, a leading U+FEFF too (a plain UTF-8 decode drops it as a mark),
// and the keyring holds the secret as text that its own tools show.
TEST_F(WithKeyring, EverySecretComesBackWhole)
{
    for (const QString& secret : {QStringLiteral("\uFEFFabc"), QStringLiteral("\uFEFF"),
                                  QStringLiteral(" tab\tand space ")}) {
        CvKeyringWrite(QStringLiteral("smtp/whole@example.org"), secret);
        EXPECT_EQ(CvKeyringRead(QStringLiteral("smtp/whole@example.org")), secret);
        EXPECT_EQ(LookUp(QStringLiteral("whole@example.org")), secret);
    }
    CvKeyringDelete(QStringLiteral("smtp/whole@example.org"));
}
