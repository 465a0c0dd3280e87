#include "mailing/delivery/MapiDelivery.h"

#include "mailing/delivery/DeliveryFailure.h"
#include "mailing/job/BodyFormat.h"
#include "mailing/job/DeliveryAddresses.h"
#include "mailing/job/JobMessage.h"
#include "mailing/job/ListHeaders.h"
#include "mapi/CvSendmailMapi.h"
#include "message/CvMessage.h"
#include "platform/CvByteEncoding.h"
#include "platform/CvCancellation.h"

#include <QFileInfo>

namespace {

const QString SmtpAddressType = QStringLiteral("SMTP:");
constexpr ULONG NoPosition = 0xFFFFFFFF;

QString FailureText(const char* AFunction, ULONG ACode)
{
    return QStringLiteral("%1 returned %2.").arg(QLatin1String(AFunction)).arg(ACode);
}

bool CancelledHere()
{
    const TCvCancellation* cancellation = TCvCancellation::Current();
    return cancellation && cancellation->Cancelled();
}

// What the records cannot hold, written by the SMTP route's own code: the job's Reply-To and
// unsubscribe lines, and a Markdown or HTML body's parts (the records carry plain text only).
// The records' files are checked to be there before this runs.
void AmendFromJob(const TMailJob& AMail, const QStringList& ABody, TCvMessage& VMsg)
{
    CvAddListHeaders(AMail, VMsg);
    if (CvBodyFormatFromName(AMail.Value(QStringLiteral("format"))) != TBodyFormat::PlainText)
        CvSetJobBody(AMail, ABody, AMail.Attachments(), VMsg);
}

// MAPISendMail, with the failure in words where the provider has them. The system's provider
// also gets what the records cannot hold (AmendFromJob).
TCvMailSubmission SendMail(TCvSimpleMapi& AMapi, LHANDLE ASession, ULONG_PTR AHandle,
                           MapiMessage& AMessage, const TMailJob& AMail, const QStringList& ABody)
{
    if (auto* program = dynamic_cast<TCvSendmailMapi*>(&AMapi))
        return program->SubmitMail(ASession, &AMessage, 0, [&AMail, &ABody](TCvMessage& VMsg) {
            AmendFromJob(AMail, ABody, VMsg);
        });
    return TCvMailSubmission::Code(AMapi.MAPISendMail(ASession, AHandle, &AMessage, 0, 0));
}

QString LogonFailureText(TCvSimpleMapi& AMapi, ULONG ACode)
{
    auto* program = dynamic_cast<TCvSendmailMapi*>(&AMapi);
    if (program && ACode == MAPI_USER_ABORT && program->ProgramPath().isEmpty())
        return CvNoMailProgramText(program->CandidatePaths());
    return FailureText("MAPILogon", ACode);
}

TDeliveryOutcome OutcomeOf(const TCvMailSubmission& ASent)
{
    if (ASent.Result == SUCCESS_SUCCESS)
        return TDeliveryOutcome::Delivered();
    if (CancelledHere())
        return TDeliveryOutcome::Unknown(
            QStringLiteral("The mail program was stopped while it had the message."));
    const QString reason =
        ASent.Reason.isEmpty() ? FailureText("MAPISendMail", ASent.Result) : ASent.Reason;
    if (ASent.MayHaveBeenSent)
        return TDeliveryOutcome::Unknown(reason);
    // A listed file that is gone or cannot be read is missing from every message alike.
    const bool everyMessage = ASent.EveryMessage || ASent.Result == MAPI_E_ATTACHMENT_NOT_FOUND ||
                              ASent.Result == MAPI_E_ATTACHMENT_OPEN_FAILURE;
    return TDeliveryOutcome::Failed(reason, everyMessage);
}

} // namespace

TMapiMailRecords::TMapiMailRecords(const TMailJob& AMail, const QStringList& ABody)
{
    const QString sender = AMail.Value(QStringLiteral("sender"));
    const QString to = AMail.Value(QStringLiteral("to"));
    FMessage.lpszSubject = Keep(AMail.Value(QStringLiteral("subject")));
    if (!ABody.isEmpty())
        FMessage.lpszNoteText = Keep(ABody.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!sender.isEmpty()) {
        // A sender with a display name gives both parts; the address alone is also the name.
        TCvEMailAddressItem parsed;
        if (ParseSender(sender, &parsed))
            FOriginator =
                Recipient(MAPI_ORIG, parsed.Name().isEmpty() ? parsed.Address() : parsed.Name(),
                          parsed.Address());
        else
            FOriginator = Recipient(MAPI_ORIG, sender, sender);
        FMessage.lpOriginator = &FOriginator;
    }
    if (!to.isEmpty()) {
        FRecipient = Recipient(MAPI_TO, to, to);
        FMessage.nRecipCount = 1;
        FMessage.lpRecips = &FRecipient;
    }
    AddFiles(AMail.Attachments());
}

char* TMapiMailRecords::Keep(const QString& AText)
{
    if (AText.isEmpty())
        return nullptr;
    FStrings.push_back(CvUtf8Encoding().GetBytes(AText));
    return FStrings.back().data();
}

MapiRecipDesc TMapiMailRecords::Recipient(ULONG AClass, const QString& AName,
                                          const QString& AAddress)
{
    MapiRecipDesc recipient{};
    recipient.ulRecipClass = AClass;
    recipient.lpszName = Keep(AName);
    recipient.lpszAddress = Keep(SmtpAddressType + AAddress);
    return recipient;
}

void TMapiMailRecords::AddFiles(const QStringList& APaths)
{
    if (APaths.isEmpty())
        return;
    FFiles.reserve(size_t(APaths.size()));
    for (const QString& path : APaths) {
        MapiFileDesc file{};
        file.nPosition = NoPosition;
        file.lpszPathName = Keep(path);
        file.lpszFileName = Keep(QFileInfo(path).fileName());
        FFiles.push_back(file);
    }
    FMessage.nFileCount = ULONG(FFiles.size());
    FMessage.lpFiles = FFiles.data();
}

TCvSimpleMapi& CvSystemSimpleMapi()
{
    static TCvSendmailMapi Mapi;
    return Mapi;
}

TDeliveryOutcome DeliverViaMapi(TCvSimpleMapi& AMapi, ULONG_PTR AHandle, const TMailJob& AMail,
                                const QStringList& ABody)
{
    try {
        ReadDeliveryAddresses(AMail);
        // A Reply-To the SMTP route would refuse is refused here too, before any call.
        TCvMessage probe;
        CvAddListHeaders(AMail, probe);
    } catch (const ECvInvalidEMailAddress& E) {
        return CvOutcomeOfError(E);
    }
    // Empty texts, not null pointers: no profile and no password.
    char profileName[] = "";
    char password[] = "";
    LHANDLE session = 0;
    const ULONG logon = AMapi.MAPILogon(AHandle, profileName, password,
                                        MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session);
    if (logon != SUCCESS_SUCCESS)
        return TDeliveryOutcome::Failed(LogonFailureText(AMapi, logon), true);
    TCvMailSubmission sent = TCvMailSubmission::Code(MAPI_E_FAILURE);
    try {
        TMapiMailRecords records(AMail, ABody);
        sent = SendMail(AMapi, session, AHandle, records.Message(), AMail, ABody);
    } catch (...) {
        // Out of memory while making the records; the session is still closed below.
    }
    AMapi.MAPILogoff(session, AHandle, 0, 0);
    return OutcomeOf(sent);
}
