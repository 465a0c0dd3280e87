// The autosave of the settings file: when it writes, what it writes, and that a kill at any
// moment leaves a whole file. The delay is a constructor parameter, so no test waits for the
// 2 s of the program. The secrets go to their protected form: the tests run without a keyring.

#include "mailing/settings/SettingsAutosave.h"
#include "platform/CvIniFile.h"

#include "tests/platform/ScopedEnvironment.h"
#include "tests/support/CvQtPrinters.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

QCoreApplication& Application()
{
    static int argc = 1;
    static char name[] = "test_mailing";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// Runs the event loop until APredicate holds; false after 10 s (a test that fails, not one
// that waits on time).
template <typename F> bool WaitUntil(F APredicate)
{
    Application();
    QElapsedTimer Elapsed;
    Elapsed.start();
    QTimer Tick;
    Tick.start(5);
    while (!APredicate()) {
        if (Elapsed.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QStringList Recipients(int ACount, int AGeneration)
{
    QStringList Result;
    Result.reserve(ACount);
    for (int I = 0; I < ACount; ++I)
        Result << QStringLiteral("r%1.g%2@example.org").arg(I).arg(AGeneration);
    return Result;
}

class TSettingsAutosaveTest : public ::testing::Test {
protected:
    TSettingsAutosaveTest() { Application(); }

    QString Path() const { return FDir.filePath(QStringLiteral("corvelle.ini")); }
    TMainSettings Load(const QString& APath = QString()) const
    {
        TMainSettings Settings;
        ReadMainSettings(TCvIniFile(APath.isEmpty() ? Path() : APath), Settings);
        return Settings;
    }
    QString Stored(const char* AKey) const
    {
        return TCvIniFile(Path()).ReadString("settings", QLatin1String(AKey), "");
    }
    // An autosave of FSettings (as the test changes it) into APath, counting its saves.
    std::unique_ptr<TSettingsAutosave> Autosave(int ADelayMs, const QString& APath = QString())
    {
        auto Result = std::make_unique<TSettingsAutosave>(
            APath.isEmpty() ? Path() : APath,
            [this] {
                return TSettingsAutosave::TSnapshot{FSettings, FWithGeometry};
            },
            ADelayMs);
        QObject::connect(Result.get(), &TSettingsAutosave::Saved, [this] { ++FSaves; });
        QObject::connect(Result.get(), &TSettingsAutosave::SaveProblemChanged,
                         [this](const QString& AProblem) { FProblems << AProblem; });
        return Result;
    }

    QTemporaryDir FDir;
    TScopedEnvironment FConfig{"XDG_CONFIG_HOME", FDir.filePath("config").toLocal8Bit()};
    TScopedEnvironment FNoBus{"DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent")};
    TMainSettings FSettings;
    bool FWithGeometry = true;
    int FSaves = 0;
    QStringList FProblems;
};

TEST_F(TSettingsAutosaveTest, AChangeIsOnDiskWithinTheDelayOfTheFirstChangeAlsoWhileTyping)
{
    const auto Saver = Autosave(100);
    FSettings.Recipients = Recipients(1000, 1);
    Saver->Changed();
    EXPECT_TRUE(Saver->Pending());
    EXPECT_FALSE(QFile::exists(Path())) << "written before the delay";
    // Typing a key every 10 ms never lets 100 ms pass without a change: the save still comes,
    // as the delay runs from the first change it has not saved.
    int Keys = 0;
    QTimer Typing;
    QObject::connect(&Typing, &QTimer::timeout, [&] {
        FSettings.Subject += QLatin1Char('x');
        ++Keys;
        Saver->Changed();
    });
    Typing.start(10);
    ASSERT_TRUE(WaitUntil([&] { return FSaves > 0 || Keys >= 1000; }));
    Typing.stop();
    EXPECT_EQ(FSaves, 1);
    EXPECT_LT(Keys, 1000) << "no save while the typing went on";
    const TMainSettings Saved = Load();
    EXPECT_TRUE(FSettings.Subject.startsWith(Saved.Subject));
    EXPECT_EQ(Saved.Recipients, FSettings.Recipients);
    EXPECT_TRUE(Saver->LastProblem().isEmpty());
}

// Snapshots taken while a write runs do not queue up: the newest replaces the one waiting.
TEST_F(TSettingsAutosaveTest, TheLatestSnapshotWinsAndOlderWaitingOnesAreNeverWritten)
{
    const auto Saver = Autosave(TSettingsAutosave::DefaultDelayMs);
    constexpr int Snapshots = 30;
    std::vector<QStringList> Lists;
    for (int I = 1; I <= Snapshots; ++I)
        Lists.push_back(Recipients(20000, I));
    for (int I = 1; I <= Snapshots; ++I) {
        FSettings.Subject = QStringLiteral("generation %1").arg(I);
        FSettings.Recipients = Lists[size_t(I - 1)];
        Saver->SaveNow();
    }
    quint64 Last = 0;
    QObject::connect(Saver.get(), &TSettingsAutosave::Saved,
                     [&](quint64 ASequence) { Last = ASequence; });
    ASSERT_TRUE(WaitUntil([&] { return Last == Snapshots; }));
    EXPECT_LT(FSaves, Snapshots / 2) << "every snapshot written: none replaced a waiting one";
    const TMainSettings Saved = Load();
    EXPECT_EQ(Saved.Subject, FSettings.Subject);
    EXPECT_EQ(Saved.Recipients, FSettings.Recipients);
}

TEST_F(TSettingsAutosaveTest, SaveNowWritesWithoutWaitingForTheDelay)
{
    const auto Saver = Autosave(3600 * 1000);
    FSettings.Subject = QStringLiteral("a run starts");
    Saver->Changed();
    Saver->SaveNow();
    EXPECT_FALSE(Saver->Pending());
    ASSERT_TRUE(WaitUntil([&] { return FSaves == 1; }));
    EXPECT_EQ(Load().Subject, "a run starts");
}

// Closing: Flush takes the last state, waits for a write under way and returns with the file
// written; a maximized window's snapshot leaves the geometry in the file as it was.
TEST_F(TSettingsAutosaveTest, FlushWritesTheLastStateBeforeItReturns)
{
    {
        TCvIniFile File(Path());
        File.WriteInteger("f_main", "left", 10);
        File.WriteString("unknown", "kept", "yes");
        File.UpdateFile();
    }
    const auto Saver = Autosave(3600 * 1000);
    FWithGeometry = false;
    FSettings.Geometry = QRect(1, 2, 300, 400);
    FSettings.Recipients = Recipients(50000, 1);
    FSettings.Subject = QStringLiteral("under way");
    Saver->SaveNow();
    FSettings.Recipients = Recipients(50000, 2);
    FSettings.Subject = QStringLiteral("typed last");
    Saver->Changed();
    EXPECT_EQ(Saver->Flush(), QString());
    EXPECT_FALSE(Saver->Pending());
    const TMainSettings Saved = Load();
    EXPECT_EQ(Saved.Subject, "typed last");
    EXPECT_EQ(Saved.Recipients, FSettings.Recipients);
    EXPECT_EQ(Saved.Geometry.left(), 10) << "geometry written for a maximized window";
    EXPECT_EQ(TCvIniFile(Path()).ReadString("unknown", "kept", ""), "yes");
}

// Root may write into a read-only folder, so a folder that is missing stands in for it there.
TEST_F(TSettingsAutosaveTest, AFailedWriteIsReportedAndTheNextChangeTriesAgain)
{
    const QString Folder = FDir.filePath(QStringLiteral("data"));
    const QString File = Folder + QStringLiteral("/corvelle.ini");
    const bool AsRoot = ::geteuid() == 0;
    if (!AsRoot) {
        ASSERT_TRUE(QDir().mkdir(Folder) && ::chmod(QFile::encodeName(Folder), 0500) == 0);
    }
    const auto Saver = Autosave(20, File);
    FSettings.Subject = QStringLiteral("first");
    Saver->Changed();
    ASSERT_TRUE(WaitUntil([&] { return !FProblems.isEmpty(); }));
    EXPECT_FALSE(FProblems.last().isEmpty());
    EXPECT_TRUE(FProblems.last().contains(QStringLiteral("corvelle.ini")))
        << FProblems.last().toStdString();
    EXPECT_EQ(Saver->LastProblem(), FProblems.last());
    EXPECT_EQ(FSaves, 0);

    if (AsRoot) {
        ASSERT_TRUE(QDir().mkdir(Folder));
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(Folder), 0700), 0);
    }
    FSettings.Subject = QStringLiteral("second");
    Saver->Changed();
    ASSERT_TRUE(WaitUntil([&] { return FSaves == 1; }));
    EXPECT_EQ(FProblems, (QStringList{FProblems.first(), QString()})) << "recovery told once";
    EXPECT_TRUE(Saver->LastProblem().isEmpty());
    EXPECT_EQ(Load(File).Subject, "second");
}

// The secrets reach the file in their stored form only; an unchanged one keeps its form (it is
// not stored again), a changed one gets a new one.
TEST_F(TSettingsAutosaveTest, SecretsAreNeverInClearAndOnlyChangedOnesAreStoredAgain)
{
    FSettings.SmtpHost = QStringLiteral("smtp.example.org");
    FSettings.SmtpUser = QStringLiteral("ann");
    FSettings.SmtpPass = QStringLiteral("password-4711");
    FSettings.OAuth.ClientId = QStringLiteral("client");
    FSettings.OAuth.ClientSecret = QStringLiteral("client-secret-0815");
    FSettings.OAuth.RefreshToken = QStringLiteral("refresh-token-1234");
    const auto Saver = Autosave(3600 * 1000);
    ASSERT_EQ(Saver->Flush(), QString());
    QFile File(Path());
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Text = File.readAll();
    for (const char* Secret : {"password-4711", "client-secret-0815", "refresh-token-1234"})
        EXPECT_FALSE(Text.contains(Secret)) << Secret;
    const QString Password = Stored("smtp_pass");
    const QString Token = Stored("oauth_refresh_token");
    EXPECT_TRUE(Password.startsWith("prot1:")) << Password.toStdString();
    const TMainSettings Read = Load();
    EXPECT_EQ(Read.SmtpPass, FSettings.SmtpPass);
    EXPECT_EQ(Read.OAuth.ClientSecret, FSettings.OAuth.ClientSecret);
    EXPECT_EQ(Read.OAuth.RefreshToken, FSettings.OAuth.RefreshToken);

    FSettings.Subject = QStringLiteral("only the subject changed");
    ASSERT_EQ(Saver->Flush(), QString());
    EXPECT_EQ(Stored("smtp_pass"), Password);
    EXPECT_EQ(Stored("oauth_refresh_token"), Token);

    FSettings.SmtpPass = QStringLiteral("password-4712");
    ASSERT_EQ(Saver->Flush(), QString());
    EXPECT_NE(Stored("smtp_pass"), Password);
    EXPECT_EQ(Stored("oauth_refresh_token"), Token);
    EXPECT_EQ(Load().SmtpPass, "password-4712");
}

// A key file that may not be used (readable by others) stores no secret: the file gets every
// other setting and no secret in clear, the signal says why, and Flush tries the secret again.
TEST_F(TSettingsAutosaveTest, ASecretThatCannotBeStoredIsToldAndTriedAgainAtFlush)
{
    FSettings.SmtpPass = QStringLiteral("password-4711");
    const auto Saver = Autosave(3600 * 1000);
    QStringList SecretProblems;
    QObject::connect(Saver.get(), &TSettingsAutosave::SecretProblemChanged,
                     [&](const QString& AProblem) { SecretProblems << AProblem; });
    ASSERT_EQ(Saver->Flush(), QString());
    const QByteArray KeyFile = QFile::encodeName(FDir.filePath("config/corvelle/secret.key"));
    ASSERT_EQ(::chmod(KeyFile, 0644), 0);
    FSettings.SmtpPass = QStringLiteral("password-4712");
    FSettings.Subject = QStringLiteral("saved all the same");
    ASSERT_EQ(Saver->Flush(), QString());
    ASSERT_EQ(SecretProblems.size(), 1);
    EXPECT_TRUE(SecretProblems[0].contains("SMTP password")) << SecretProblems[0].toStdString();
    EXPECT_EQ(Saver->SecretProblem(), SecretProblems[0]);
    EXPECT_EQ(Stored("smtp_pass"), QString());
    EXPECT_EQ(Load().Subject, "saved all the same");

    ASSERT_EQ(::chmod(KeyFile, 0600), 0);
    ASSERT_EQ(Saver->Flush(), QString());
    EXPECT_EQ(SecretProblems, (QStringList{SecretProblems[0], QString()}));
    EXPECT_EQ(Load().SmtpPass, "password-4712");
}

// The kill test: a child process (this test program, started again with the variable below)
// saves in a loop, each snapshot a new generation of subject and list; it is killed with
// SIGKILL at random moments. The file must always be one whole save.
constexpr const char* KillChildVariable = "CORVELLE_AUTOSAVE_KILL_CHILD";
constexpr int KillListSize = 2000;

TMainSettings Generation(int AGeneration)
{
    TMainSettings Settings;
    Settings.Subject = QStringLiteral("generation %1").arg(AGeneration);
    Settings.Recipients = Recipients(KillListSize, AGeneration);
    return Settings;
}

[[noreturn]] void RunKillChild(const QString& AFileName)
{
    Application();
    int Next = int(QDateTime::currentMSecsSinceEpoch() % 1000000) * 1000;
    TMainSettings Settings = Generation(Next);
    TSettingsAutosave Saver(
        AFileName,
        [&] {
            return TSettingsAutosave::TSnapshot{Settings, true};
        },
        1);
    QTimer Typing;
    QObject::connect(&Typing, &QTimer::timeout, [&] {
        Settings = Generation(++Next);
        Saver.Changed();
    });
    Typing.start(0);
    QCoreApplication::exec();
    std::_Exit(EXIT_FAILURE);
}

// Before any test: a child started by the kill test only saves until it is killed.
class TKillChildEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet(KillChildVariable))
            RunKillChild(qEnvironmentVariable(KillChildVariable));
    }
};
[[maybe_unused]] ::testing::Environment* const KillChild =
    ::testing::AddGlobalTestEnvironment(new TKillChildEnvironment);

