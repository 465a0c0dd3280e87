// The real program started twice on one settings file (offscreen, its own HOME, XDG and runtime
// folders): the second start asks the first to raise its window and ends; when the first cannot
// answer, the second says so and ends with 1; the lock of a killed first start is taken over.

#include "CvTestServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest()
    {
        QDir(FHome.path()).mkpath("runtime");
        QFile::setPermissions(FHome.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~SingleInstanceTest() override
    {
        for (const auto& process : FProcesses) {
            // A process that ended has no id (0 would signal our whole process group).
            if (const qint64 pid = process->processId(); pid > 0)
                ::kill(pid_t(pid), SIGCONT);
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QProcess& Start()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            environment.insert(name, FHome.path());
        environment.insert("XDG_RUNTIME_DIR", FHome.filePath("runtime"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DBUS_SESSION_BUS_ADDRESS"); // no keyring of the user's
        process->setProcessEnvironment(environment);
        process->start(CORVELLE_PROGRAM, {});
        EXPECT_TRUE(process->waitForStarted(5000));
        FProcesses.push_back(std::move(process));
        return *FProcesses.back();
    }
    // The process that holds the settings file's lock, as the lock file names it; 0: none.
    qint64 LockOwner() const
    {
        QFile lock(FHome.filePath("corvellesettings.ini.lock"));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        return lock.readLine().trimmed().toLongLong();
    }
    // Waits until AProcess owns the lock and listens (a later start gets its answer).
    bool WaitUntilOwner(const QProcess& AProcess)
    {
        QElapsedTimer clock;
        clock.start();
        while (LockOwner() != AProcess.processId() ||
               QDir(FHome.filePath("runtime")).entryList({"corvelle-*"}, QDir::System).isEmpty()) {
            if (clock.elapsed() > 20000)
                return false;
            QThread::msleep(50);
        }
        return true;
    }
    // Runs a further start to its end; its exit status and standard error.
    std::pair<int, QString> RunSecond()
    {
        QProcess& second = Start();
        EXPECT_TRUE(second.waitForFinished(20000));
        return {second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1,
                QString::fromUtf8(second.readAllStandardError())};
    }

    QTemporaryDir FHome;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstWindowAndEnds)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilOwner(first));

    const auto [status, errors] = RunSecond();
    // 0 only after the first one answered that it raised its window.
    EXPECT_EQ(status, 0) << errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(LockOwner(), first.processId()) << "one process holds the settings file";
}

TEST_F(SingleInstanceTest, AFirstStartThatDoesNotAnswerIsToldAsRunning)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilOwner(first));
    ::kill(pid_t(first.processId()), SIGSTOP);

    const auto [status, errors] = RunSecond();
    EXPECT_EQ(status, 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Corvelle is already running.")) << errors.toStdString();
    EXPECT_EQ(LockOwner(), first.processId());
}

TEST_F(SingleInstanceTest, TheLockOfAKilledStartIsTakenOver)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilOwner(first));
    first.kill(); // SIGKILL: the lock file and the socket stay behind
    ASSERT_TRUE(first.waitForFinished(5000));

    QProcess& second = Start();
    EXPECT_TRUE(WaitUntilOwner(second));
    const auto [status, errors] = RunSecond();
    EXPECT_EQ(status, 0) << "the new owner answers: " << errors.toStdString();
}

} // namespace
