// The MAPI route against a provider that records every call and a copy of the records it was
// given: the call sequence, the arguments and the records of one MailJob.

#include "mailing/delivery/MapiDelivery.h"

#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr LHANDLE Session = 42;
constexpr ULONG_PTR Handle = 0x1234;

QString Text(const char* AText)
{
    return AText ? QString::fromUtf8(AText) : QStringLiteral("<null>");
}

// A copy of a recipient record as the provider saw it.
struct TRecipSeen {
    ULONG Reserved, Class, EIDSize;
    QString Name, Address;
    bool EntryIDNull;
    explicit TRecipSeen(const MapiRecipDesc& A)
        : Reserved(A.ulReserved), Class(A.ulRecipClass), EIDSize(A.ulEIDSize),
          Name(Text(A.lpszName)), Address(Text(A.lpszAddress)), EntryIDNull(!A.lpEntryID)
    {
    }
};

struct TFileSeen {
    ULONG Reserved, Flags, Position;
    QString PathName, FileName;
    bool FileTypeNull;
};

class TRecordingMapi : public TCvSimpleMapi {
public:
    ULONG LogonResult = SUCCESS_SUCCESS;
    ULONG SendResult = SUCCESS_SUCCESS;
    QStringList Calls; // each call with its plain arguments

    // What MAPISendMail was given.
    QString Subject, NoteText, OtherStrings;
    ULONG Reserved = 99, Flags = 99;
    std::optional<TRecipSeen> Originator;
    ULONG RecipCount = 99;
    bool RecipsNull = false;
    std::vector<TRecipSeen> Recips;
    ULONG FileCount = 99;
    bool FilesNull = false;
    std::vector<TFileSeen> Files;

    ULONG MAPILogon(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags,
                    ULONG ulReserved, LPLHANDLE lplhSession) noexcept override
    {
        Calls += QStringLiteral("MAPILogon %1 %2 %3 %4 %5")
                     .arg(ulUIParam)
                     .arg(Text(lpszProfileName).isEmpty() ? "\"\"" : Text(lpszProfileName))
                     .arg(Text(lpszPassword).isEmpty() ? "\"\"" : Text(lpszPassword))
                     .arg(flFlags)
                     .arg(ulReserved);
        *lplhSession = Session;
        return LogonResult;
    }

    ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage,
                       FLAGS flFlags, ULONG ulReserved) noexcept override
    {
        Calls += QStringLiteral("MAPISendMail %1 %2 %3 %4")
                     .arg(lhSession)
                     .arg(ulUIParam)
                     .arg(flFlags)
                     .arg(ulReserved);
        const MapiMessage& m = *lpMessage;
        Reserved = m.ulReserved;
        Flags = m.flFlags;
        Subject = Text(m.lpszSubject);
        NoteText = Text(m.lpszNoteText);
        OtherStrings =
            Text(m.lpszMessageType) + Text(m.lpszDateReceived) + Text(m.lpszConversationID);
        if (m.lpOriginator)
            Originator.emplace(*m.lpOriginator);
        RecipCount = m.nRecipCount;
        RecipsNull = !m.lpRecips;
        for (ULONG i = 0; i < m.nRecipCount; ++i)
            Recips.emplace_back(m.lpRecips[i]);
        FileCount = m.nFileCount;
        FilesNull = !m.lpFiles;
        for (ULONG i = 0; i < m.nFileCount; ++i) {
            const MapiFileDesc& f = m.lpFiles[i];
            Files.push_back({f.ulReserved, f.flFlags, f.nPosition, Text(f.lpszPathName),
                             Text(f.lpszFileName), !f.lpFileType});
        }
        return SendResult;
    }

    ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags,
                     ULONG ulReserved) noexcept override
    {
        Calls += QStringLiteral("MAPILogoff %1 %2 %3 %4")
                     .arg(lhSession)
                     .arg(ulUIParam)
                     .arg(flFlags)
                     .arg(ulReserved);
        return SUCCESS_SUCCESS;
    }
};

class MapiDeliveryTest : public ::testing::Test {
protected:
    TDeliveryOutcome Deliver(const TMailJob& AMail, const QStringList& ABody)
    {
        return DeliverViaMapi(FMapi, Handle, AMail, ABody);
    }

    TRecordingMapi FMapi;
};

TMailJob Addressed()
{
    TMailJob mail;
    mail.SetValue("to", "bob@example.org");
    return mail;
}

const QStringList CallSequence = {"MAPILogon 4660 \"\" \"\" 3 0", "MAPISendMail 42 4660 0 0",
                                  "MAPILogoff 42 4660 0 0"};

