#include "mapi/CvSendmailMapi.h"

#include "coders/CvEMailAddress.h"
#include "mapi/CvMailProgram.h"
#include "mapi/CvMapiMessageReader.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageClient.h"
#include "platform/CvBoundedFile.h"

#include <QFileInfo>

namespace {

bool IsExecutableFile(const QString& APath)
{
    const QFileInfo info(APath);
    return info.isFile() && info.isExecutable();
}

// The envelope sender goes with -f, so that bounces reach it and not the account the program
// runs as; it is a valid address and an argument of its own, so never taken for an option.
QStringList ProgramArguments(const QString& ASender, const TCvEMailAddressList& ARecipients)
{
    // With -i a line holding a single "." does not end the input; the converted text can contain
    // such a line, as its extra "." has been removed.
    QStringList arguments{QStringLiteral("-i")};
    if (!ASender.isEmpty())
        arguments << QStringLiteral("-f") << ASender;
    arguments << QStringLiteral("--");
    for (int i = 0; i < ARecipients.Count(); ++i)
        arguments += ARecipients[i].Address().trimmed();
    return arguments;
}

// The message writer with the mail program's input as its connection: the message goes straight
// into the program as it is written.
class TProgramInputWriter final : public TCvMessageClient {
public:
    explicit TProgramInputWriter(TCvIOHandler& AInput) : FInput(AInput) {}

protected:
    TCvIOHandler& MessageIOHandler() override { return FInput; }

private:
    TCvIOHandler& FInput;
};

} // namespace

QString CvNoMailProgramText(const QStringList& ACandidatePaths)
{
    return QStringLiteral("No mail program was found (%1).")
        .arg(ACandidatePaths.join(QStringLiteral(", ")));
}

QStringList TCvSendmailMapi::SystemProgramPaths()
{
    return {QStringLiteral("/usr/sbin/sendmail"), QStringLiteral("/usr/lib/sendmail")};
}

TCvSendmailMapi::TCvSendmailMapi(QStringList ACandidatePaths, int ATimeLimitMs)
    : FCandidatePaths(std::move(ACandidatePaths)), FTimeLimitMs(ATimeLimitMs)
{
}

QString TCvSendmailMapi::ProgramPath()
{
    // An unset optional means not looked up yet, an empty string means looked up and not found.
    // Absence is therefore remembered as well, and a program installed later goes unnoticed by
    // this object.
    if (!FProgramPath) {
        FProgramPath = QString();
        for (const QString& path : FCandidatePaths) {
            if (IsExecutableFile(path)) {
                FProgramPath = path;
                break;
            }
        }
    }
    return *FProgramPath;
}

bool TCvSendmailMapi::ValidSession(LHANDLE ASession) const
{
    return ASession == 0 || FSessions.count(ASession) > 0;
}

ULONG TCvSendmailMapi::MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG,
                                 LPLHANDLE lplhSession) noexcept
{
    if (!Present())
        return MAPI_USER_ABORT;
    if (!lplhSession)
        return MAPI_E_FAILURE;
    try {
        // Counting up before the insert makes 1 the first handle, which keeps 0 free for calls
        // without a session.
        FSessions.insert(++FLastSession);
    } catch (...) {
        return MAPI_E_INSUFFICIENT_MEMORY;
    }
    *lplhSession = FLastSession;
    return SUCCESS_SUCCESS;
}

ULONG TCvSendmailMapi::MAPILogoff(LHANDLE lhSession, ULONG_PTR, FLAGS, ULONG) noexcept
{
    if (!Present())
        return MAPI_USER_ABORT;
    // Logging off twice, or with handle 0, finds nothing to erase and gives the error.
    return FSessions.erase(lhSession) > 0 ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
}

ULONG TCvSendmailMapi::MAPISendMail(LHANDLE lhSession, ULONG_PTR, lpMapiMessage lpMessage,
                                    FLAGS flFlags, ULONG) noexcept
{
    return SubmitMail(lhSession, lpMessage, flFlags).Result;
}

TCvMailSubmission TCvSendmailMapi::SubmitMail(LHANDLE lhSession, lpMapiMessage lpMessage,
                                              FLAGS flFlags,
                                              const TCvMessageAmendment& AAmend) noexcept
{
    using TCode = TCvMailSubmission;
    if (!Present())
        return TCode::Code(MAPI_USER_ABORT);
    if (!ValidSession(lhSession))
        return TCode::Code(MAPI_E_INVALID_SESSION);
    if (flFlags & MAPI_DIALOG)
        return TCode::Code(MAPI_E_NOT_SUPPORTED);
    if (!lpMessage)
        return TCode::Code(MAPI_E_FAILURE);
    try {
        try {
            return Submit(*lpMessage, AAmend);
        } catch (const ECvFileOpenError&) {
            return TCode::Code(MAPI_E_ATTACHMENT_OPEN_FAILURE);
        } catch (const ECvFileNoAnswer& E) {
            // A share that stopped answering would hold every following message as long.
            return {MAPI_E_ATTACHMENT_OPEN_FAILURE, E.Message(), true, false};
        } catch (const ECvMailProgramNotStarted& E) {
            // Missing since it was looked up, or no program at all: so for every message.
            return {MAPI_E_FAILURE, E.Message(), true, false};
        } catch (const ECvMailProgramError& E) {
            return {MAPI_E_FAILURE, E.Message(), false, false};
        }
    } catch (...) {
        return TCode::Code(MAPI_E_FAILURE);
    }
}

TCvMailSubmission TCvSendmailMapi::Submit(const MapiMessage& AMessage,
                                          const TCvMessageAmendment& AAmend)
{
    TCvMessage message;
    TCvEMailAddressList recipients;
    if (const ULONG result = CvReadMapiMessage(AMessage, message, recipients))
        return TCvMailSubmission::Code(result);
    if (AAmend) {
        // The amendment builds parts of the message (a body from its files): its reason is the
        // one the user needs.
        try {
            AAmend(message);
        } catch (const ECvFileOpenError&) {
            throw; // as for the records' files (SubmitMail)
        } catch (const ECvFileNoAnswer&) {
            throw;
        } catch (const ECvException& E) {
            return {MAPI_E_FAILURE, E.Message(), false, false};
        }
    }
    const QString sender =
        message.FromList().Count() > 0 ? message.FromList()[0].Address() : QString();
    const auto write = [&message](TCvIOHandler& AInput) {
        TProgramInputWriter(AInput).SendMsg(message);
    };
    return CvMailSubmissionOf(
        CvRunMailProgram(ProgramPath(), ProgramArguments(sender, recipients), write, FTimeLimitMs),
        FTimeLimitMs);
}
