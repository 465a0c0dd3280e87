// The real program (build/bin/corvelle), offscreen, with hostile files around it: it must come
// up within its bound and, closed by SIGTERM as at a log-out, save and end within 5 s; a box
// that opens during that time must not hold it up.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int BoundMs = 5000;

class CorvelleWindowProcessTest : public ::testing::Test {
protected:
    QString SettingsPath() const { return FHome.filePath(QStringLiteral("corvellesettings.ini")); }
    QString KeyPath() const { return FHome.filePath(QStringLiteral("corvelle/secret.key")); }

    void WriteFile(const QString& APath, const QByteArray& ABytes, int AMode = 0600) const
    {
        QDir().mkpath(QFileInfo(APath).absolutePath());
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
        file.close();
        ::chmod(QFile::encodeName(APath).constData(), mode_t(AMode));
    }
    QByteArray ReadFile(const QString& APath) const
    {
        QFile file(APath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts the program; true once it has set up its SIGTERM handler, which it does right after
    // the window is made (settings read), within the bound.
    bool Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            environment.insert(QString::fromLatin1(name), FHome.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProgram.setProcessEnvironment(environment);
        FProgram.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), {});
        if (!FProgram.waitForStarted(BoundMs))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < BoundMs) {
            if (CatchesSigterm())
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    bool CatchesSigterm() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(FProgram.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }
    // SIGTERM; true when the program ended by itself, with status 0, within the bound.
    bool Terminate()
    {
        ::kill(pid_t(FProgram.processId()), SIGTERM);
        const bool ended = FProgram.waitForFinished(BoundMs);
        if (!ended) {
            FProgram.kill();
            FProgram.waitForFinished();
        }
        FStandardError = FProgram.readAllStandardError();
        return ended && FProgram.exitStatus() == QProcess::NormalExit && FProgram.exitCode() == 0;
    }

    QTemporaryDir FHome;
    QProcess FProgram;
    QByteArray FStandardError;
};

// The key file is damaged and the stored password is a plain one, so closing has to protect
// it and cannot: every other setting is written all the same, the password is not, and the
// reason goes to standard error; no box opens.
TEST_F(CorvelleWindowProcessTest, ADamagedKeyFileNeitherHoldsUpNorSpoilsTheClose)
{
    WriteFile(KeyPath(), QByteArray(10, 'k'));
    WriteFile(SettingsPath(), "[eMail]\nsender=kept@example.org\n[settings]\nsmtp_pass=plain-pw\n");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Terminate()) << FStandardError.constData();
    const QByteArray written = ReadFile(SettingsPath());
    EXPECT_TRUE(written.contains("sender=kept@example.org"));
    EXPECT_TRUE(written.contains("[f_main]")) << "written at the close";
    EXPECT_FALSE(written.contains("plain-pw"));
    EXPECT_TRUE(written.contains("\nsmtp_pass=\n"));
    EXPECT_TRUE(FStandardError.contains("The SMTP password was not stored."))
        << FStandardError.constData();
    EXPECT_TRUE(FStandardError.contains("is damaged"));
    EXPECT_EQ(ReadFile(KeyPath()), QByteArray(10, 'k')) << "the key file is left as it is";
}

// Something under the settings file's name that is not a file: the window starts anyway (and
// shows why in a box), SIGTERM ends it, and a settings file takes the place of the thing.
TEST_F(CorvelleWindowProcessTest, ASettingsFileThatIsNotAFileHoldsUpNothing)
{
    const QByteArray path = QFile::encodeName(SettingsPath());
    const struct {
        const char* Kind;
        std::function<int()> Make;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(path, 0600); }},
        {"link to /dev/zero", [&] { return ::symlink("/dev/zero", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        QFile::remove(SettingsPath());
        ASSERT_EQ(c.Make(), 0);
        ASSERT_TRUE(Start()) << "the window did not come up within 5 s";
        QThread::msleep(300); // the box that tells why is up by now
        EXPECT_TRUE(Terminate()) << FStandardError.constData();
        const QFileInfo settings(SettingsPath());
        EXPECT_TRUE(settings.isFile() && !settings.isSymLink());
        EXPECT_TRUE(ReadFile(SettingsPath()).contains("smtp_port=587"));
    }
}

} // namespace