TEST_F(MapiDeliveryTest, FillsTheRecordsFromTheMailJob)
{
    TMailJob mail;
    mail.SetValue("sender", "Alice <alice@example.org>");
    mail.SetValue("subject", QStringLiteral("Gr\u00fc\u00dfe"));
    mail.SetValue("to", "bob@example.org, carol@example.org");
    mail.SetValue("attachment0", "/home/u/one.txt");
    mail.SetValue("attachment1", "/home/u/sub dir/two.pdf");
    mail.SetValue("attachment2", "/three");

    EXPECT_TRUE(Deliver(mail, {"first", QStringLiteral("s\u00e9cond"), ""}).IsDelivered());

    EXPECT_EQ(FMapi.Calls, CallSequence);
    EXPECT_EQ(FMapi.Reserved, 0u);
    EXPECT_EQ(FMapi.Flags, 0u);
    EXPECT_EQ(FMapi.Subject, QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(FMapi.NoteText, QStringLiteral("first\r\ns\u00e9cond\r\n\r\n"));
    EXPECT_EQ(FMapi.OtherStrings, "<null><null><null>");

    ASSERT_TRUE(FMapi.Originator);
    EXPECT_EQ(FMapi.Originator->Class, MAPI_ORIG);
    // The sender's display name and address, each in its own field.
    EXPECT_EQ(FMapi.Originator->Name, "Alice");
    EXPECT_EQ(FMapi.Originator->Address, "SMTP:alice@example.org");
    EXPECT_EQ(FMapi.Originator->Reserved + FMapi.Originator->EIDSize, 0u);
    EXPECT_TRUE(FMapi.Originator->EntryIDNull);

    // The whole entry is one recipient.
    ASSERT_EQ(FMapi.RecipCount, 1u);
    EXPECT_EQ(FMapi.Recips[0].Class, MAPI_TO);
    EXPECT_EQ(FMapi.Recips[0].Name, "bob@example.org, carol@example.org");
    EXPECT_EQ(FMapi.Recips[0].Address, "SMTP:bob@example.org, carol@example.org");
    EXPECT_EQ(FMapi.Recips[0].Reserved + FMapi.Recips[0].EIDSize, 0u);
    EXPECT_TRUE(FMapi.Recips[0].EntryIDNull);

    ASSERT_EQ(FMapi.FileCount, 3u);
    const char* const names[] = {"one.txt", "two.pdf", "three"};
    const char* const paths[] = {"/home/u/one.txt", "/home/u/sub dir/two.pdf", "/three"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FMapi.Files[i].PathName, paths[i]);
        EXPECT_EQ(FMapi.Files[i].FileName, names[i]);
        EXPECT_EQ(FMapi.Files[i].Position, 0xFFFFFFFFu) << "no place in the note text";
        EXPECT_EQ(FMapi.Files[i].Reserved + FMapi.Files[i].Flags, 0u);
        EXPECT_TRUE(FMapi.Files[i].FileTypeNull);
    }
}

TEST_F(MapiDeliveryTest, AMailJobWithOnlyARecipientLeavesTheOptionalRecordsOut)
{
    TMailJob mail;
    mail.SetValue("to", "bob@example.org");
    EXPECT_TRUE(Deliver(mail, {}).IsDelivered());
    EXPECT_EQ(FMapi.Subject, "<null>");
    EXPECT_EQ(FMapi.NoteText, "<null>");
    EXPECT_FALSE(FMapi.Originator);
    EXPECT_EQ(FMapi.RecipCount, 1u);
    EXPECT_EQ(FMapi.FileCount, 0u);
    EXPECT_TRUE(FMapi.FilesNull);
    TMailJob named;
    named.SetValue("sender", "alice@example.org");
    named.SetValue("to", "bob@example.org");
    EXPECT_TRUE(Deliver(named, {}).IsDelivered());
    ASSERT_TRUE(FMapi.Originator);
    EXPECT_EQ(FMapi.Originator->Name, "alice@example.org") << "the address is also the name";
    EXPECT_EQ(FMapi.Originator->Address, "SMTP:alice@example.org");
}

TEST_F(MapiDeliveryTest, AFailedLogonEndsTheDeliveryAtOnce)
{
    FMapi.LogonResult = MAPI_USER_ABORT;
    const TDeliveryOutcome outcome = Deliver(Addressed(), {"body"});
    EXPECT_EQ(FMapi.Calls, CallSequence.mid(0, 1)) << "no send and no logoff";
    EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
    EXPECT_EQ(outcome.Reason, "MAPILogon returned 1.");
    EXPECT_TRUE(outcome.Fatal) << "no mail program fails every message alike";
}

TEST_F(MapiDeliveryTest, AFailedSendStillLogsOff)
{
    FMapi.SendResult = MAPI_E_UNKNOWN_RECIPIENT;
    const TDeliveryOutcome outcome = Deliver(Addressed(), {"body"});
    EXPECT_EQ(FMapi.Calls, CallSequence);
    EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
    EXPECT_EQ(outcome.Reason, "MAPISendMail returned 14.");
    EXPECT_FALSE(outcome.Fatal) << "an unknown recipient is that recipient's own failure";
}

} // namespace
