// Shows the main window with sample content under a display (Xvfb) and saves a picture of each
// of its four tabs, plus one of a larger window, into the folder given as the only argument.
// Everything it reads and writes besides the pictures lives in a temporary folder.
#include "app/u_main.h"
#include "mailing/settings/SettingsFile.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvIniFile.h"
#include "platform/ui/CvScriptedUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Must run before the window is constructed, which takes its content from these settings. The
// deliverer in main ignores the request it gets, so server and account only fill the fields.
void WriteSampleSettings(const QString& AFileName)
{
    TMainSettings Settings;
    Settings.Geometry = QRect(0, 0, 635, 355);
    Settings.Sender = QStringLiteral("newsletter@example.org");
    Settings.Subject = QStringLiteral("Spring meeting of the garden club");
    Settings.Body = {QStringLiteral("Dear members,"),
                     QString(),
                     QStringLiteral("our spring meeting takes place on Saturday at 10 o'clock in "
                                    "the community hall. Please bring your seed lists."),
                     QString(),
                     QStringLiteral("Kind regards"),
                     QStringLiteral("Jürgen")};
    Settings.Attachments = {QStringLiteral("/home/jurgen/Documents/agenda.pdf"),
                            QStringLiteral("/home/jurgen/Pictures/garden.jpg")};
    // Three recipients give the log two successes and one failure. The second one, bert, is the
    // address named in the error text that main's deliverer returns.
    Settings.Recipients = {QStringLiteral("anna@example.org"), QStringLiteral("bert@example.net"),
                           QStringLiteral("carla.müller@example.de")};
    Settings.SendIntervalSec = 1;
    Settings.UseMapi = false;
    Settings.UseSmtp = true;
    Settings.SmtpHost = QStringLiteral("mail.example.org");
    Settings.SmtpUser = QStringLiteral("newsletter");
    Settings.SmtpPass = QStringLiteral("sample");
    TCvIniFile File(AFileName);
    WriteMainSettings(File, Settings, true);
    File.UpdateFile();
}

// Takes one picture and reports it. The suffix .png selects the image format, and a path that
// cannot be written gives false.
bool Save(QWidget* AWidget, const QString& AFolder, const QString& AName)
{
    // Handles the pending layout and resize events first, so that the picture shows the tab or
    // size just set.
    QApplication::processEvents();
    const QString Path = QDir(AFolder).filePath(AName + QStringLiteral(".png"));
    const bool Saved = AWidget->grab().save(Path);
    std::printf("%s %s\n", Saved ? "wrote" : "FAILED", qPrintable(Path));
    return Saved;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir Home;
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(Name, Home.path().toLocal8Bit().constData(), 1);
    QApplication Application(argc, argv);
    const QString Folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(Folder);
    WriteSampleSettings(
        SpecialFolderPath(QCoreApplication::applicationFilePath(), QString(), false, true) +
        QStringLiteral("settings.ini"));

    TCvScriptedUserInterface UserInterface;
    Tf_main Window(UserInterface);
    std::atomic<int> Count = 0;
    TFunctionDeliverer Deliverer([&Count](const TDeliveryRequest&) {
        return ++Count != 2 ? TDeliveryOutcome::Delivered()
                            : TDeliveryOutcome::Failed(
                                  QStringLiteral("550 5.1.1 <bert@example.net>: Recipient address "
                                                 "rejected: User unknown"));
    });
    Window.SetDeliverer(&Deliverer);
    Window.show();
    Window.Button1->click(); // a short run fills the log
    while (Window.Sending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    bool Ok = true;
    const char* Names[] = {"tab1-email", "tab2-recipients", "tab3-send", "tab4-settings"};
    for (int I = 0; I < 4; ++I) {
        Window.PageControl1->setCurrentIndex(I);
        Ok = Save(&Window, Folder, QString::fromLatin1(Names[I])) && Ok;
    }
    Window.resize(900, 520);
    Window.PageControl1->setCurrentIndex(0);
    Ok = Save(&Window, Folder, QStringLiteral("resized-email")) && Ok;
    Window.PageControl1->setCurrentIndex(1);
    Ok = Save(&Window, Folder, QStringLiteral("resized-recipients")) && Ok;
    Window.resize(1, 1); // the smallest size the window takes
    const char* Smallest[] = {"smallest-email", "smallest-recipients", "smallest-send",
                              "smallest-settings"};
    for (int I = 0; I < 4; ++I) {
        Window.PageControl1->setCurrentIndex(I);
        Ok = Save(&Window, Folder, QString::fromLatin1(Smallest[I])) && Ok;
    }
    return Ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
