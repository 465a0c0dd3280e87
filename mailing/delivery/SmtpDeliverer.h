#pragma once
// Defines TSmtpDeliverer: the SMTP route of a run's deliveries, keeping one connection open from
// one delivery to the next where that saves the server a new connection, TLS handshake and login.
//
// A kept connection is used again only while the settings (route, server, account, TLS, the
// reuse settings themselves) are the same as when it was opened, fewer than
// MessagesPerConnection messages went over it, and the last delivery ended at most IdleLimit
// ago. Each further transaction begins with RSET (pipelined with MAIL FROM where the server
// allows it). A kept connection found closed, or answering 421, before the message data
// started is replaced once by a new one for the same recipient: nothing was sent, so nothing
// can be doubled. From the data on, the outcomes are those of a fresh connection.
// A delivery that failed on a refused command keeps the connection (the server was reset); a
// fatal failure, an abort or a broken connection ends it. Close() ends a kept connection with
// QUIT (its reply waited for 1 s at most). The message that is a connection's last by the
// settings (reuse off, or the limit reached) takes the QUIT along with its final "." where the
// server allows pipelining: the goodbye costs no round trip of its own.
//
// Thread: one deliverer is used on one thread at a time (the run's worker thread); Close() too.
// Errors: as DeliverViaSmtp (SmtpDelivery.h); Close() never throws.

#include "mailing/delivery/DeliveryOutcome.h"
#include "mailing/job/MailJob.h"
#include "mailing/job/RouteSettings.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class TSmtpConnection;

class TSmtpDeliverer {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds IdleLimit{60};

    // AClock (tests) tells the time for the idle limit; the steady clock when none is given.
    explicit TSmtpDeliverer(TClock AClock = {});
    ~TSmtpDeliverer();
    TSmtpDeliverer(const TSmtpDeliverer&) = delete;
    TSmtpDeliverer& operator=(const TSmtpDeliverer&) = delete;

    TDeliveryOutcome Deliver(const TSmtpSettings& ASettings, const TMailJob& AMail,
                             const QStringList& ABody);
    // QUIT and close the kept connection, if there is one.
    void Close() noexcept;
    // A connection is kept for the next delivery.
    bool Keeps() const { return FKept != nullptr; }

private:
    struct TAttempt;
    bool KeptFits(const TSmtpSettings& ASettings);
    TAttempt Attempt(const TSmtpSettings& ASettings, class TCvMessage& AMessage);
    void AfterDelivery(const TSmtpSettings& ASettings, const TDeliveryOutcome& AOutcome);
    void Drop() noexcept;

    TClock FClock;
    std::unique_ptr<TSmtpConnection> FKept;
    TSmtpSettings FKeptFor;
    int FMessages = 0; // transactions begun on the kept connection
    std::chrono::steady_clock::time_point FLastUse;
};
