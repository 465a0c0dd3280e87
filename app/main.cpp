// Corvelle: sends one composed e-mail to every entry of a recipient list.
#include "app/u_main.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/ui/CvQtUserInterface.h"
#include "platform/ui/CvTerminationSignals.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvelle"));
    // Desktops match the window to its entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(CORVELLE_APP_ID));
    QIcon Icon;
    for (int Size : {16, 24, 32, 48, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/corvelle-%1.png").arg(Size), QSize(Size, Size));
    QApplication::setWindowIcon(Icon);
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