pid_t StartKillChild(const QString& AFileName)
{
    std::vector<std::string> Environment;
    for (char** Each = environ; *Each; ++Each)
        Environment.emplace_back(*Each);
    Environment.push_back(std::string(KillChildVariable) + '=' + AFileName.toStdString());
    std::vector<char*> Pointers;
    for (std::string& Each : Environment)
        Pointers.push_back(Each.data());
    Pointers.push_back(nullptr);
    char Program[] = "/proc/self/exe";
    char* Arguments[] = {Program, nullptr};
    pid_t Child = -1;
    return ::posix_spawn(&Child, Program, nullptr, nullptr, Arguments, Pointers.data()) == 0 ? Child
                                                                                             : -1;
}

// Empty when the file is one whole save of some generation.
std::string Damage(const QString& AFileName)
{
    const TCvIniFile File(AFileName);
    if (!File.ReadProblem().isEmpty())
        return File.ReadProblem().toStdString();
    if (File.ReadInteger("eMail", "recipientCount", -1) != KillListSize)
        return "recipientCount is not the list's size";
    TMainSettings Read;
    ReadMainSettings(File, Read);
    bool Number = false;
    const int Seen = Read.Subject.section(u' ', 1).toInt(&Number);
    if (!Number)
        return "subject: " + Read.Subject.toStdString();
    if (Read.Recipients != Recipients(KillListSize, Seen))
        return "the list is not the one of " + Read.Subject.toStdString();
    return {};
}

