#pragma once
// What became of one delivery, as the run engine, its log and its journal see it.
//
// Delivered: the server (or the mail program) accepted the message. Failed: it was not taken,
// for Reason. Skipped: it was not tried, for Reason. Unknown: the connection broke after the
// message had left in full and before the server answered, so it may have been delivered; such a
// recipient is never sent to again without the user's say. Aborted: the user ended the run while
// the delivery was under way, before the message had left in full.
//
// Fatal marks a failure whose reason will fail every following recipient too (a refused login,
// a certificate that does not verify, a server that cannot be reached, a sending limit): the run
// pauses on it instead of burning through the list. Reason never holds a password or any other
// secret: it is made of server replies and error texts that carry none.

#include <QString>

enum class TOutcomeKind { Delivered, Failed, Skipped, Unknown, Aborted, Deferred };

struct TDeliveryOutcome {
    TOutcomeKind Kind = TOutcomeKind::Failed;
    QString Reason;
    bool Fatal = false;

    static TDeliveryOutcome Delivered() { return {TOutcomeKind::Delivered, QString(), false}; }
    static TDeliveryOutcome Failed(const QString& AReason, bool AFatal = false)
    {
        return {TOutcomeKind::Failed, AReason, AFatal};
    }
    static TDeliveryOutcome Skipped(const QString& AReason)
    {
        return {TOutcomeKind::Skipped, AReason, false};
    }
    static TDeliveryOutcome Unknown(const QString& AReason)
    {
        return {TOutcomeKind::Unknown, AReason, false};
    }
    static TDeliveryOutcome Aborted() { return {TOutcomeKind::Aborted, QString(), false}; }
    static TDeliveryOutcome Deferred(const QString& AReason)
    {
        return {TOutcomeKind::Deferred, AReason, false};
    }

    bool IsDelivered() const { return Kind == TOutcomeKind::Delivered; }
};

// The word the journal stores for a kind ("delivered", "failed", "skipped", "unknown",
// "aborted", "deferred"), and back; an unknown word reads as Unknown, the careful choice.
QString CvOutcomeName(TOutcomeKind AKind);
TOutcomeKind CvOutcomeKindNamed(const QString& AName);

// What the log shows after the recipient entry: " ok.", " failed. <reason>", " skipped. <reason>",
// " may have been delivered. <reason>", " aborted." or " deferred. <reason>" (a reason only when
// there is one; the run adds when it tries again).
QString CvOutcomeLogText(const TDeliveryOutcome& AOutcome);
