// The settings file across close and restart.
#include "WindowFixture.h"

#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TSettingsTest = TWindowTest;

// Puts values straight into a settings file, past the window, so a case can start from content the
// program would not write itself. No window may be open on that file: closing one saves its own
// settings and would replace these values. Cases with a window therefore call CloseWindow first
// and Restart afterwards.
void WriteSettings(const QString& AFileName,
                   std::initializer_list<std::tuple<const char*, const char*, QString>> AValues)
{
    TCvIniFile File(AFileName);
    for (const auto& [Section, Key, Value] : AValues)
        File.WriteString(QString::fromLatin1(Section), QString::fromLatin1(Key), Value);
    File.UpdateFile();
}

TEST_F(TSettingsTest, EveryFieldSurvivesARestartUnchanged)
{
    Tf_main& W = Restart();
    const QString LongLine = QString(5000, QChar('x')) + QStringLiteral("end");
    const QStringList Body = {QStringLiteral("  leading blanks stay"),
                              QStringLiteral("\"quoted\""),
                              QStringLiteral("a = b = c"),
                              QString(),
                              QStringLiteral("Grüße – ℮ 日本語 \u00a0nbsp"),
                              LongLine,
                              QStringLiteral("trailing blanks  ")};
    QStringList Recipients;
    for (int I = 0; I < 1000; ++I)
        Recipients << QStringLiteral("user%1@example.org").arg(999 - I);
    Recipients << QStringLiteral(" spaced@x ") << QStringLiteral("\"Name\" <n@x>");
    const QString Password = QStringLiteral("  s3cret Pässwörd=\"x\" ");

    W.Edit1->setText(QStringLiteral("  Sender <s@example.org>"));
    W.Edit2->setText(QStringLiteral("\"Subject\" with = sign"));
    W.Memo1->setPlainText(Body.join('\n'));
    W.AttachmentList().Assign({QStringLiteral("/tmp/b ä.pdf"), QStringLiteral("/tmp/a.pdf")});
    W.RecipientList().Assign(Recipients);
    Action("N10min1")->trigger();
    W.RadioButton2->setChecked(true);
    W.Edit4->setText(QStringLiteral("smtp.example.org"));
    W.Edit5->setText(QStringLiteral(" 2525"));
    W.CheckBox1->setChecked(false);
    W.Edit6->setText(QStringLiteral("user name"));
    W.Edit7->setText(Password);
    W.move(40, 50);
    W.resize(700, 420);

    Tf_main& R = Restart();
    EXPECT_EQ(R.Edit1->text(), "  Sender <s@example.org>");
    EXPECT_EQ(R.Edit2->text(), "\"Subject\" with = sign");
    EXPECT_EQ(R.Memo1->document()->toRawText().replace(QChar::ParagraphSeparator, '\n'),
              Body.join('\n'));
    EXPECT_EQ(R.AttachmentList().Entries(), QStringList({"/tmp/b ä.pdf", "/tmp/a.pdf"}));
    EXPECT_EQ(R.RecipientList().Entries(), Recipients) << "stored order, not sorted";
    EXPECT_EQ(R.Session().DelaySeconds(), 600);
    EXPECT_TRUE(Action("N10min1")->isChecked());
    EXPECT_FALSE(R.RadioButton1->isChecked());
    EXPECT_TRUE(R.RadioButton2->isChecked());
    EXPECT_EQ(R.Edit4->text(), "smtp.example.org");
    EXPECT_EQ(R.Edit5->text(), "2525") << "the port is kept as a number";
    EXPECT_FALSE(R.CheckBox1->isChecked());
    EXPECT_EQ(R.Edit6->text(), "user name");
    EXPECT_EQ(R.Edit7->text(), Password);
    EXPECT_EQ(R.pos(), QPoint(40, 50));
    EXPECT_EQ(R.size(), QSize(700, 420));

    CloseWindow();
    const QByteArray File = ReadFile(SettingsPath());
    EXPECT_FALSE(File.contains("s3cret")) << "the password is never stored in clear";
    EXPECT_FALSE(File.contains(Password.trimmed().toUtf8()));
    EXPECT_TRUE(File.contains("smtp_pass=prot1:"));
    EXPECT_TRUE(File.contains("sendIntervalSec=600"));
}

