// Corvelle: sends one composed e-mail to every entry of a recipient list.
#include "app/SingleInstance.h"
#include "app/u_main.h"
#include "mailing/run/DeliveryWorker.h"
#include "mailing/settings/SettingsFile.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/CvBoundedFile.h"
#include "platform/ui/CvQtUserInterface.h"
#include "platform/ui/CvTerminationSignals.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether Qt has a display to open: an X or Wayland one named in the environment, or a platform
// chosen outright (QT_QPA_PLATFORM, -platform), which is Qt's to judge. Without any, Qt's plugin
// loader would abort with a text about plugins that says nothing about the display.
bool DisplayNamed(int argc, char* argv[])
{
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(Name))
            return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!DisplayNamed(argc, argv)) {
        std::fputs("corvelle: no display found. Start it from a desktop session, or set DISPLAY.\n",
                   stderr);
        return 1;
    }
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvelle"));
    // Desktops match the window to its entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(CORVELLE_APP_ID));
    QIcon Icon;
    for (int Size : {16, 24, 32, 48, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/corvelle-%1.png").arg(Size), QSize(Size, Size));
    QApplication::setWindowIcon(Icon);
    // Before the window reads the settings: one window per settings file.
    TSingleInstance Instance(CvSettingsFilePath(QCoreApplication::applicationFilePath()));
    if (const TSingleInstance::TClaim Claim = Instance.Claim();
        Claim != TSingleInstance::TClaim::Owner) {
        if (Claim == TSingleInstance::TClaim::Raised)
            return 0;
        std::fputs("Corvelle is already running.\n", stderr);
        return 1;
    }
    TCvQtUserInterface UserInterface;
    TCvSendmailMapi Mapi;
    int Result = 0;
    UserInterface.Guarded([&] {
        // Destroying the window writes the settings, after the event loop has ended.
        Tf_main f_main(UserInterface, Mapi);
        Instance.RaiseOnRequest(&f_main);
        // A signal ends the program without asking: nobody may be there to answer.
        const TCvTerminationSignals Signals([&] {
            UserInterface.Terminate();
            f_main.close();
        });
        f_main.show();
        Result = QApplication::exec();
    });
    // A delivery thread stuck in the kernel (a share that stopped answering) must not hold the
    // end of the program, nor find its deliverer freed by the destructors still to run; nor may
    // a file's helper left behind there (the exit handlers of a leak check would wait for it):
    // the settings are written by now, so the program ends here without them.
    if (TDeliveryWorker::StuckThreads() > 0 || CvFileCallsUnderWay() > 0) {
        std::fflush(nullptr);
        std::_Exit(Result);
    }
    return Result;
}