// Returns once the file's bytes are no longer ALast, or after 10 s.
void WaitForAChangeOf(const QString& AFileName, const QByteArray& ALast)
{
    for (int Tries = 0; Tries < 5000; ++Tries) {
        QFile File(AFileName);
        if (File.open(QIODevice::ReadOnly) && File.readAll() != ALast)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(TSettingsAutosaveTest, AKillAtAnyMomentLeavesAWholeFile)
{
    std::mt19937 Random(20);
    std::uniform_int_distribution<int> Delay(0, 30);
    QByteArray Last;
    int Changes = 0;
    for (int Round = 0; Round < 200; ++Round) {
        const pid_t Child = StartKillChild(Path());
        ASSERT_GT(Child, 0);
        // The kill lands at a random moment of the child's saving, counted from its first save
        // (how long a child takes to start depends on the machine's load).
        WaitForAChangeOf(Path(), Last);
        std::this_thread::sleep_for(std::chrono::milliseconds(Delay(Random)));
        ::kill(Child, SIGKILL);
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFSIGNALED(Status)) << "the child ended by itself, round " << Round;
        if (!QFile::exists(Path()))
            continue;
        ASSERT_EQ(Damage(Path()), "") << "round " << Round;
        QFile File(Path());
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Text = File.readAll();
        Changes += Text != Last;
        Last = Text;
    }
    // Each child got saves through before the kill; a kill during a later one left the file as
    // the last whole save.
    EXPECT_GT(Changes, 50);
    // Temporary files of killed saves are removed by the next process's save.
    const QStringList Left =
        QDir(FDir.path())
            .entryList({QStringLiteral(".corvelle.ini.*")}, QDir::Files | QDir::Hidden);
    EXPECT_LE(Left.size(), 3) << Left.join(' ').toStdString();
}

} // namespace
