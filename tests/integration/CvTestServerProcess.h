#pragma once
// Test servers for the integration tests: a helper program (one of the Python scripts here)
// run for the length of one test, and the test certificate authority made once per program.

#include "tests/support/CvQtPrinters.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <sys/types.h>

// Starts AArguments (program first) with its standard output on a pipe and reads the port the
// program prints as its first line. The destructor ends the program (SIGTERM) and waits for it.
class TCvTestServerProcess {
public:
    explicit TCvTestServerProcess(const QStringList& AArguments);
    ~TCvTestServerProcess();
    TCvTestServerProcess(const TCvTestServerProcess&) = delete;
    TCvTestServerProcess& operator=(const TCvTestServerProcess&) = delete;

    // 0 when the program did not report a port (the test has failed then).
    quint16 Port() const { return FPort; }
    // Ends the program now; safe to call more than once.
    void Stop();

private:
    pid_t FPid = -1;
    int FOutput = -1;
    quint16 FPort = 0;
};

// A path in the integration test folder (scripts).
QString CvIntegrationFile(const QString& AName);
// The test PKI (see make_test_pki.sh), made on first use under a temporary folder; SSL_CERT_FILE
// is pointed at its authority so the TLS handler trusts it.
QString CvTestPkiFile(const QString& AName);
// Every line of a text file.
QStringList CvReadLines(const QString& APath);
QByteArray CvReadFile(const QString& APath);

struct TCvCommandResult {
    int ExitStatus = -1; // -1: it did not run or did not exit normally
    QString Output;      // standard output and standard error, as UTF-8
};

// Runs ACommand with /bin/sh (arguments quoted by the caller) and collects what it prints.
TCvCommandResult CvRunCommand(const QByteArray& ACommand);
