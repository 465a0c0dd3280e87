#pragma once
// The test send: the message of one recipient of the list, personalised as a run would send it,
// delivered once to an address the user gives (the sender's by default) over the session's
// route, for a look at it before the mailing. The envelope recipient and the To field are the
// test address; subject, body and attachments are the recipient's own, unchanged. It is no run:
// nothing is journaled, no run counts it, and Retry Failed and Send to the Rest never see it.
//
// The delivery runs on a worker thread of the test send's own (TDeliveryWorker), never on a
// run's, so the caller's thread never waits for a server. The deliverer must not be in use
// elsewhere while a test send is under way (the window starts no run meanwhile).
//
// The address is the user's text (untrusted): it must be exactly one valid address, read as
// strictly as the sender (DeliveryAddresses.h), so nothing of it can become another recipient
// or command. The route's secrets pass to the deliverer in memory only; no log line holds one.
// Thread: every call and signal on the thread that made the object (the main thread).

#include "mailing/delivery/Deliverer.h"
#include "mailing/session/MailingSession.h"
#include "mailing/session/RecipientMessage.h"

#include <QObject>
#include <QString>

#include <memory>

class TDeliveryWorker;

class TTestSend : public QObject {
    Q_OBJECT

public:
    // ADeliverer must outlive the object (and a worker thread it may leave behind,
    // DeliveryWorker.h).
    explicit TTestSend(TDeliverer& ADeliverer, QObject* AParent = nullptr);
    ~TTestSend() override;

    // What stops a test send now, before anything is sent: no recipients ("No recipients
    // listed."), or what would fail every message (TMailingSession::ComposeProblem); empty when
    // nothing does.
    static QString Problem(const TMailingSession& ASession);
    // "The test address is not a valid e-mail address." when AAddress is not exactly one valid
    // address (a display name allowed), else empty.
    static QString AddressProblem(const QString& AAddress);
    // The delivery of the entry at AIndex of ASession's list to AAddress, and that entry's
    // message (whose Problem, when not empty, means it must not be sent). Throws EListError for
    // a position that does not exist.
    static TDeliveryRequest Request(const TMailingSession& ASession, int AIndex,
                                    const QString& AAddress, TRecipientMessage& VMessage);

    bool Active() const { return FActive; }
    // Starts the test send of the entry at AIndex to AAddress (which the problems accepted; nothing
    // starts while one is under way). A message that must not go out ends at once without a
    // delivery. Ended follows once for every start. Throws EListError for a position that does
    // not exist, ECvException when the worker thread cannot be made.
    void Start(const TMailingSession& ASession, int AIndex, const QString& AAddress);
    // Ends the delivery under way within moments (Ended follows with "aborted").
    void Cancel() noexcept;

signals:
    // The log line (CvTestSendLine) and whether the message was accepted.
    void Ended(const QString& ALine, bool ADelivered);

private:
    void Finish(const TDeliveryOutcome& AOutcome);

    TDeliverer& FDeliverer;
    std::unique_ptr<TDeliveryWorker> FWorker;
    bool FActive = false;
    quint64 FSerial = 0;
    QString FEntry;
    QString FAddress;
};

// The log line of a test send, after the time stamp ("<time>> "):
// "Test message for <entry> sent to <address>.", "Test message for <entry> to <address> failed.
// <reason>", "... may have been delivered. <reason>" or "... aborted.".
QString CvTestSendLine(const QString& AEntry, const QString& AAddress,
                       const TDeliveryOutcome& AOutcome);
