#include "mailing/session/TestSend.h"

#include "mailing/job/DeliveryAddresses.h"
#include "mailing/run/DeliveryWorker.h"
#include "mailing/text/DateTimeText.h"

#include <QDateTime>

TTestSend::TTestSend(TDeliverer& ADeliverer, QObject* AParent)
    : QObject(AParent), FDeliverer(ADeliverer)
{
}

TTestSend::~TTestSend() = default;

QString TTestSend::Problem(const TMailingSession& ASession)
{
    if (ASession.Recipients().Count() == 0)
        return QStringLiteral("No recipients listed.");
    return ASession.ComposeProblem();
}

QString TTestSend::AddressProblem(const QString& AAddress)
{
    // Read as strictly as the sender: one address, which nothing can turn into two.
    if (!ParseSender(AAddress.trimmed()))
        return QStringLiteral("The test address is not a valid e-mail address.");
    return {};
}

TDeliveryRequest TTestSend::Request(const TMailingSession& ASession, int AIndex,
                                    const QString& AAddress, TRecipientMessage& VMessage)
{
    VMessage = CvRecipientMessage(ASession, AIndex);
    TDeliveryRequest request{VMessage.Message.Mail, VMessage.Message.Body, ASession.Route(),
                             VMessage.Message.PersonalAttachments};
    request.Mail.SetValue(QStringLiteral("to"), AAddress.trimmed());
    return request;
}

void TTestSend::Start(const TMailingSession& ASession, int AIndex, const QString& AAddress)
{
    if (FActive)
        return;
    TRecipientMessage message;
    TDeliveryRequest request = Request(ASession, AIndex, AAddress, message);
    FEntry = message.Entry;
    FAddress = AAddress.trimmed();
    FActive = true;
    if (!message.Problem.isEmpty()) {
        Finish(TDeliveryOutcome::Failed(message.Problem));
        return;
    }
    if (!FWorker) {
        FWorker = std::make_unique<TDeliveryWorker>(FDeliverer);
        connect(FWorker.get(), &TDeliveryWorker::Finished, this,
                [this](quint64 ASerial, const TDeliveryOutcome& AOutcome) {
                    if (ASerial == FSerial)
                        Finish(AOutcome);
                });
        connect(FWorker.get(), &TDeliveryWorker::Raised, this,
                [this](quint64 ASerial, const QString& AError) {
                    if (ASerial == FSerial)
                        Finish(TDeliveryOutcome::Failed(AError));
                });
    }
    try {
        FSerial = FWorker->Start(std::move(request));
    } catch (...) {
        FActive = false;
        throw;
    }
}

void TTestSend::Cancel() noexcept
{
    if (FWorker)
        FWorker->Cancel();
}

void TTestSend::Finish(const TDeliveryOutcome& AOutcome)
{
    FActive = false;
    emit Ended(LogTimeStamp(QDateTime::currentDateTime()) + QStringLiteral("> ") +
                   CvTestSendLine(FEntry, FAddress, AOutcome),
               AOutcome.IsDelivered());
}

QString CvTestSendLine(const QString& AEntry, const QString& AAddress,
                       const TDeliveryOutcome& AOutcome)
{
    const QString start = QStringLiteral("Test message for ") + AEntry;
    const QString reason = AOutcome.Reason.isEmpty() ? QString() : u' ' + AOutcome.Reason;
    switch (AOutcome.Kind) {
    case TOutcomeKind::Delivered:
        return start + QStringLiteral(" sent to ") + AAddress + u'.';
    case TOutcomeKind::Unknown:
        return start + QStringLiteral(" to ") + AAddress +
               QStringLiteral(" may have been delivered.") + reason;
    case TOutcomeKind::Aborted:
        return start + QStringLiteral(" to ") + AAddress + QStringLiteral(" aborted.");
    case TOutcomeKind::Failed:
    case TOutcomeKind::Skipped:
    case TOutcomeKind::Deferred: // a test message is not tried again later
        break;
    }
    return start + QStringLiteral(" to ") + AAddress + QStringLiteral(" failed.") + reason;
}