// The Settings tab's connection reuse goes into the settings file under its own keys and is
// shown again after a restart.
TEST_F(TSettingsTest, ConnectionReuseSurvivesARestart)
{
    Tf_main& W = Restart();
    EXPECT_TRUE(W.CheckReuseConnection->isChecked()) << "on by default";
    EXPECT_EQ(W.SpinMessagesPerConnection->value(), 100);
    W.CheckReuseConnection->setChecked(false);
    W.SpinMessagesPerConnection->setValue(7);

    Tf_main& R = Restart();
    EXPECT_FALSE(R.CheckReuseConnection->isChecked());
    EXPECT_EQ(R.SpinMessagesPerConnection->value(), 7);
    EXPECT_FALSE(R.Session().ReuseConnection());
    EXPECT_EQ(R.Session().MessagesPerConnection(), 7);
    CloseWindow();
    const TCvIniFile File(SettingsPath());
    EXPECT_EQ(File.ReadString("settings", "smtp_reuse_connection", ""), "0");
    EXPECT_EQ(File.ReadString("settings", "smtp_messages_per_connection", ""), "7");
}

// The sending limits belong to the account: set for alice, they are shown again for her after a
// restart and kept in the file under her key; another user on the same server has none.
TEST_F(TSettingsTest, SendingLimitsAreKeptForEachAccount)
{
    Tf_main& W = Restart();
    W.RadioButton2->setChecked(true);
    W.Edit4->setText("smtp.example.org");
    W.Edit6->setText("alice");
    EXPECT_EQ(W.SpinPerMinute->value(), 0) << "no limit at first";
    W.SpinPerMinute->setValue(30);
    W.SpinPerDay->setValue(500);
    W.Edit6->setText("bob");
    EXPECT_EQ(W.SpinPerMinute->value(), 0) << "bob's own: none";
    W.Edit6->setText("alice");
    EXPECT_EQ(W.SpinPerMinute->value(), 30);

    Tf_main& R = Restart();
    EXPECT_EQ(R.SpinPerMinute->value(), 30);
    EXPECT_EQ(R.SpinPerHour->value(), 0);
    EXPECT_EQ(R.SpinPerDay->value(), 500);
    EXPECT_EQ(R.Session().Limits(), TSendingLimits({30, 0, 500}));
    CloseWindow();
    const TCvIniFile File(SettingsPath());
    EXPECT_EQ(File.ReadString("sending_limits", "alice@smtp.example.org", ""), "30,0,500");
    EXPECT_EQ(File.ReadString("settings", "retry_intervals", ""), "300,900,1800");
}

// A damaged file: counts far beyond the keys there, and window edges that do not fit an int.
TEST_F(TSettingsTest, DamagedCountsAndGeometryReadWithinBounds)
{
    const QString FileName = TempPath("damaged.ini");
    // The body count is held to the number of keys in the section: bodyCount, body0, body1 and
    // recipientCount make 4. Without a bound, two billion empty lines would be built. The negative
    // recipient count gives an empty list.
    WriteSettings(FileName, {{"eMail", "bodyCount", "2000000000"},
                             {"eMail", "body0", "a"},
                             {"eMail", "body1", "b"},
                             {"eMail", "recipientCount", "-5"},
                             {"f_main", "left", "2147483647"},
                             {"f_main", "top", "-2147483648"},
                             {"f_main", "width", "2147483647"},
                             {"f_main", "height", "5"}});
    TMainSettings Settings;
    ReadMainSettings(TCvIniFile(FileName), Settings);
    // Four keys in the section: at most four lines, missing ones empty as for any count.
    EXPECT_EQ(Settings.Body, QStringList({"a", "b", "", ""}));
    EXPECT_TRUE(Settings.Recipients.isEmpty());
    // QRect stores the right edge as left + width - 1, which would overflow an int with both at
    // 2147483647. Held to QWIDGETSIZE_MAX each, the sum fits. The height of 5 is within the bounds
    // and stays as it is.
    EXPECT_EQ(Settings.Geometry.left(), QWIDGETSIZE_MAX);
    EXPECT_EQ(Settings.Geometry.top(), -QWIDGETSIZE_MAX);
    EXPECT_EQ(Settings.Geometry.width(), QWIDGETSIZE_MAX);
    EXPECT_EQ(Settings.Geometry.height(), 5);
}

