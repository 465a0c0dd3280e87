// Times the main window with a list of 100,000 recipients: loading the list file (10% duplicates
// in other letter case, 1% empty lines), switching the list to sorted order, saving the list,
// writing the settings at close and reading them at the next start. Each step should take well
// under a second. Runs offscreen; everything it writes lives in a temporary folder.
#include "app/u_main.h"
#include "platform/ui/CvScriptedUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int LineCount = 100000;
constexpr qint64 GoalMs = 1000;

// Builds the list in memory from 89,000 addresses of their own, 10,000 upper-case repeats and
// 1,000 empty lines, which add up to LineCount.
QByteArray ListFile()
{
    std::vector<QByteArray> Lines;
    const int Empty = LineCount / 100;
    const int Duplicates = LineCount / 10;
    const int Unique = LineCount - Empty - Duplicates;
    for (int I = 0; I < Unique; ++I)
        Lines.push_back("recipient" + QByteArray::number(I) + "@example.org");
    // Multiples of 7 pick the addresses to repeat. The highest index is 9,999 * 7 = 69,993, below
    // 89,000, so the modulo never wraps and no address is repeated twice.
    for (int I = 0; I < Duplicates; ++I)
        Lines.push_back(Lines[static_cast<std::size_t>(I * 7) % Unique].toUpper());
    Lines.resize(Lines.size() + Empty);
    // The fixed seed gives the same order in each run of one build, so timings stay comparable.
    // After the shuffle either spelling of a repeated address may come first.
    std::mt19937 Random(42);
    std::shuffle(Lines.begin(), Lines.end(), Random);
    QByteArray Result;
    for (const QByteArray& Line : Lines)
        Result += Line + "\r\n";
    return Result;
}

// The goal is exclusive: 999 ms passes, 1000 ms prints SLOW.
bool Report(const char* AStep, qint64 AMs)
{
    const bool Ok = AMs < GoalMs;
    std::printf("%-44s %6lld ms  %s\n", AStep, static_cast<long long>(AMs), Ok ? "ok" : "SLOW");
    return Ok;
}

template <typename F> bool Time(const char* AStep, F&& AAction)
{
    QElapsedTimer Timer;
    Timer.start();
    AAction();
    return Report(AStep, Timer.elapsed());
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir Home;
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(Name, Home.path().toLocal8Bit().constData(), 1);
    // Qt picks its platform when QApplication is constructed, so the variable must be set before
    // that. A value already set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication Application(argc, argv);
    const QString ListPath = Home.filePath(QStringLiteral("recipients.elst"));
    {
        // The inner block closes the file, which flushes it, before the window loads it.
        QFile File(ListPath);
        if (!File.open(QIODevice::WriteOnly) || File.write(ListFile()) < 0)
            return EXIT_FAILURE;
    }

    TCvScriptedUserInterface UserInterface;
    auto Window = std::make_unique<Tf_main>(UserInterface);
    Window->show();
    // The &= evaluates its right side even when Ok is already false, so a slow step fails the exit
    // status but later steps still run and report.
    bool Ok = true;
    UserInterface.FileAnswers = {ListPath};
    Ok &= Time("Load from file (100,000 lines)", [&] { Window->Loadfromfile1->trigger(); });
    std::printf("  %d entries listed\n", Window->RecipientList().Count());
    // Entry 4711 is 673 * 7, so the file also holds it in upper case. This text, with its domain
    // in lower case, equals neither spelling exactly.
    Ok &= Time("Type an entry's full text (search)",
               [&] { Window->Edit3->setText(QStringLiteral("RECIPIENT4711@example.org")); });
    // Set outside the timer, so the first Add measures the click alone; the second Add below
    // includes the text change.
    Window->Edit3->setText(QStringLiteral("new@example.org"));
    Ok &= Time("First Add (sorts the list)", [&] { Window->Button3->click(); });
    Ok &= Time("Second Add (binary insert)", [&] {
        Window->Edit3->setText(QStringLiteral("another@example.org"));
        Window->Button3->click();
    });
    UserInterface.FileAnswers = {ListPath};
    Ok &= Time("Import the same file again (all duplicates)", [&] { Window->Import1->trigger(); });
    UserInterface.FileAnswers = {Home.filePath(QStringLiteral("saved.elst"))};
    Ok &= Time("Save to File", [&] { Window->SavetoFile1->trigger(); });
    Ok &= Time("Close (writes the settings)", [&] { Window.reset(); });
    Ok &= Time("Start (reads the settings)",
               [&] { Window = std::make_unique<Tf_main>(UserInterface); });
    // Printed for comparison with the first count, not checked. The two addresses added above are
    // not in the file.
    std::printf("  %d entries after restart\n", Window->RecipientList().Count());
    Ok &= Time("Close again", [&] { Window.reset(); });
    return Ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
