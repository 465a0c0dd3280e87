#include "mailing/delivery/DeliveryFailure.h"

#include "mailing/job/DeliveryAddresses.h"
#include "mailing/oauth/OAuthAccessToken.h"
#include "platform/CvBoundedFile.h"
#include "platform/CvCancellation.h"
#include "platform/CvIOHandler.h"
#include "platform/CvSocketError.h"
#include "smtp/CvExplicitTLSClientServerBase.h"
#include "smtp/CvReplySMTP.h"
#include "smtp/CvSASL.h"
#include "smtp/CvSMTPBase.h"
#include "smtp/CvTCPClient.h"

#include <QRegularExpression>

#include <cerrno>

namespace {

QString OneLine(const QString& AText)
{
    return AText.simplified();
}

QString ReplyReason(const ECvReplyRFCError& AError, const QString& AEnhancedCode)
{
    QString reason = QString::number(AError.ErrorCode());
    if (!AEnhancedCode.isEmpty())
        reason += u' ' + AEnhancedCode;
    const QString text = OneLine(AError.Message());
    return text.isEmpty() ? reason : reason + u' ' + text;
}

TDeliveryOutcome ReplyOutcome(const ECvReplyRFCError& AError)
{
    QString enhanced;
    if (const auto* smtp = dynamic_cast<const ECvSMTPReplyError*>(&AError))
        enhanced = smtp->EnhancedCode().ReplyAsStr();
    const QString reason = ReplyReason(AError, enhanced);
    if (CvIsFatalReply(AError.ErrorCode(), enhanced, AError.Message()))
        return TDeliveryOutcome::Failed(reason, true);
    if (CvIsDeferringReply(AError.ErrorCode()))
        return TDeliveryOutcome::Deferred(reason);
    return TDeliveryOutcome::Failed(reason);
}

// Errors of the connection itself that every later attempt will meet as well.
bool IsUnreachable(const ECvSocketError& AError)
{
    switch (AError.LastError()) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case ETIMEDOUT:
        return true;
    default:
        // Negative numbers are the resolver's: the host name is unknown or cannot be looked up.
        return AError.LastError() < 0;
    }
}

TDeliveryOutcome Fatal(const QString& AReason)
{
    return TDeliveryOutcome::Failed(AReason, true);
}

} // namespace

bool CvIsFatalReply(int ACode, const QString& AEnhancedCode, const QString& AText)
{
    if (ACode == 421 || ACode == 530 || ACode == 534 || ACode == 535)
        return true;
    const QStringList parts = AEnhancedCode.split(u'.');
    if (parts.size() != 3)
        return false;
    if (parts[1] == u'7' && parts[2] == u'8')
        return true;
    static const QRegularExpression limitWords(QStringLiteral("rate|limit|quota"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (parts[1] == u'7' && (parts[0] == u'4' || parts[0] == u'5') &&
        limitWords.match(AText).hasMatch())
        return true;
    return ACode == 452 && AEnhancedCode == QLatin1String("4.5.3");
}

bool CvIsDeferringReply(int ACode)
{
    return ACode == 450 || ACode == 451 || ACode == 452;
}

TDeliveryOutcome CvOutcomeOfError(const std::exception& AError)
{
    if (dynamic_cast<const ECvCancelled*>(&AError))
        return TDeliveryOutcome::Aborted();
    if (const auto* unknown = dynamic_cast<const ECvSMTPOutcomeUnknown*>(&AError))
        return TDeliveryOutcome::Unknown(
            QStringLiteral("The connection broke after the message was sent: ") +
            OneLine(unknown->Message()));
    if (const auto* reply = dynamic_cast<const ECvReplyRFCError*>(&AError))
        return ReplyOutcome(*reply);
    if (dynamic_cast<const ECvHostRequired*>(&AError))
        return Fatal(QStringLiteral("No SMTP host is set."));
    const QString reason = OneLine(CvErrorText(AError));
    if (dynamic_cast<const ECvOSSLException*>(&AError) ||
        dynamic_cast<const ECvInvalidSender*>(&AError) ||
        dynamic_cast<const ECvSMTPMessageTooLarge*>(&AError) ||
        dynamic_cast<const ECvTLSClientException*>(&AError) ||
        dynamic_cast<const ECvSASLException*>(&AError) ||
        dynamic_cast<const ECvOAuthTokenError*>(&AError) ||
        dynamic_cast<const ECvConnectTimeout*>(&AError) ||
        dynamic_cast<const ECvReadTimeout*>(&AError) ||
        // A share that stops answering would hold every following delivery as long.
        dynamic_cast<const ECvFileNoAnswer*>(&AError))
        return Fatal(reason);
    if (const auto* socket = dynamic_cast<const ECvSocketError*>(&AError))
        return TDeliveryOutcome::Failed(reason, IsUnreachable(*socket));
    return TDeliveryOutcome::Failed(reason.isEmpty() ? QStringLiteral("Unknown error.") : reason);
}

bool CvIsPermanentRefusal(const TDeliveryOutcome& AOutcome)
{
    if (AOutcome.Kind != TOutcomeKind::Failed)
        return false;
    static const QRegularExpression reply(
        QStringLiteral("^(5\\d\\d)(?:[ -](\\d\\.\\d{1,3}\\.\\d{1,3}))?(?:[ -](.*))?$"));
    const QRegularExpressionMatch match = reply.match(AOutcome.Reason);
    if (match.hasMatch())
        return !CvIsFatalReply(match.captured(1).toInt(), match.captured(2), match.captured(3));
    return AOutcome.Reason.endsWith(QLatin1String(" is not a valid e-mail address"));
}