TEST_F(TSettingsTest, NumberedKeysOfALongerListStay)
{
    Tf_main& W = Restart();
    W.RecipientList().Assign({"r0", "r1", "r2", "r3", "r4"});
    // Closing the first window writes five numbered keys. The second window then saves a shorter
    // list over them.
    Tf_main& R = Restart();
    R.RecipientList().Assign({"r0", "r1", "r2"});
    CloseWindow();
    const TCvIniFile File(SettingsPath());
    // Saving rewrites the count and the first three keys and leaves recipient3 and recipient4
    // behind. The count alone decides how many are read, so the leftovers do not come back.
    EXPECT_EQ(File.ReadInteger("eMail", "recipientCount", -1), 3);
    EXPECT_EQ(File.ReadString("eMail", "recipient3", ""), "r3");
    EXPECT_EQ(File.ReadString("eMail", "recipient4", ""), "r4");
    EXPECT_EQ(Restart().RecipientList().Entries(), QStringList({"r0", "r1", "r2"}));
}

TEST_F(TSettingsTest, StoredDelaysLoadAndSaveAsTheyAre)
{
    struct TRow {
        const char* Stored;
        int Delay;
        const char* Checked;
    };
    // 120, 360 and 720 are what older versions stored for the long items: now unlisted delays.
    for (const TRow& Row :
         {TRow{"600", 600, "N10min1"}, TRow{"1800", 1800, "N30min1"}, TRow{"3600", 3600, "N1h1"},
          TRow{"120", 120, "N30s1"}, TRow{"720", 720, "N30s1"}, TRow{"7", 7, "N30s1"},
          TRow{"0x3c", 60, "N1min1"}, TRow{"soon", 30, "N30s1"}}) {
        SCOPED_TRACE(Row.Stored);
        CloseWindow();
        WriteSettings(SettingsPath(),
                      {{"eMail", "sendIntervalSec", QString::fromLatin1(Row.Stored)}});
        Tf_main& W = Restart();
        EXPECT_EQ(W.Session().DelaySeconds(), Row.Delay);
        EXPECT_TRUE(Action(Row.Checked)->isChecked());
        CloseWindow();
        EXPECT_EQ(TCvIniFile(SettingsPath()).ReadInteger("eMail", "sendIntervalSec", -1),
                  Row.Delay);
    }
}

TEST_F(TSettingsTest, RouteFlagsActLikeOneRadioGroup)
{
    struct TRow {
        const char* UseMapi;
        const char* UseSmtp;
        bool Mapi;
        bool Smtp;
    };
    // Only one route can be checked at a time. With both flags set the SMTP button wins, and with
    // both clear neither is checked.
    for (const TRow& Row : {TRow{"1", "0", true, false}, TRow{"0", "1", false, true},
                            TRow{"1", "1", false, true}, TRow{"0", "0", false, false}}) {
        SCOPED_TRACE(std::string(Row.UseMapi) + Row.UseSmtp);
        CloseWindow();
        WriteSettings(SettingsPath(), {{"settings", "use_mapi", QString::fromLatin1(Row.UseMapi)},
                                       {"settings", "use_smtp", QString::fromLatin1(Row.UseSmtp)}});
        Tf_main& W = Restart();
        EXPECT_EQ(W.RadioButton1->isChecked(), Row.Mapi);
        EXPECT_EQ(W.RadioButton2->isChecked(), Row.Smtp);
    }
}

TEST_F(TSettingsTest, APlainStoredPasswordIsReadAndWrittenBackProtected)
{
    WriteSettings(SettingsPath(), {{"settings", "smtp_pass", "plain-secret"}});
    // A value without the protection prefix is taken as the password itself. Closing then stores
    // it protected, and the last restart shows that the new form still gives the same text.
    EXPECT_EQ(Restart().Edit7->text(), "plain-secret");
    CloseWindow();
    EXPECT_FALSE(ReadFile(SettingsPath()).contains("plain-secret"));
    EXPECT_EQ(Restart().Edit7->text(), "plain-secret");
}

TEST_F(TSettingsTest, AMaximizedWindowKeepsTheLastNormalGeometry)
{
    // The restart after this move saves 10, 20 as the normal position, which the second window
    // loads before it is maximized.
    Restart().move(10, 20);
    Tf_main& W = Restart();
    W.showMaximized();
    // If the platform did not maximize the window, the checks below would pass without showing
    // anything, so the test stops here.
    ASSERT_TRUE(W.isMaximized());
    CloseWindow();
    const TCvIniFile File(SettingsPath());
    EXPECT_EQ(File.ReadInteger("f_main", "left", -1), 10);
    EXPECT_EQ(File.ReadInteger("f_main", "top", -1), 20);
}

