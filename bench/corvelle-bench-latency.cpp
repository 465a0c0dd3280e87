// How quickly the main window answers while a mailing run is stuck on a server that accepts the
// connection and never says a word.
//
// The window (offscreen unless a display is set) runs over three recipients by the SMTP route to
// such a server on 127.0.0.1. A timer due every 10 ms measures how late the event loop runs it,
// for 5 s of the stuck delivery; then Abort is clicked and the time until the run has ended is
// measured too. Prints
//   "samples N p50_ms A p99_ms B max_ms C abort_ms D"
// and exits 0 when the 99th percentile is under 50 ms and the abort took under 200 ms.
#include "app/u_main.h"
#include "platform/ui/CvQtUserInterface.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TickMs = 10;
constexpr int MeasuredMs = 5000;

// Listens on 127.0.0.1; the kernel completes the connections, nobody ever answers.
int SilentListener(quint16& VPort)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        std::exit(EXIT_FAILURE);
    }
    VPort = ntohs(address.sin_port);
    return listener;
}

double Percentile(std::vector<double> AValues, double AFraction)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[std::min(AValues.size() - 1, size_t(AFraction * double(AValues.size())))];
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir Home;
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(Name, Home.path().toLocal8Bit().constData(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication Application(argc, argv);
    quint16 Port = 0;
    const int Listener = SilentListener(Port);
    TCvQtUserInterface UserInterface;
    Tf_main Window(UserInterface);
    Window.RecipientList().Assign({"a@example.org", "b@example.org", "c@example.org"});
    Window.RadioButton2->setChecked(true);
    Window.Edit4->setText(QStringLiteral("127.0.0.1"));
    Window.Edit5->setText(QString::number(Port));
    Window.CheckBox1->setChecked(false);
    Window.show();

    std::vector<double> LatenessMs;
    QElapsedTimer Clock;
    qint64 Due = 0;
    QTimer Ticker;
    Ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        LatenessMs.push_back(std::max<qint64>(0, Now - Due) / 1e6);
        Due = Now + qint64(TickMs) * 1000000;
    });
    QElapsedTimer AbortClock;
    qint64 AbortMs = -1;
    QObject::connect(&Window.Run(), &TMailingRun::Ended, [&] {
        AbortMs = AbortClock.elapsed();
        QApplication::quit();
    });
    QTimer::singleShot(MeasuredMs, [&] {
        Ticker.stop();
        AbortClock.start();
        Window.Button1->click(); // Abort
    });
    Window.Button1->click();
    Clock.start();
    Due = qint64(TickMs) * 1000000;
    Ticker.start(TickMs);
    QApplication::exec();
    ::close(Listener);

    if (LatenessMs.empty())
        return EXIT_FAILURE;
    const double P99 = Percentile(LatenessMs, 0.99);
    std::printf("samples %zu p50_ms %.2f p99_ms %.2f max_ms %.2f abort_ms %lld\n",
                LatenessMs.size(), Percentile(LatenessMs, 0.5), P99,
                *std::max_element(LatenessMs.begin(), LatenessMs.end()),
                static_cast<long long>(AbortMs));
    return P99 < 50 && AbortMs >= 0 && AbortMs < 200 ? EXIT_SUCCESS : EXIT_FAILURE;
}
