// The program's main window in a process of its own, for tests that kill it: the real window,
// delivery routes and journal, with a scripted user-interface seam in place of message boxes.
//
//   corvelle-window-host [--start] [--answer-yes]
//
// --start clicks Start once the window shows and answers the question before the run;
// --answer-yes answers Yes to every question. When a
// run ends the window closes (so the program ends) and every question asked is printed, one per
// line, as "asked: <text>". SIGTERM closes the window as in the program.
#include "app/u_main.h"
#include "mailing/run/DeliveryWorker.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/CvBoundedFile.h"
#include "platform/ui/CvScriptedUserInterface.h"
#include "platform/ui/CvTerminationSignals.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    TCvScriptedUserInterface userInterface;
    if (arguments.contains(QStringLiteral("--answer-yes")))
        userInterface.YesNoAnswers.assign(8, true);
    // Start is pressed to send: the question before a run (and the resume question with
    // --answer-yes) is answered with its first button, Yes.
    if (arguments.contains(QStringLiteral("--answer-yes")) ||
        arguments.contains(QStringLiteral("--start")))
        userInterface.DefaultChoice = 0;
    TCvSendmailMapi mapi;
    int result = 0;
    userInterface.Guarded([&] {
        Tf_main window(userInterface, mapi);
        const TCvTerminationSignals terminationSignals([&] {
            userInterface.Terminate();
            window.close();
        });
        QObject::connect(&window.Run(), &TMailingRun::Ended, &window, &QWidget::close);
        window.show();
        if (arguments.contains(QStringLiteral("--start")))
            QMetaObject::invokeMethod(window.Button1, &QPushButton::click, Qt::QueuedConnection);
        result = QApplication::exec();
    });
    for (const TCvAsked& asked : userInterface.Asked())
        std::printf("asked: %s\n", asked.Text.toUtf8().constData());
    // A delivery thread stuck in the kernel (a share that stopped answering) must not hold the
    // end of the program, nor find its deliverer freed by the destructors still to run; nor may
    // a file's helper left behind there (the exit handlers of a leak check would wait for it):
    // the settings are written by now, so the program ends here without them.
    if (TDeliveryWorker::StuckThreads() > 0 || CvFileCallsUnderWay() > 0) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