// While the program closes no box may open: nobody may be there to answer it.
TEST_F(TSettingsTest, ASettingsFileThatCannotBeWrittenIsReportedOnStandardError)
{
    Restart();
    // A folder under the file's name makes the save fail whatever the user's rights are, even for
    // root.
    ASSERT_TRUE(QDir().mkpath(SettingsPath())); // a folder where the file should be
    CloseWindow();
    // Messages holds only what was shown in boxes, while Asked also records lines for standard
    // error. The report must therefore appear in the second and not in the first.
    EXPECT_TRUE(FUI.Messages().isEmpty());
    ASSERT_EQ(FUI.Asked().size(), 1u);
    EXPECT_EQ(FUI.Asked()[0].What, "stderr");
    EXPECT_TRUE(FUI.Asked()[0].Text.contains(SettingsPath())) << FUI.Asked()[0].Text.toStdString();
}

// Adds the key file that protects the stored password. The cases store a password under a good
// key, spoil the key while no window is open, and then watch what the next start and close do.
// SMTP password, key and error report are checked through the helpers here, which read the files
// and the record afresh on each call.
class TKeyFileTest : public TSettingsTest {
protected:
    QString KeyPath() const { return TempPath("corvelle/secret.key"); }
    QByteArray StoredPassword() const
    {
        // Gives the stored form, not the password. A missing key gives an empty array, which
        // stands for a password that was left out.
        return TCvIniFile(SettingsPath()).ReadString("settings", "smtp_pass", "").toUtf8();
    }
    // A password stored under a key that works, then the key file made unusable by AMake.
    QByteArray StoreThenSpoilKey(const std::function<void(const QByteArray&)>& AMake)
    {
        // The window is closed before the key is touched, so the password is already on disk in
        // its protected form. That form is returned for comparing later, when it can no longer be
        // read.
        Restart().Edit7->setText(QStringLiteral("old-pass-123"));
        CloseWindow();
        const QByteArray Stored = StoredPassword();
        EXPECT_TRUE(Stored.startsWith("prot1:"));
        AMake(QFile::encodeName(KeyPath()));
        return Stored;
    }
    QStringList StandardErrorLines() const
    {
        QStringList Lines;
        for (const TCvAsked& Item : FUI.Asked())
            if (Item.What == "stderr")
                Lines << Item.Text;
        return Lines;
    }
};

// A damaged key file, or one that anyone else could read or point elsewhere: closing writes
// every other setting, a new password is left out (never in clear, never the old one), an
// unchanged one keeps its stored form, and the reason goes to standard error and into the file.
TEST_F(TKeyFileTest, AKeyFileThatIsNotUsedLosesNoOtherSetting)
{
    // Problem is the text that the report must contain, and Make brings the key file into that
    // state.
    const struct {
        const char* Problem;
        std::function<void(const QByteArray&)> Make;
        bool NeedsRoot = false;
    } Cases[] = {
        {"is damaged", [](const QByteArray& APath) { ::truncate(APath, 10); }},
        {"is a symbolic link",
         [this](const QByteArray& APath) {
             // The key's content stays intact behind the link, so it is the link itself that must
             // be refused.
             const QByteArray Moved = QFile::encodeName(TempPath("moved.key"));
             ::rename(APath, Moved);
             ::symlink(Moved, APath);
         }},
        {"is open to other users", [](const QByteArray& APath) { ::chmod(APath, 0640); }},
        {"belongs to another user", [](const QByteArray& APath) { ::chown(APath, 65534, 65534); },
         true},
    };
    for (const auto& Case : Cases) {
        if (Case.NeedsRoot && ::geteuid() != 0)
            continue; // only root can give a file away
        // The two passes separate a password typed anew, which cannot be protected and is left
        // out, from an untouched field, whose stored form must survive although the field shows
        // nothing.
        for (const bool NewPassword : {true, false}) {
            SCOPED_TRACE(std::string(Case.Problem) + (NewPassword ? ", new password" : ""));
            // Without this the next pass would meet the key spoiled by the previous one. Removing
            // a link leaves its target, so the moved key is removed as well.
            QFile::remove(KeyPath());
            QFile::remove(TempPath("moved.key"));
            const QByteArray Stored = StoreThenSpoilKey(Case.Make);
            // Drops what storing and spoiling recorded, so that the count of lines below covers
            // this window only.
            FUI.ClearAsked();
            Tf_main& W = Restart();
            EXPECT_EQ(W.Edit7->text(), "") << "the stored password cannot be read";
            W.Edit1->setText(QStringLiteral("changed@example.org"));
            if (NewPassword)
                W.Edit7->setText(QStringLiteral("new-pass-456"));
            CloseWindow();

            const QByteArray File = ReadFile(SettingsPath());
            EXPECT_TRUE(File.contains("sender=changed@example.org"));
            // Both passwords, old-pass-123 and new-pass-456, contain this piece, so one check
            // covers them.
            EXPECT_FALSE(File.contains("-pass-")) << "no password in clear";
            // The stored form must be the same bytes as before, not merely a value with the same
            // prefix.
            EXPECT_EQ(StoredPassword(), NewPassword ? QByteArray() : Stored);
            EXPECT_TRUE(FUI.Messages().isEmpty()) << "no box while closing";
            const QStringList Lines = StandardErrorLines();
            ASSERT_EQ(Lines.size(), 1);
            EXPECT_TRUE(Lines[0].contains(Case.Problem)) << Lines[0].toStdString();
            EXPECT_TRUE(Lines[0].startsWith(NewPassword
                                                ? "The SMTP password was not stored."
                                                : "The stored SMTP password cannot be read."))
                << Lines[0].toStdString();
            // The same sentence is kept in the file so that the next start can show it in a box.
            EXPECT_EQ(TCvIniFile(SettingsPath()).ReadString("settings", "smtp_pass_problem", ""),
                      Lines[0]);
        }
    }
}

