// The Simple MAPI provider against a stand-in mail program: a script that records its argument
// vector and its standard input, so each test sees exactly what the real program would get.
// The composed messages are read back with Python's email package.

#include "mapi/CvSendmailMapi.h"
#include "mapi/CvMailProgramErrorOutput.h"
#include "mapi/CvMailProgramText.h"
#include "platform/CvCancellation.h"

#include "tests/integration/CvMessageDescription.h"
#include "tests/support/CvQtPrinters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Records of one message, owning their strings (as a mail program's caller would).
struct TRecords {
    std::deque<QByteArray> Strings;
    std::vector<MapiRecipDesc> Recips;
    std::vector<MapiFileDesc> Files;
    MapiRecipDesc Originator{};
    MapiMessage Message{};

    char* Text(const QString& AText)
    {
        Strings.push_back(AText.toUtf8());
        return Strings.back().data();
    }
    void AddRecipient(ULONG AClass, const QString& AAddress)
    {
        MapiRecipDesc recip{};
        recip.ulRecipClass = AClass;
        recip.lpszName = Text(AAddress);
        recip.lpszAddress = Text(QStringLiteral("SMTP:") + AAddress);
        Recips.push_back(recip);
    }
    void AddFile(const QString& APath, const QString& AName)
    {
        MapiFileDesc file{};
        file.nPosition = 0xFFFFFFFF;
        file.lpszPathName = Text(APath);
        file.lpszFileName = AName.isEmpty() ? nullptr : Text(AName);
        Files.push_back(file);
    }
    // The message with its arrays in place.
    MapiMessage* Get()
    {
        Message.nRecipCount = ULONG(Recips.size());
        Message.lpRecips = Recips.empty() ? nullptr : Recips.data();
        Message.nFileCount = ULONG(Files.size());
        Message.lpFiles = Files.empty() ? nullptr : Files.data();
        return &Message;
    }
};

