#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the user-interface thread, so that a log-out
// or kill closes the program the ordinary way (its settings are written). The signal handler
// only writes one byte to a socket pair; the event loop reads it and runs the callback.
// One instance at a time; the previous signal handlers are restored on destruction.

#include <QSocketNotifier>
#include <functional>
#include <memory>

class TCvTerminationSignals {
public:
    // Throws ECvException when the socket pair or the handlers cannot be set up.
    explicit TCvTerminationSignals(std::function<void()> AOnSignal);
    ~TCvTerminationSignals();
    TCvTerminationSignals(const TCvTerminationSignals&) = delete;
    TCvTerminationSignals& operator=(const TCvTerminationSignals&) = delete;

private:
    void Drain();

    std::function<void()> FOnSignal;
    int FReadFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
};
