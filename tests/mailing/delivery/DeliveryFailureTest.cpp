// How an error met during a delivery becomes an outcome: the reason the log shows and whether the
// run must pause because every following recipient would fail the same way.

#include "mailing/delivery/DeliveryFailure.h"
#include "platform/CvCancellation.h"
#include "platform/CvIOHandler.h"
#include "platform/CvSocketError.h"
#include "smtp/CvExplicitTLSClientServerBase.h"
#include "smtp/CvReplySMTP.h"
#include "smtp/CvSMTPBase.h"

#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <functional>

namespace {

ECvSMTPReplyError Reply(int ACode, const char* AEnhanced, const char* AText)
{
    TCvSMTPEnhancedCode enhanced;
    enhanced.SetReplyAsStr(QString::fromLatin1(AEnhanced));
    return ECvSMTPReplyError(ACode, enhanced, QString::fromLatin1(AText) + QStringLiteral("\r\n"));
}

TEST(DeliveryFailureTest, RepliesCarryTheirCodeAndSayWhetherTheRunMustPause)
{
    const struct {
        const char* Source;
        int Code;
        const char* Enhanced;
        const char* Text;
        const char* Reason;
        bool Fatal;
    } rows[] = {
        // Refused logins (RFC 4954, 6; the enhanced code of RFC 3463 for bad credentials).
        {"aiosmtpd, wrong password", 535, "5.7.8", "Authentication credentials invalid",
         "535 5.7.8 Authentication credentials invalid", true},
        {"RFC 4954: mechanism too weak", 534, "5.7.9", "too weak", "534 5.7.9 too weak", true},
        {"RFC 4954: authentication required", 530, "5.7.0", "Authentication required",
         "530 5.7.0 Authentication required", true},
        {"x.7.8 under another code", 454, "4.7.8", "try later", "454 4.7.8 try later", true},
        // The server is closing the channel (RFC 5321, 3.8).
        {"RFC 5321: service not available", 421, "4.3.2", "shutting down",
         "421 4.3.2 shutting down", true},
        // Sending limits as large providers word them.
        {"rate limit", 450, "4.7.0", "Too many messages, rate limit exceeded",
         "450 4.7.0 Too many messages, rate limit exceeded", true},
        {"daily quota", 550, "5.7.1", "Daily sending Quota exceeded",
         "550 5.7.1 Daily sending Quota exceeded", true},
        {"RFC 3463: too many recipients", 452, "4.5.3", "Too many recipients",
         "452 4.5.3 Too many recipients", true},
        // Failures that belong to one recipient.
        {"RFC 3463: bad destination mailbox", 550, "5.1.1", "no such user",
         "550 5.1.1 no such user", false},
        {"RFC 5321: mailbox name not allowed", 553, "", "mailbox name not allowed",
         "553 mailbox name not allowed", false},
        {"5.7.1 without a limit", 550, "5.7.1", "Relaying to this domain refused",
         "550 5.7.1 Relaying to this domain refused", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Source);
        const TDeliveryOutcome outcome = CvOutcomeOfError(Reply(row.Code, row.Enhanced, row.Text));
        // The fatal ones pause the run rather than defer one recipient.
        EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
        EXPECT_EQ(outcome.Reason, row.Reason);
        EXPECT_EQ(outcome.Fatal, row.Fatal);
    }
}

TEST(DeliveryFailureTest, TemporaryRepliesForOneRecipientDeferIt)
{
    const struct {
        const char* Source;
        int Code;
        const char* Enhanced;
        const char* Text;
        TOutcomeKind Kind;
    } rows[] = {
        // Postgrey's and Postfix's greylisting answer to RCPT.
        {"greylisting", 451, "4.7.1", "Greylisted, try again later", TOutcomeKind::Deferred},
        // RFC 5321, 4.2.2: mailbox unavailable, local error, insufficient storage.
        {"RFC 5321: mailbox busy", 450, "4.2.1", "Mailbox busy", TOutcomeKind::Deferred},
        {"RFC 5321: local error", 451, "4.3.0", "Local error in processing",
         TOutcomeKind::Deferred},
        {"RFC 5321: mailbox full", 452, "4.2.2", "Mailbox full", TOutcomeKind::Deferred},
        // Not one of the three: an error the user looks at, as before.
        {"RFC 5321: TLS not available for now", 454, "4.7.0", "TLS not available",
         TOutcomeKind::Failed},
        {"RFC 5321: command unrecognized", 500, "5.5.1", "Unrecognized", TOutcomeKind::Failed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Source);
        const TDeliveryOutcome outcome = CvOutcomeOfError(Reply(row.Code, row.Enhanced, row.Text));
        EXPECT_EQ(outcome.Kind, row.Kind);
        EXPECT_FALSE(outcome.Fatal);
        EXPECT_TRUE(outcome.Reason.startsWith(QString::number(row.Code) + u' ' +
                                              QString::fromLatin1(row.Enhanced)));
    }
}

TEST(DeliveryFailureTest, TransportErrorsPauseWhenTheServerCannotBeReached)
{
    const struct {
        const char* Case;
        std::function<void()> Raise;
        TOutcomeKind Kind;
        bool Fatal;
    } rows[] = {
        {"connection refused", [] { throw ECvSocketError(ECONNREFUSED); }, TOutcomeKind::Failed,
         true},
        {"host unknown", [] { CvTransportErrors::RaiseResolveError(EAI_NONAME); },
         TOutcomeKind::Failed, true},
        {"connect timed out", [] { throw ECvConnectTimeout(QStringLiteral("Connect timed out.")); },
         TOutcomeKind::Failed, true},
        {"silent server", [] { throw ECvReadTimeout(QStringLiteral("Read timed out.")); },
         TOutcomeKind::Failed, true},
        {"certificate refused",
         [] { throw ECvOSSLConnectError(QStringLiteral("certificate verify failed")); },
         TOutcomeKind::Failed, true},
        {"no STARTTLS",
         [] { throw ECvTLSClientTLSNotAvailable(QStringLiteral("SSL is not available.")); },
         TOutcomeKind::Failed, true},
        {"connection reset mid-way", [] { throw ECvSocketError(ECONNRESET); }, TOutcomeKind::Failed,
         false},
        {"cancelled", [] { throw ECvCancelled(QStringLiteral("Aborted.")); }, TOutcomeKind::Aborted,
         false},
        {"lost after the final dot",
         [] { throw ECvSMTPOutcomeUnknown(QStringLiteral("Connection Closed Gracefully.")); },
         TOutcomeKind::Unknown, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        try {
            row.Raise();
        } catch (const std::exception& E) {
            const TDeliveryOutcome outcome = CvOutcomeOfError(E);
            EXPECT_EQ(outcome.Kind, row.Kind);
            EXPECT_EQ(outcome.Fatal, row.Fatal);
            EXPECT_FALSE(outcome.Reason.contains(u'\n')) << "one line";
            if (row.Kind == TOutcomeKind::Failed) {
                EXPECT_FALSE(outcome.Reason.isEmpty());
            }
        }
    }
}

TEST(DeliveryFailureTest, TheRefusedConnectionSaysSoInItsReason)
{
    const TDeliveryOutcome outcome = CvOutcomeOfError(ECvSocketError(ECONNREFUSED));
    EXPECT_TRUE(outcome.Reason.contains("Connection refused")) << outcome.Reason.toStdString();
}

TEST(DeliveryOutcomeTest, LogTextsAndJournalNames)
{
    EXPECT_EQ(CvOutcomeLogText(TDeliveryOutcome::Delivered()), " ok.");
    EXPECT_EQ(CvOutcomeLogText(TDeliveryOutcome::Failed("535 5.7.8 no")), " failed. 535 5.7.8 no");
    EXPECT_EQ(CvOutcomeLogText(TDeliveryOutcome::Failed("")), " failed.");
    EXPECT_EQ(CvOutcomeLogText(TDeliveryOutcome::Unknown("gone")),
              " may have been delivered. gone");
    for (TOutcomeKind kind : {TOutcomeKind::Delivered, TOutcomeKind::Failed, TOutcomeKind::Skipped,
                              TOutcomeKind::Unknown, TOutcomeKind::Aborted})
        EXPECT_EQ(CvOutcomeKindNamed(CvOutcomeName(kind)), kind);
    EXPECT_EQ(CvOutcomeKindNamed("garbled"), TOutcomeKind::Unknown) << "the careful reading";
}

} // namespace
