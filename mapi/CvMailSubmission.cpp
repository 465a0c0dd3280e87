#include "mapi/CvMailSubmission.h"

#include "mapi/CvMailProgram.h"

#include <cstring>
#include <sysexits.h>

namespace {

// "<what>: <the program's words>", or only what when it wrote none.
QString WithWords(const QString& AWhat, const QString& AWords)
{
    return AWords.isEmpty() ? AWhat : AWhat + QStringLiteral(": ") + AWords;
}

QString SecondsText(int AMilliseconds)
{
    return AMilliseconds % 1000 == 0 ? QString::number(AMilliseconds / 1000)
                                     : QString::number(AMilliseconds / 1000.0, 'f', 1);
}

QString SignalText(int ASignal)
{
    const char* name = sigabbrev_np(ASignal);
    return name ? QStringLiteral("%1 (SIG%2)").arg(ASignal).arg(QLatin1String(name))
                : QString::number(ASignal);
}

TCvMailSubmission Failure(const QString& AReason, bool AEveryMessage = false)
{
    return {MAPI_E_FAILURE, AReason, AEveryMessage, false};
}

} // namespace

bool CvMailProgramStatusFailsEveryMessage(int AStatus)
{
    switch (AStatus) {
    case EX_TEMPFAIL:    // the way on is down for now: so it is for the next message
    case EX_UNAVAILABLE: // a service the program needs is not there
    case EX_CONFIG:      // the program is set up wrongly
    case EX_NOPERM:      // this account may not send
    case EX_SOFTWARE:    // the program itself is broken
        return true;
    default:
        return false;
    }
}

TCvMailSubmission CvMailSubmissionOf(const TCvMailProgramRun& ARun, int ATimeLimitMs)
{
    const QString& words = ARun.ErrorOutput;
    switch (ARun.End) {
    case TCvMailProgramRun::TEnd::Exited:
        if (ARun.Status == 0)
            return TCvMailSubmission::Code(SUCCESS_SUCCESS);
        return Failure(
            WithWords(QStringLiteral("mail program exit status %1").arg(ARun.Status), words),
            CvMailProgramStatusFailsEveryMessage(ARun.Status));
    case TCvMailProgramRun::TEnd::Signalled:
        return Failure(WithWords(
            QStringLiteral("mail program ended by signal %1").arg(SignalText(ARun.Status)), words));
    case TCvMailProgramRun::TEnd::TimeLimit:
        break;
    }
    const QString limit =
        QStringLiteral("mail program stopped at its time limit of %1 s, %2")
            .arg(SecondsText(ATimeLimitMs),
                 ARun.InputTaken ? QStringLiteral("after it had read the whole message")
                                 : QStringLiteral("before it had read the whole message"));
    TCvMailSubmission stopped = Failure(WithWords(limit, words));
    stopped.MayHaveBeenSent = ARun.InputTaken;
    return stopped;
}
