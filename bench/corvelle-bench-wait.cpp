// Processor time of the main window while a mailing run waits between two sends.
//
// Starts a run over two recipients with the delay "1 min" and a delivery that only counts, as
// the Start button does, on the program's own event loop (the real user-interface seam). One
// second after the first delivery it reads the process's CPU time (getrusage), ten seconds later
// it reads it again and presses Abort. Prints
//   "waited_ms W cpu_ms C core_percent P deliveries D"
// and exits 0 when the run ended after exactly one delivery. The waiting run must stay near 0%
// of a core. Everything it writes (the settings at close) goes to a temporary folder.
#include "app/u_main.h"
#include "platform/ui/CvQtUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

constexpr int SettleMs = 1000;
constexpr int MeasuredMs = 10000;

double CpuMs()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return (Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1e3 +
           (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e3;
}

struct TMeasurement {
    double CpuBefore = 0;
    double CpuAfter = 0;
    QElapsedTimer Clock;
    qint64 WaitedMs = 0;
    int Deliveries = 0;
};

void AddRecipient(Tf_main& AWindow, const QString& AAddress)
{
    AWindow.Edit3->setText(AAddress);
    AWindow.Button3->click();
}

// After the first delivery: measure over the wait, then abort the run as the user would.
void ScheduleMeasurement(Tf_main& AWindow, TMeasurement& AMeasurement)
{
    QTimer::singleShot(SettleMs, &AWindow, [&AMeasurement] {
        AMeasurement.CpuBefore = CpuMs();
        AMeasurement.Clock.start();
    });
    QTimer::singleShot(SettleMs + MeasuredMs, &AWindow, [&AWindow, &AMeasurement] {
        AMeasurement.CpuAfter = CpuMs();
        AMeasurement.WaitedMs = AMeasurement.Clock.elapsed();
        AWindow.Button1->click();
    });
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
    TCvQtUserInterface UserInterface;
    Tf_main Window(UserInterface);
    TMeasurement Measurement;
    // Deliveries run on the run's worker thread; the measurement is scheduled on the window's.
    TFunctionDeliverer Deliverer([&](const TDeliveryRequest&) {
        QMetaObject::invokeMethod(&Window, [&] {
            if (++Measurement.Deliveries == 1)
                ScheduleMeasurement(Window, Measurement);
        });
        return TDeliveryOutcome::Delivered();
    });
    Window.SetDeliverer(&Deliverer);
    AddRecipient(Window, QStringLiteral("first@example.org"));
    AddRecipient(Window, QStringLiteral("second@example.org"));
    if (auto* OneMinute = Window.findChild<QAction*>(QStringLiteral("N1min1")))
        OneMinute->trigger();
    Window.show();
    QObject::connect(&Window.Run(), &TMailingRun::Ended, &Application, &QApplication::quit);
    Window.Button1->click();
    QApplication::exec();
    const double CpuMsUsed = Measurement.CpuAfter - Measurement.CpuBefore;
    const double Percent =
        Measurement.WaitedMs > 0 ? 100.0 * CpuMsUsed / double(Measurement.WaitedMs) : -1.0;
    std::printf("waited_ms %lld cpu_ms %.1f core_percent %.3f deliveries %d\n",
                static_cast<long long>(Measurement.WaitedMs), CpuMsUsed, Percent,
                Measurement.Deliveries);
    return Measurement.Deliveries == 1 && Measurement.WaitedMs > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
