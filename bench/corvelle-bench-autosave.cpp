// How quickly the main window answers while its settings are saved as the user types.
//
// The real window (offscreen unless a display is set) holds 100,000 recipients, loaded from a
// list file as a user would; with --fields from a CSV table of 6 columns instead, each entry with
// its fields. Keys are typed into the subject field at 10 a second for 20 s
// (--seconds N), each a key press and release posted to the field; the window's autosave writes
// the settings file at most 2 s after a change. A timer due every 5 ms measures how late the
// event loop runs it (every tick due counts, also those a stall swallowed). With --sync the
// same saves are also written on the main thread (WriteMainSettings and UpdateFile) into a file
// of their own, for comparison. Prints
//   "mode M samples N p50_ms A p99_ms B max_ms C saves S"
// and exits 0 when the 99th percentile is under 50 ms and the window's file holds the last
// subject typed (and, with --fields, every recipient's fields).
#include "app/u_main.h"
#include "mailing/settings/SettingsAutosave.h"
#include "platform/CvIniFile.h"
#include "platform/ui/CvScriptedUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int RecipientCount = 100000;
constexpr int ProbeMs = 5;
constexpr int KeyIntervalMs = 100;
constexpr double GoalP99Ms = 50;

bool WriteListFile(const QString& APath, bool AFields)
{
    QByteArray Text = AFields ? "Name,Email,Company,City,Certificate,Note\r\n" : "";
    for (int I = 0; I < RecipientCount; ++I) {
        const QByteArray Number = QByteArray::number(I);
        if (AFields)
            Text += "\"Doe, Jo " + Number + "\",recipient" + Number + "@example.org,Acme " +
                    Number + ",Z\xC3\xBCrich,/srv/certificates/" + Number +
                    ".pdf,\"first line\r\nsecond line\"\r\n";
        else
            Text += "recipient" + Number + "@example.org\n";
    }
    QFile File(APath);
    return File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size();
}

double Percentile(std::vector<double> AValues, double AFraction)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[std::min(AValues.size() - 1, size_t(AFraction * double(AValues.size())))];
}

// What the window's session holds, as the settings file keeps it.
TMainSettings SettingsOf(Tf_main& AWindow)
{
    TMainSettings Settings;
    Settings.Geometry = QRect(AWindow.pos(), AWindow.size());
    AWindow.Session().WriteTo(Settings);
    return Settings;
}

void PostKey(QWidget* AWidget, QChar AKey)
{
    const int Code = Qt::Key_A + (AKey.unicode() - u'a');
    QCoreApplication::postEvent(AWidget,
                                new QKeyEvent(QEvent::KeyPress, Code, Qt::NoModifier, AKey));
    QCoreApplication::postEvent(AWidget,
                                new QKeyEvent(QEvent::KeyRelease, Code, Qt::NoModifier, AKey));
}

} // namespace

int main(int argc, char* argv[])
{
    bool Sync = false;
    bool Fields = false;
    int Seconds = 20;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--sync") == 0)
            Sync = true;
        else if (std::strcmp(argv[I], "--fields") == 0)
            Fields = true;
        else if (std::strcmp(argv[I], "--seconds") == 0 && I + 1 < argc)
            Seconds = std::max(1, std::atoi(argv[++I]));
    }
    QTemporaryDir Home;
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(Name, Home.path().toLocal8Bit().constData(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication Application(argc, argv);
    const QString ListPath = Home.filePath(Fields ? QStringLiteral("recipients.csv")
                                                  : QStringLiteral("recipients.elst"));
    if (!WriteListFile(ListPath, Fields))
        return EXIT_FAILURE;

    TCvScriptedUserInterface UserInterface;
    auto Window = std::make_unique<Tf_main>(UserInterface);
    Window->show();
    UserInterface.FileAnswers = {ListPath};
    Window->Loadfromfile1->trigger();
    const QString SettingsPath = Window->settingFile;
    std::printf("%d recipients listed with %d columns, settings file %s\n",
                Window->RecipientList().Count(), int(Window->RecipientList().Columns().size()),
                qPrintable(SettingsPath));

    // Saves of the window's own file, seen by its time of change; --sync: those on the main thread.
    int Saves = 0;
    QDateTime LastWrite = QFileInfo(Window->settingFile).lastModified();
    QTimer WriteWatch;
    QObject::connect(&WriteWatch, &QTimer::timeout, [&] {
        const QDateTime Written = QFileInfo(Window->settingFile).lastModified();
        if (Written != LastWrite && !Sync)
            ++Saves;
        LastWrite = Written;
    });
    QTimer SyncSave;
    SyncSave.setSingleShot(true);
    SyncSave.setInterval(TSettingsAutosave::DefaultDelayMs);
    const QString SyncFile = Home.filePath(QStringLiteral("sync-settings.ini"));
    QObject::connect(&SyncSave, &QTimer::timeout, [&] {
        TCvIniFile File(SyncFile);
        WriteMainSettings(File, SettingsOf(*Window), !Window->isMaximized());
        File.UpdateFile();
        ++Saves;
    });
    QObject::connect(Window->Edit2, &QLineEdit::textChanged, [&] {
        if (Sync && !SyncSave.isActive())
            SyncSave.start();
    });

    Window->Edit2->setFocus();
    int Typed = 0;
    QTimer Typing;
    QObject::connect(&Typing, &QTimer::timeout,
                     [&] { PostKey(Window->Edit2, QChar(u'a' + Typed++ % 26)); });

    std::vector<double> Late;
    QElapsedTimer Clock;
    double Last = 0;
    QTimer Probe;
    Probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Probe, &QTimer::timeout, [&] {
        // Every tick due since the last one counts, each as late as it was served: a stall of
        // 100 ms is 20 late ticks, as a key pressed anywhere in it waits that long.
        const double Now = double(Clock.nsecsElapsed()) / 1e6;
        for (double Due = Last + ProbeMs; Due <= Now; Due += ProbeMs)
            Late.push_back(Now - Due);
        Last = Now;
    });
    QTimer::singleShot(Seconds * 1000, &Application, &QCoreApplication::quit);
    Clock.start();
    Typing.start(KeyIntervalMs);
    Probe.start(ProbeMs);
    WriteWatch.start(50);
    QCoreApplication::exec();
    Probe.stop();
    Typing.stop();
    const QString Subject = Window->Edit2->text();
    Window.reset(); // closing writes the settings
    const bool Typed_ = Subject.size() >= Typed - 1 &&
                        TCvIniFile(SettingsPath).ReadString("eMail", "subject", "") == Subject;
    const bool FieldsSaved =
        !Fields ||
        TCvIniFile(SettingsPath).ReadInteger("eMail", "recipientFieldsCount", 0) == RecipientCount;
    const double P99 = Percentile(Late, 0.99);
    std::printf("mode %s%s samples %zu p50_ms %.2f p99_ms %.2f max_ms %.2f saves %d keys %d%s%s\n",
                Sync ? "main-thread" : "autosave", Fields ? " fields" : "", Late.size(),
                Percentile(Late, 0.5), P99, *std::max_element(Late.begin(), Late.end()), Saves,
                Typed, Typed_ ? "" : " (keys lost or not saved)",
                FieldsSaved ? "" : " (fields not saved)");
    return P99 < GoalP99Ms && Typed_ && FieldsSaved ? EXIT_SUCCESS : EXIT_FAILURE;
}
