// Times the main window with a list of 100,000 recipients: loading the list file (10% duplicates
// in other letter case, 1% empty lines), showing it, switching the list to sorted order, saving the
// list, writing the settings at close and reading them at the next start. Each step should take
// well under a second. Runs offscreen; everything it writes lives in a temporary folder. With
// --table the list is a CSV table of the same lines with 6 columns (a name with a comma, a value
// with a line break, non-ASCII text), each entry with its fields, saved as CSV; the peak memory of
// the process is printed after the import and at the end.
#include "app/u_main.h"
#include "platform/ui/CvScriptedUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The same lines as a table; an empty line is a row without an address.
QByteArray TableFile()
{
    QByteArray Result = "Name,Email,Company,City,Certificate,Note\r\n";
    int Row = 0;
    for (const QByteArray& Line : ListFile().split('\n')) {
        const QByteArray Address = Line.trimmed();
        if (Line.isEmpty())
            continue;
        const QByteArray Number = QByteArray::number(Row++);
        Result += "\"Doe, Jo " + Number + "\"," + Address + ",Acme " + Number +
                  ",Z\xC3\xBCrich,/srv/certificates/" + Number +
                  ".pdf,\"first line\r\nsecond\"\r\n";
    }
    return Result;
}

long PeakMemoryKiB()
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : Status.readAll().split('\n')) {
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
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
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication Application(argc, argv);
    const bool Table = argc > 1 && std::strcmp(argv[1], "--table") == 0;
    const QString ListPath =
        Home.filePath(Table ? QStringLiteral("recipients.csv") : QStringLiteral("recipients.elst"));
    {
        QFile File(ListPath);
        if (!File.open(QIODevice::WriteOnly) || File.write(Table ? TableFile() : ListFile()) < 0)
            return EXIT_FAILURE;
    }
    std::printf("peak memory before loading: %ld KiB\n", PeakMemoryKiB());

    TCvScriptedUserInterface UserInterface;
    auto Window = std::make_unique<Tf_main>(UserInterface);
    Window->show();
    bool Ok = true;
    UserInterface.FileAnswers = {ListPath};
    Ok &= Time(Table ? "Load from file (table, 6 columns)" : "Load from file (100,000 lines)",
               [&] { Window->Loadfromfile1->trigger(); });
    std::printf("  %d entries listed with %d columns; peak memory %ld KiB\n",
                Window->RecipientList().Count(), int(Window->RecipientList().Columns().size()),
                PeakMemoryKiB());
    Ok &= Time("Show the Recipients tab (paints the list)", [&] {
        Window->PageControl1->setCurrentWidget(Window->TabSheet2);
        QCoreApplication::processEvents();
        Window->TabSheet2->grab(); // painted as on the screen
    });
    Ok &= Time("Type an entry's full text (search)",
               [&] { Window->Edit3->setText(QStringLiteral("RECIPIENT4711@example.org")); });
    Window->Edit3->setText(QStringLiteral("new@example.org"));
    Ok &= Time("First Add (sorts the list)", [&] { Window->Button3->click(); });
    Ok &= Time("Second Add (binary insert)", [&] {
        Window->Edit3->setText(QStringLiteral("another@example.org"));
        Window->Button3->click();
    });
    UserInterface.FileAnswers = {ListPath};
    Ok &= Time("Import the same file again (all duplicates)", [&] { Window->Import1->trigger(); });
    UserInterface.FileAnswers = {
        Home.filePath(Table ? QStringLiteral("saved.csv") : QStringLiteral("saved.elst"))};
    Ok &= Time("Save to File", [&] { Window->SavetoFile1->trigger(); });
    Ok &= Time("Close (writes the settings)", [&] { Window.reset(); });
    Ok &= Time("Start (reads the settings)",
               [&] { Window = std::make_unique<Tf_main>(UserInterface); });
    std::printf("  %d entries after restart, %d columns\n", Window->RecipientList().Count(),
                int(Window->RecipientList().Columns().size()));
    Ok &= Time("Close again", [&] { Window.reset(); });
    std::printf("peak memory: %ld KiB\n", PeakMemoryKiB());
    return Ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