// The next start tells it in one box once the window shows, and only as long as it lasts.
TEST_F(TKeyFileTest, TheProblemIsToldAtTheNextStartAfterTheWindowShows)
{
    StoreThenSpoilKey([](const QByteArray& APath) { ::chmod(APath, 0644); });
    // A new password with an unusable key makes this close record the problem that the next window
    // has to tell.
    Restart().Edit7->setText(QStringLiteral("new secret"));
    CloseWindow();
    FUI.ClearAsked();
    Tf_main& W = Restart();
    EXPECT_TRUE(FUI.Asked().empty()) << "nothing before the window shows";
    W.show();
    // The box is opened from the event loop after the window shows, so events must be handled
    // before it can be counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(FUI.Messages().size(), 1);
    EXPECT_EQ(FUI.Asked()[0].What, "error");
    EXPECT_TRUE(FUI.Messages()[0].contains("is open to other users (mode 0644)"));
    // Showing the window a second time must not bring the box up again.
    W.hide();
    W.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(FUI.Messages().size(), 1) << "once";

    ASSERT_EQ(::chmod(QFile::encodeName(KeyPath()).constData(), 0600), 0); // mended
    // The earlier password was left out of the file, so it has to be typed again. With the key
    // readable by its owner only, it is stored protected, and the following start has nothing to
    // tell.
    W.Edit7->setText(QStringLiteral("new secret"));
    CloseWindow();
    EXPECT_TRUE(StoredPassword().startsWith("prot1:"));
    FUI.ClearAsked();
    Restart().show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FUI.Asked().empty());
    EXPECT_EQ(Window().Edit7->text(), "new secret");
}

// What stands under the settings file's name and is not a file is not read: the window starts
// with the defaults, says why once it shows, and closing puts a settings file in its place.
TEST_F(TSettingsTest, ASettingsFileThatIsNotAFileIsNotReadAndIsReplaced)
{
    const QByteArray Path = QFile::encodeName(SettingsPath());
    // Reading either to its end would hang the start: a FIFO waits for a writer, and /dev/zero
    // never ends.
    for (const char* Kind : {"FIFO", "link to /dev/zero"}) {
        SCOPED_TRACE(Kind);
        // Closing comes before removing, since the close writes a settings file that would
        // otherwise stand in the way of the FIFO or link.
        CloseWindow();
        QFile::remove(SettingsPath());
        ASSERT_EQ(std::string(Kind) == "FIFO" ? ::mkfifo(Path, 0600) : ::symlink("/dev/zero", Path),
                  0);
        FUI.ClearAsked();
        Tf_main& W = Restart();
        // The field shows its default, so nothing was taken from the path.
        EXPECT_EQ(W.Edit5->text(), "587");
        W.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(FUI.Messages().size(), 1);
        EXPECT_TRUE(FUI.Messages()[0].contains("is not a regular file"));
        W.Edit1->setText(QStringLiteral("kept@example.org"));
        CloseWindow();
        // isFile follows links, so a link to a regular file would pass it. The second check makes
        // sure that the link itself was replaced.
        EXPECT_TRUE(QFileInfo(SettingsPath()).isFile() && !QFileInfo(SettingsPath()).isSymLink());
        EXPECT_EQ(Restart().Edit1->text(), "kept@example.org");
    }
}

} // namespace