class CvSendmailMapiTest : public ::testing::Test {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    void WriteFile(const QString& AName, const QByteArray& ABytes,
                   QFileDevice::Permissions APermissions = {}) const
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
        file.close();
        if (APermissions)
            file.setPermissions(APermissions);
    }

    // A mail program that records its arguments and input, then runs ATail (exit status etc.).
    QString WriteProgram(const QByteArray& ATail = "exit 0")
    {
        const QByteArray dir = FDir.path().toLocal8Bit();
        WriteFile(QStringLiteral("sendmail"),
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir + "/args'\ncat > '" + dir +
                      "/input'\n" + ATail + "\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return Path(QStringLiteral("sendmail"));
    }

    bool ProgramRan() const { return QFile::exists(Path(QStringLiteral("args"))); }
    QStringList Arguments() const
    {
        QFile file(Path(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast();
        return lines;
    }
    QByteArray Input() const
    {
        QFile file(Path(QStringLiteral("input")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Logon, send, logoff, as the mailer calls them; the result of MAPISendMail.
    static ULONG Send(TCvSimpleMapi& AMapi, MapiMessage* AMessage, FLAGS AFlags = 0)
    {
        char none[] = "";
        LHANDLE session = 0;
        EXPECT_EQ(AMapi.MAPILogon(0, none, none, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session),
                  SUCCESS_SUCCESS);
        const ULONG result = AMapi.MAPISendMail(session, 0, AMessage, AFlags, 0);
        EXPECT_EQ(AMapi.MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
        return result;
    }

    // Logon, SubmitMail, logoff: the submission with its reason.
    static TCvMailSubmission Submit(TCvSendmailMapi& AMapi, MapiMessage* AMessage)
    {
        char none[] = "";
        LHANDLE session = 0;
        EXPECT_EQ(AMapi.MAPILogon(0, none, none, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session),
                  SUCCESS_SUCCESS);
        TCvMailSubmission result = AMapi.SubmitMail(session, AMessage, 0);
        EXPECT_EQ(AMapi.MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
        return result;
    }

    // A script of its own (no recording of its input).
    QString WriteScript(const QString& AName, const QByteArray& ABody) const
    {
        WriteFile(AName, "#!/bin/sh\n" + ABody + "\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return Path(AName);
    }

    static void AddOneRecipient(TRecords& VRecords)
    {
        VRecords.AddRecipient(MAPI_TO, QStringLiteral("bob@example.org"));
    }

    QTemporaryDir FDir;
};

TEST_F(CvSendmailMapiTest, ComposesTheMessageFromTheRecords)
{
    QByteArray data;
    for (int i = 0; i < 3000; ++i)
        data += char(i % 256);
    WriteFile(QStringLiteral("data.bin"), data);
    const QString longLine(1200, u'x'); // longer than a message line may be
    TRecords records;
    records.Message.lpszSubject = records.Text(QStringLiteral("Gr\u00fc\u00dfe"));
    records.Message.lpszNoteText = records.Text(
        QStringLiteral("Hello W\u00f6rld \u20ac\r\n.dot\r\n") + longLine + QStringLiteral("\r\n"));
    records.Originator.ulRecipClass = MAPI_ORIG;
    records.Originator.lpszName = records.Text(QStringLiteral("Alice"));
    records.Originator.lpszAddress = records.Text(QStringLiteral("SMTP:alice@example.org"));
    records.Message.lpOriginator = &records.Originator;
    records.AddRecipient(MAPI_TO, QStringLiteral("bob@example.org, carol@example.org"));
    records.AddRecipient(MAPI_CC, QStringLiteral("dave@example.org"));
    records.AddRecipient(MAPI_BCC, QStringLiteral("eve@example.org"));
    records.AddFile(Path(QStringLiteral("data.bin")), QStringLiteral("report.bin"));

    TCvSendmailMapi mapi({WriteProgram()});
    ASSERT_EQ(Send(mapi, records.Get()), SUCCESS_SUCCESS);

    EXPECT_EQ(Arguments(),
              QStringList({"-i", "-f", "alice@example.org", "--", "bob@example.org",
                           "carol@example.org", "dave@example.org", "eve@example.org"}));
    WriteFile(QStringLiteral("input.eml"), Input());
    const QJsonObject message = CvDescribeMessage(Path(QStringLiteral("input.eml")));
    EXPECT_TRUE(message["from"].toString().contains("alice@example.org"));
    EXPECT_TRUE(message["from"].toString().contains("Alice"));
    EXPECT_EQ(message["to"].toString(), "bob@example.org, carol@example.org");
    EXPECT_EQ(message["cc"].toString(), "dave@example.org");
    EXPECT_TRUE(message["bcc"].isNull()) << "blind copies travel in the envelope only";
    EXPECT_EQ(message["subject"].toString(), QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(message["body"].toString(),
              QStringLiteral("Hello W\u00f6rld \u20ac\n.dot\n") + longLine + QStringLiteral("\n"));
    ASSERT_EQ(message["attachments"].toArray().size(), 1);
    EXPECT_EQ(message["attachments"][0]["filename"].toString(), "report.bin");
    EXPECT_EQ(CvDescribedAttachment(message, 0), data);
    EXPECT_FALSE(message["has_cr"].toBool()) << "the program reads lines in the local convention";
    EXPECT_LE(message["longest_line"].toInt(), 998);
    EXPECT_TRUE(message["defects"].toArray().isEmpty());
}

// A plain message goes as the program must read it: no dot-stuffing, LF line ends.
TEST_F(CvSendmailMapiTest, PlainBodyReachesTheProgramUnstuffed)
{
    TRecords records;
    records.Message.lpszNoteText = records.Text(QStringLiteral(".one\r\n..two\r\n.\r\nend\r\n"));
    AddOneRecipient(records);
    TCvSendmailMapi mapi({WriteProgram()});
    ASSERT_EQ(Send(mapi, records.Get()), SUCCESS_SUCCESS);
    const QByteArray input = Input();
    EXPECT_TRUE(input.contains("\n\n.one\n..two\n.\nend\n")) << input.constData();
    EXPECT_FALSE(input.contains('\r'));
}

// Whatever the address text holds, it reaches the program only after "--", one argument each.
TEST_F(CvSendmailMapiTest, AddressesComeOnlyAfterTheEndOfOptions)
{
    TRecords records;
    records.AddRecipient(MAPI_TO, QStringLiteral("-oQ/tmp/queue@example.org; -t@example.org"));
    TCvSendmailMapi mapi({WriteProgram()});
    ASSERT_EQ(Send(mapi, records.Get()), SUCCESS_SUCCESS);
    const QStringList arguments = Arguments();
    ASSERT_GE(arguments.size(), 3);
    EXPECT_EQ(arguments.mid(0, 2), QStringList({"-i", "--"}));
    for (const QString& argument : arguments.mid(2))
        EXPECT_TRUE(argument.endsWith("@example.org")) << argument.toStdString();
}

// The originator is the envelope sender: bounces go to it, not to the account the program runs
// as. It is a valid address and an argument of its own after -f, so it is never an option.
TEST_F(CvSendmailMapiTest, TheOriginatorIsTheEnvelopeSender)
{
    const struct {
        const char* Name;
        const char* Address; // nullptr: no originator record
        QStringList Arguments;
        ULONG Result;
    } cases[] = {
        {"Alice", "SMTP:alice@example.org", {"-i", "-f", "alice@example.org", "--"}, 0},
        {"Alice Example <alice@example.org>",
         "SMTP:Alice Example <alice@example.org>",
         {"-i", "-f", "alice@example.org", "--"},
         0},
        {"-oQ/tmp/q@example.org",
         "SMTP:-oQ/tmp/q@example.org",
         {"-i", "-f", "-oQ/tmp/q@example.org", "--"},
         0},
        {"", "", {"-i", "--"}, 0},
        {nullptr, nullptr, {"-i", "--"}, 0},
        {"a@x> BODY=8BITMIME", "SMTP:a@x> BODY=8BITMIME", {}, MAPI_E_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address ? c.Address : "no originator");
        QFile::remove(Path(QStringLiteral("args")));
        TRecords records;
        AddOneRecipient(records);
        if (c.Address) {
            records.Originator.ulRecipClass = MAPI_ORIG;
            records.Originator.lpszName = records.Text(QString::fromLatin1(c.Name));
            records.Originator.lpszAddress = records.Text(QString::fromLatin1(c.Address));
            records.Message.lpOriginator = &records.Originator;
        }
        TCvSendmailMapi mapi({WriteProgram()});
        EXPECT_EQ(Send(mapi, records.Get()), c.Result);
        EXPECT_EQ(Arguments(), c.Arguments.isEmpty()
                                   ? QStringList()
                                   : c.Arguments + QStringList{"bob@example.org"});
    }
}

TEST_F(CvSendmailMapiTest, ReturnCodes)
{
    struct TCase {
        const char* What;
        std::function<void(TRecords&)> Setup;
        ULONG Expected;
        bool Runs;
    };
    const QString missing = Path(QStringLiteral("gone.pdf"));
    const std::vector<TCase> cases = {
        {"a missing attachment file",
         [&](TRecords& R) {
             AddOneRecipient(R);
             R.AddFile(missing, {});
         },
         MAPI_E_ATTACHMENT_NOT_FOUND, false},
        {"a recipient class that is not To, Cc or Bcc",
         [](TRecords& R) {
             AddOneRecipient(R);
             R.Recips[0].ulRecipClass = 7;
         },
         MAPI_E_BAD_RECIPTYPE, false},
        {"an address type other than SMTP",
         [](TRecords& R) {
             AddOneRecipient(R);
             R.Recips[0].lpszAddress = R.Text(QStringLiteral("FAX:12345"));
         },
         MAPI_E_UNKNOWN_RECIPIENT, false},
        {"an empty address", [](TRecords& R) { R.AddRecipient(MAPI_TO, QString()); },
         MAPI_E_UNKNOWN_RECIPIENT, false},
        {"an address that would add a parameter",
         [](TRecords& R) {
             R.AddRecipient(MAPI_TO, QStringLiteral("a@example.org> NOTIFY=NEVER"));
         },
         MAPI_E_UNKNOWN_RECIPIENT, false},
        {"no recipient", [](TRecords&) {}, MAPI_E_INVALID_RECIPS, false},
        {"a recipient without address type, found by its name",
         [](TRecords& R) {
             AddOneRecipient(R);
             R.Recips[0].lpszAddress = nullptr;
         },
         SUCCESS_SUCCESS, true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.What);
        QFile::remove(Path(QStringLiteral("args")));
        TRecords records;
        row.Setup(records);
        TCvSendmailMapi mapi({WriteProgram()});
        EXPECT_EQ(Send(mapi, records.Get()), row.Expected);
        EXPECT_EQ(ProgramRan(), row.Runs);
    }
}

TEST_F(CvSendmailMapiTest, ProgramFailureAndCallerErrors)
{
    TRecords records;
    AddOneRecipient(records);
    TCvSendmailMapi failing({WriteProgram("exit 75")});
    EXPECT_EQ(Send(failing, records.Get()), MAPI_E_FAILURE) << "exit status 75";

    TCvSendmailMapi mapi({WriteProgram()});
    EXPECT_EQ(Send(mapi, records.Get(), MAPI_DIALOG), MAPI_E_NOT_SUPPORTED);
    EXPECT_EQ(mapi.MAPISendMail(12345, 0, records.Get(), 0, 0), MAPI_E_INVALID_SESSION);
    EXPECT_EQ(mapi.MAPISendMail(0, 0, nullptr, 0, 0), MAPI_E_FAILURE);
    MapiMessage* countWithoutArray = records.Get();
    countWithoutArray->nFileCount = 1;
    EXPECT_EQ(mapi.MAPISendMail(0, 0, countWithoutArray, 0, 0), MAPI_E_FAILURE);
    char none[] = "";
    LHANDLE session = 0;
    ASSERT_EQ(mapi.MAPILogon(0, none, none, 0, 0, &session), SUCCESS_SUCCESS);
    EXPECT_NE(session, 0u);
    EXPECT_EQ(mapi.MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(mapi.MAPILogoff(session, 0, 0, 0), MAPI_E_INVALID_SESSION);
    EXPECT_EQ(mapi.MAPISendMail(session, 0, records.Get(), 0, 0), MAPI_E_INVALID_SESSION);
}

// An amendment that fails (a body part whose file is gone) fails the message with its words,
// and the program is never run.
TEST_F(CvSendmailMapiTest, AFailingAmendmentGivesItsReasonBeforeTheProgramRuns)
{
    TRecords records;
    AddOneRecipient(records);
    TCvSendmailMapi mapi({WriteProgram()});
    const TCvMailSubmission sent = mapi.SubmitMail(0, records.Get(), 0, [](TCvMessage&) {
        throw ECvException(QStringLiteral("Image not found: /gone.png"));
    });
    EXPECT_EQ(sent.Result, MAPI_E_FAILURE);
    EXPECT_EQ(sent.Reason, "Image not found: /gone.png");
    EXPECT_FALSE(sent.MayHaveBeenSent);
    EXPECT_FALSE(ProgramRan());
}

// Without a mail program Simple MAPI is absent: every call returns 1 and nothing else happens.
TEST_F(CvSendmailMapiTest, WithoutAProgramEveryCallReturnsUserAbort)
{
    WriteFile(QStringLiteral("not-executable"), "#!/bin/sh\nexit 0\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TCvSendmailMapi mapi({Path(QStringLiteral("nowhere/sendmail")),
                          Path(QStringLiteral("not-executable")), Path(QString())});
    EXPECT_TRUE(mapi.ProgramPath().isEmpty());
    TRecords records;
    AddOneRecipient(records);
    char none[] = "";
    LHANDLE session = 0;
    EXPECT_EQ(mapi.MAPILogon(0, none, none, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session),
              MAPI_USER_ABORT);
    EXPECT_EQ(mapi.MAPISendMail(session, 0, records.Get(), 0, 0), MAPI_USER_ABORT);
    EXPECT_EQ(mapi.MAPILogoff(session, 0, 0, 0), MAPI_USER_ABORT);
}

TEST_F(CvSendmailMapiTest, TheFirstExecutableCandidateIsUsed)
{
    const QString program = WriteProgram();
    TCvSendmailMapi mapi({Path(QStringLiteral("nowhere/sendmail")), program});
    EXPECT_EQ(mapi.ProgramPath(), program);
}

// A program that ends without reading its input must not take this process with it (SIGPIPE),
// and one that never ends is stopped at the time limit.
TEST_F(CvSendmailMapiTest, ProgramsThatStopReadingOrNeverEnd)
{
    WriteFile(QStringLiteral("big.bin"), QByteArray(4 << 20, 'a'));
    TRecords records;
    AddOneRecipient(records);
    records.AddFile(Path(QStringLiteral("big.bin")), {});
    WriteFile(QStringLiteral("quits"), "#!/bin/sh\nexit 0\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TCvSendmailMapi quits({Path(QStringLiteral("quits"))});
    EXPECT_EQ(Send(quits, records.Get()), SUCCESS_SUCCESS) << "its exit status decides";

    WriteFile(QStringLiteral("hangs"), "#!/bin/sh\nexec sleep 60\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TCvSendmailMapi hangs({Path(QStringLiteral("hangs"))}, 300);
    EXPECT_EQ(Send(hangs, records.Get()), MAPI_E_FAILURE);
}

// The message goes into the program while it is composed. When composing fails after a part
// has gone (here an attachment whose reading fails: the process's own memory file at offset 0),
// the program is killed before its input ends: the script never gets past reading its input.
TEST_F(CvSendmailMapiTest, AMessageThatFailsOnTheWayIsNeverHandedOverInPart)
{
    WriteFile(QStringLiteral("first.bin"), QByteArray(1 << 20, 'a'));
    TRecords records;
    AddOneRecipient(records);
    records.AddFile(Path(QStringLiteral("first.bin")), {});
    records.AddFile(QStringLiteral("/proc/self/mem"), {});
    const QByteArray done = QFile::encodeName(Path(QStringLiteral("done")));
    TCvSendmailMapi mapi({WriteProgram("echo finished > '" + done + "'")});
    EXPECT_EQ(Send(mapi, records.Get()), MAPI_E_FAILURE);
    // The script's cat, left behind by the killed shell, may still be writing what it read.
    QElapsedTimer clock;
    clock.start();
    while (Input().size() <= 1 << 20 && clock.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(Input().size(), 1 << 20) << "the first attachment had gone into the program";
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("done")))) << "its input never ended";
}

// Cancelling the delivery's work from another thread ends the wait for a program that does not
// read at once, long before the time limit, and the program is stopped.
TEST_F(CvSendmailMapiTest, CancellingEndsTheWaitForTheProgramAtOnce)
{
    WriteFile(QStringLiteral("big.bin"), QByteArray(4 << 20, 'a'));
    WriteFile(QStringLiteral("hangs"), "#!/bin/sh\nexec sleep 60\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TRecords records;
    AddOneRecipient(records);
    records.AddFile(Path(QStringLiteral("big.bin")), {});
    TCvSendmailMapi hangs({Path(QStringLiteral("hangs"))}, 60000);
    TCvCancellation cancellation;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancellation.Cancel();
    });
    QElapsedTimer clock;
    clock.start();
    ULONG result = SUCCESS_SUCCESS;
    {
        const TCvCancellationScope scope(cancellation);
        result = Send(hangs, records.Get());
    }
    canceller.join();
    EXPECT_EQ(result, MAPI_E_FAILURE);
    EXPECT_LT(clock.elapsed(), 5000);
}

// The program's exit status and its words on standard error are the reason; the statuses of
// <sysexits.h> that say the way on or the program itself is not working fail every message.
TEST_F(CvSendmailMapiTest, AFailingProgramGivesItsExitStatusAndWords)
{
    const struct {
        int Status;
        bool EveryMessage; // from the status's meaning in <sysexits.h>
    } cases[] = {
        {75, true},  // EX_TEMPFAIL: the server cannot be reached now
        {69, true},  // EX_UNAVAILABLE: a service it needs is missing
        {78, true},  // EX_CONFIG: the program is set up wrongly
        {77, true},  // EX_NOPERM: this account may not send
        {70, true},  // EX_SOFTWARE: the program is broken
        {67, false}, // EX_NOUSER: this recipient's own failure
        {65, false}, // EX_DATAERR: this message's own failure
        {1, false},  // no agreed meaning
    };
    TRecords records;
    AddOneRecipient(records);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        TCvSendmailMapi mapi(
            {WriteProgram("echo 'connection refused' >&2; exit " + QByteArray::number(c.Status))});
        const TCvMailSubmission sent = Submit(mapi, records.Get());
        EXPECT_EQ(sent.Result, MAPI_E_FAILURE);
        EXPECT_EQ(sent.Reason,
                  QStringLiteral("mail program exit status %1: connection refused").arg(c.Status));
        EXPECT_EQ(sent.EveryMessage, c.EveryMessage);
        EXPECT_FALSE(sent.MayHaveBeenSent);
    }
}

TEST_F(CvSendmailMapiTest, TheProgramsWordsComeOnOneLine)
{
    const struct {
        QByteArray Script;
        QString Reason;
    } cases[] = {
        {"exit 75", "mail program exit status 75"},
        {"printf 'msmtp: cannot connect\\n\\tto   host\\r\\n\\n' >&2; exit 1",
         "mail program exit status 1: msmtp: cannot connect to host"},
        // A terminal escape and a right-to-left override do not reach the log as such.
        {"printf '\\033[31mred \\342\\200\\256txt' >&2; exit 1",
         "mail program exit status 1: [31mred txt"},
        {"echo 'segfaulting' >&2; kill -s SEGV $$",
         "mail program ended by signal 11 (SIGSEGV): segfaulting"},
    };
    TRecords records;
    AddOneRecipient(records);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script.constData());
        TCvSendmailMapi mapi({WriteProgram(c.Script)});
        const TCvMailSubmission sent = Submit(mapi, records.Get());
        EXPECT_EQ(sent.Reason, c.Reason);
        EXPECT_EQ(sent.EveryMessage, c.Script == "exit 75");
    }
}

// One that is gone since it was looked up, or cannot be executed, fails every message alike.
TEST_F(CvSendmailMapiTest, AProgramThatCannotBeStartedFailsEveryMessage)
{
    TRecords records;
    AddOneRecipient(records);
    const QString gone = WriteScript(QStringLiteral("gone"), "exit 0");
    TCvSendmailMapi goneMapi({gone});
    ASSERT_EQ(goneMapi.ProgramPath(), gone);
    QFile::remove(gone);
    const QString noInterpreter = Path(QStringLiteral("broken"));
    WriteFile(QStringLiteral("broken"), "#!/nowhere/sh\nexit 0\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TCvSendmailMapi brokenMapi({noInterpreter});
    for (auto [mapi, path] : {std::pair{&goneMapi, gone}, std::pair{&brokenMapi, noInterpreter}}) {
        SCOPED_TRACE(path.toStdString());
        const TCvMailSubmission sent = Submit(*mapi, records.Get());
        EXPECT_EQ(sent.Result, MAPI_E_FAILURE);
        EXPECT_EQ(sent.Reason,
                  "mail program " + path + " could not be started: No such file or directory");
        EXPECT_TRUE(sent.EveryMessage);
    }
}

// Stopped at its time limit: one that had read the whole message may have passed it on, one
// that had not (a small message, all of it still in the pipe) has not.
TEST_F(CvSendmailMapiTest, AtTheTimeLimitWhatTheProgramHadReadDecides)
{
    TRecords records;
    AddOneRecipient(records);
    const struct {
        const char* Script;
        bool Read;
        QString Reason;
    } cases[] = {
        {"cat > /dev/null; echo 'queue locked' >&2; exec sleep 60", true,
         "mail program stopped at its time limit of 1.5 s, after it had read the whole message: "
         "queue locked"},
        {"echo 'queue locked' >&2; exec sleep 60", false,
         "mail program stopped at its time limit of 1.5 s, before it had read the whole message: "
         "queue locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        TCvSendmailMapi mapi({WriteScript(QStringLiteral("slow"), c.Script)}, 1500);
        const TCvMailSubmission sent = Submit(mapi, records.Get());
        EXPECT_EQ(sent.Result, MAPI_E_FAILURE);
        EXPECT_EQ(sent.Reason, c.Reason);
        EXPECT_EQ(sent.MayHaveBeenSent, c.Read);
        EXPECT_FALSE(sent.EveryMessage);
    }
}

// A program that writes megabytes on standard error before and after reading a large message
// neither blocks on it nor makes the reason large: its error output is read while its input is
// written and while it is waited for.
TEST_F(CvSendmailMapiTest, AFloodOnStandardErrorNeitherBlocksNorGrowsTheReason)
{
    WriteFile(QStringLiteral("big.bin"), QByteArray(4 << 20, 'a'));
    TRecords records;
    AddOneRecipient(records);
    records.AddFile(Path(QStringLiteral("big.bin")), {});
    const QByteArray flood = "head -c 8388608 /dev/zero | tr '\\0' e >&2";
    const QByteArray input = QFile::encodeName(Path(QStringLiteral("input")));
    TCvSendmailMapi mapi({WriteScript(QStringLiteral("flood"),
                                      flood + "\ncat > '" + input + "'\n" + flood + "\nexit 75")},
                         60000);
    const TCvMailSubmission sent = Submit(mapi, records.Get());
    EXPECT_TRUE(sent.Reason.startsWith("mail program exit status 75: eeee"))
        << sent.Reason.left(80).toStdString();
    EXPECT_LE(sent.Reason.size(), TCvMailProgramErrorOutput::Limit + 40);
    EXPECT_TRUE(sent.Reason.endsWith(QStringLiteral("e \u2026")));
    EXPECT_GT(Input().size(), 4 << 20) << "it read the whole message";
}

TEST(CvMailProgramErrorOutputTest, KeepsABoundedLineOfText)
{
    const QByteArray e = "\xc3\xa9"; // U+00E9 in UTF-8
    const struct {
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {"", ""},
        {"  a\n\tb  c\r\n", "a b c"},
        {QByteArray("\x07"
                    "bell") +
             '\0' + "nul",
         "bell nul"},
        {"bad \xff byte", QStringLiteral("bad \ufffd byte")},
        // Cut at the limit inside a character: the part of it kept is left out.
        {"x" + e.repeated(2100), "x" + QStringLiteral("\u00e9").repeated(2047) + " \u2026"},
    };
    for (const auto& c : cases) {
        TCvMailProgramErrorOutput output;
        // Handed over in two pieces, as reads from the pipe come.
        output.Add(QByteArrayView(c.Bytes).first(c.Bytes.size() / 2));
        output.Add(QByteArrayView(c.Bytes).sliced(c.Bytes.size() / 2));
        EXPECT_EQ(output.Text(), c.Text) << c.Bytes.left(40).constData();
    }
}

TEST(CvMailProgramTextTest, UndoesTheDataPhaseEncoding)
{
    struct TCase {
        QByteArray Data;
        QByteArray Program;
    } cases[] = {
        {"Subject: x\r\n\r\nbody\r\n", "Subject: x\n\nbody\n"},
        {"..stuffed\r\n...twice\r\n", ".stuffed\n..twice\n"},
        {"..\r\nend", ".\nend"},
        {"a.b\r\n", "a.b\n"}, // a dot inside a line is never stuffing
        {"", ""},
    };
    for (const TCase& row : cases) {
        EXPECT_EQ(CvMailProgramText(row.Data), row.Program) << row.Data.constData();
        // Handed over piece by piece, cut anywhere (even between CR and LF, or after a line
        // break and before the stuffing dot), the text comes out the same.
        for (qsizetype cut = 0; cut <= row.Data.size(); ++cut) {
            TCvMailProgramText converter;
            QByteArray pieces;
            converter.Convert(QByteArrayView(row.Data).first(cut), pieces);
            converter.Convert(QByteArrayView(row.Data).sliced(cut), pieces);
            EXPECT_EQ(pieces, row.Program) << "cut at " << cut;
        }
    }
}

} // namespace
