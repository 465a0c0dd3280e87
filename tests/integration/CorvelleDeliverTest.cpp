// The delivery tool corvelle-deliver against aiosmtpd: in clear, with Explicit TLS and a login,
// and against a server whose certificate does not verify.

#include "CvMessageDescription.h"
#include "DeliveryTestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>

namespace {

const QString User = TDeliveryTestServer::User;
const QString Password = TDeliveryTestServer::Password;
const QString To = QStringLiteral("first@example.org, second@example.org");

struct TToolResult {
    int ExitStatus = -1;
    QStringList Lines;
};

class CorvelleDeliverTest : public ::testing::Test {
protected:
    CorvelleDeliverTest()
    {
        WriteFile("job.txt", ("sender=sender@example.org\nsubject=Tool test\nto=" + To +
                              "\nattachment0=" + Path("data.bin") + "\n")
                                 .toUtf8());
        WriteFile("body.txt", "Gr\xc3\xbc\xc3\x9f"
                              "e\n.dot\n");
        WriteFile("data.bin", QByteArray("\x00\x01\xfe\xff binary", 11));
        WriteFile("password.txt", Password.toUtf8() + "\n");
    }

    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    void WriteFile(const QString& AName, const QByteArray& ABytes) const
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }

    void StartServer(TDeliveryServerKind AKind)
    {
        FServer = std::make_unique<TDeliveryTestServer>(AKind);
        ASSERT_NE(FServer->Port(), 0);
    }

    // Runs the tool with the job, the body, this test's server and AArguments.
    TToolResult RunTool(const QStringList& AArguments) const
    {
        return RunToolWith(QStringList{"--host", "localhost", "--port",
                                       QString::number(FServer->Port()), "--job", Path("job.txt"),
                                       "--body", Path("body.txt")} +
                           AArguments);
    }
    // Runs the tool with exactly AArguments; its exit status and output lines.
    static TToolResult RunToolWith(const QStringList& AArguments)
    {
        QByteArray command = "'" CORVELLE_DELIVER "'";
        for (const QString& argument : AArguments)
            command += " '" + argument.toLocal8Bit() + "'";
        command += " 2>&1";
        TToolResult result;
        FILE* pipe = ::popen(command.constData(), "r");
        if (!pipe) {
            ADD_FAILURE() << "cannot run corvelle-deliver";
            return result;
        }
        QByteArray output;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, qsizetype(n));
        const int status = ::pclose(pipe);
        result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.Lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
        return result;
    }

    void ExpectStoredMessage(int ANumber) const
    {
        const QJsonObject message = CvDescribeMessage(FServer->StoredPath(ANumber));
        EXPECT_EQ(message["to"].toString(), To);
        EXPECT_EQ(message["body"].toString(), QStringLiteral("Gr\u00fc\u00dfe\n.dot\n"));
        EXPECT_EQ(CvDescribedAttachment(message, 0), QByteArray("\x00\x01\xfe\xff binary", 11));
    }

    QTemporaryDir FDir;
    std::unique_ptr<TDeliveryTestServer> FServer;
};

TEST_F(CorvelleDeliverTest, DeliversInClear)
{
    StartServer(TDeliveryServerKind::Plain);
    const TToolResult result = RunTool({"--count", "2"});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Lines, QStringList({To + " ok.", To + " ok."}));
    ASSERT_EQ(FServer->StoredCount(), 2);
    ExpectStoredMessage(1);
    EXPECT_FALSE(FServer->Record().contains("STARTTLS"));
}

TEST_F(CorvelleDeliverTest, DeliversWithExplicitTlsAndLogin)
{
    StartServer(TDeliveryServerKind::TlsWithLogin);
    const TToolResult result =
        RunTool({"--tls", "--user", User, "--password-file", Path("password.txt")});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Lines, QStringList({To + " ok."}));
    ASSERT_EQ(FServer->StoredCount(), 1);
    ExpectStoredMessage(1);
    const QStringList record = FServer->Record();
    EXPECT_LT(record.indexOf("STARTTLS"), record.indexOf("AUTH LOGIN"));
}

TEST_F(CorvelleDeliverTest, FailsWhenTheCertificateDoesNotVerify)
{
    StartServer(TDeliveryServerKind::UntrustedTlsWithLogin);
    const TToolResult result =
        RunTool({"--tls", "--user", User, "--password-file", Path("password.txt")});
    EXPECT_EQ(result.ExitStatus, 1);
    ASSERT_EQ(result.Lines.size(), 1);
    EXPECT_TRUE(result.Lines[0].startsWith(To + " failed. ")) << result.Lines[0].toStdString();
    EXPECT_TRUE(result.Lines[0].contains("certificate verify failed"))
        << result.Lines[0].toStdString();
    EXPECT_FALSE(result.Lines[0].contains(Password));
    EXPECT_EQ(FServer->StoredCount(), 0);
    EXPECT_FALSE(FServer->Record().contains("AUTH LOGIN"));
}

// A port outside 1 to 65535 is not taken modulo 65536: it is refused like a text that is no
// number, before anything is connected.
TEST_F(CorvelleDeliverTest, APortOutsideTheRangeIsRefusedLikeANonNumber)
{
    for (const QString port : {"70000", "0", "abc"}) {
        const TToolResult result =
            RunToolWith({"--host", "localhost", "--port", port, "--job", Path("job.txt")});
        EXPECT_EQ(result.ExitStatus, 1);
        EXPECT_EQ(result.Lines,
                  QStringList{
                      To + QStringLiteral(" failed. '%1' is not a valid integer value").arg(port)});
    }
}

} // namespace
