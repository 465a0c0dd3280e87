// Corvelle: sends one composed e-mail to every entry of a recipient list.
#include "app/u_main.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/ui/CvQtUserInterface.h"
#include "platform/ui/CvTerminationSignals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvelle"));
    TCvQtUserInterface UserInterface;
    TCvSendmailMapi Mapi;
    int Result = 0;
    UserInterface.Guarded([&] {
        // Destroying the window writes the settings, after the event loop has ended.
        Tf_main f_main(UserInterface, Mapi);
        const TCvTerminationSignals Signals([&f_main] { f_main.close(); });
        f_main.show();
        Result = QApplication::exec();
    });
    return Result;
}
