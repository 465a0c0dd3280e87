// A recipient's own attachment (a path filled from the list) that cannot be read fails that
// recipient before any route runs: the mail program is not called, no server is connected.

#include "mailing/delivery/PersonalAttachments.h"
#include "mailing/delivery/Deliverer.h"
#include "mapi/CvMapi.h"

#include "tests/support/CvQtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A mail program that takes every message and counts the calls.
class TCountingMapi : public TCvSimpleMapi {
public:
    int Sent = 0;
    ULONG MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE ASession) noexcept override
    {
        *ASession = 1;
        return SUCCESS_SUCCESS;
    }
    ULONG MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG) noexcept override
    {
        ++Sent;
        return SUCCESS_SUCCESS;
    }
    ULONG MAPILogoff(LHANDLE, ULONG_PTR, FLAGS, ULONG) noexcept override { return SUCCESS_SUCCESS; }
};

class PersonalAttachmentsTest : public ::testing::Test {
protected:
    QString Path(const char* AName) const { return FDir.filePath(QString::fromLatin1(AName)); }
    void Write(const char* AName) const
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
    }
    TDeliveryRequest Request(const QStringList& APersonal, bool AUseMapi) const
    {
        TDeliveryRequest request;
        request.Mail.SetValue("sender", "alice@example.org");
        request.Mail.SetValue("to", "bob@example.org");
        for (qsizetype i = 0; i < APersonal.size(); ++i)
            request.Mail.SetValue("attachment" + QString::number(i), APersonal[i]);
        request.PersonalAttachments = APersonal;
        request.Route.UseMapi = AUseMapi;
        // Nothing listens on port 1 of this machine: a connection would fail otherwise.
        request.Route.Smtp.Host = "127.0.0.1";
        request.Route.Smtp.Port = 1;
        request.Route.Smtp.ExplicitTLS = false;
        return request;
    }

    QTemporaryDir FDir;
};

TEST_F(PersonalAttachmentsTest, AFileThatCannotBeReadFailsTheRecipientBeforeTheRoute)
{
    Write("ann.pdf");
    Write("locked.pdf");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("locked.pdf")).constData(), 0), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.pdf")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(Path("folder.pdf")));
    const bool root = ::geteuid() == 0; // root reads a file without permissions
    const struct {
        const char* What;
        QStringList Personal;
        bool Fails;
        QString Missing; // the path the reason names
    } rows[] = {
        {"a file that is there", {Path("ann.pdf")}, false, {}},
        {"no personal attachment", {}, false, {}},
        {"a missing file", {Path("ann.pdf"), Path("bob.pdf")}, true, Path("bob.pdf")},
        {"a folder", {Path("folder.pdf")}, true, Path("folder.pdf")},
        {"a FIFO, not waited on", {Path("pipe.pdf")}, true, Path("pipe.pdf")},
        {"a file without read permission", {Path("locked.pdf")}, !root, Path("locked.pdf")},
        {"an empty path (its field was empty)", {Path("ann.pdf"), ""}, true, ""},
    };
    for (const auto& row : rows) {
        for (bool useMapi : {true, false}) {
            SCOPED_TRACE(std::string(row.What) + (useMapi ? ", mail program" : ", SMTP"));
            TCountingMapi mapi;
            TRouteDeliverer deliverer(mapi);
            const TDeliveryOutcome outcome = deliverer.Deliver(Request(row.Personal, useMapi));
            if (!row.Fails) {
                if (useMapi) {
                    EXPECT_EQ(mapi.Sent, 1);
                    EXPECT_TRUE(outcome.IsDelivered());
                } else {
                    EXPECT_NE(outcome.Reason.left(20), "Attachment not found") << "connected";
                }
                continue;
            }
            EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
            EXPECT_EQ(outcome.Reason, "Attachment not found: " + row.Missing);
            EXPECT_FALSE(outcome.Fatal) << "the run goes on";
            EXPECT_TRUE(CvIsMissingPersonalAttachment(outcome));
            EXPECT_EQ(mapi.Sent, 0) << "the mail program was not called";
        }
    }
    EXPECT_FALSE(CvIsMissingPersonalAttachment(TDeliveryOutcome::Failed("550 5.1.1 no such user")));
}

} // namespace
