// Mail merge on large lists.
//
// ReadTable reads a CSV file of 100,000 rows with 6 columns (address, name, company, city,
// amount, certificate path; some values quoted, holding the delimiter, doubled quotes or
// non-ASCII letters) as CvReadDelimitedTable does on import, in UTF-8, UTF-8 with a mark,
// UTF-16 LE with a mark and windows-1252, and reports the time per read and the process's peak
// resident memory while reading (VmHWM, reset through /proc/self/clear_refs once the file is
// made; of the first read), the file's own bytes and the program included. Goals: under 1 s and
// under 100 MB. Run one encoding alone (--benchmark_filter=ReadTable/encoding:2/) for its peak:
// memory the allocator keeps from one run makes the next one's peak look larger.
//
// MergeMessage fills a typical message for one recipient, as a run does before each delivery:
// a subject with a name, a body of about 2 KB with five placeholders and a section, and a
// personal attachment path. Goal: under 0.2 ms per message. CopyMerge copies the merge (the
// run, the preview and a test send each hold one), parsed templates included.

#include "mailing/job/MailMerge.h"
#include "mailing/text/DelimitedTable.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <malloc.h>

namespace {

constexpr int TableRows = 100000;
constexpr double PeakLimitMB = 100.0;

// The peak resident memory from now on (Linux: "5" resets VmHWM to the current size).
void ResetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

double PeakResidentMB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0; // kB
    return 0;
}

enum TEncoding { Utf8, Utf8WithMark, Utf16WithMark, Windows1252 };

QByteArray Utf8TableFile()
{
    QByteArray text = "Email,Name,Company,City,Amount,Certificate\r\n";
    text.reserve(TableRows * 140);
    for (int i = 0; i < TableRows; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "person" + n + "@example.com,";
        text +=
            i % 3 == 0 ? "\"M\xC3\xBCller, Zo\xC3\xAB " + n + "\"," : "Person Number " + n + ",";
        text += i % 5 == 0 ? "\"The \"\"Best\"\" Company\"," : "Acme Widgets Ltd,";
        text += "Z\xC3\xBCrich," + QByteArray::number(i % 1000) + ".50,";
        text += "/home/user/certificates/cert-" + n + ".pdf\r\n";
    }
    return text;
}

// The file in AEncoding, holding no more memory than its bytes (a conversion's result may keep
// a larger buffer).
QByteArray TableFile(TEncoding AEncoding)
{
    QByteArray text = Utf8TableFile();
    QByteArray file;
    switch (AEncoding) {
    case Utf8:
        return text;
    case Utf8WithMark:
        file = "\xEF\xBB\xBF" + text;
        break;
    case Utf16WithMark: {
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        file = encoder.encode(QString::fromUtf8(text));
        break;
    }
    case Windows1252:
        file = QString::fromUtf8(text).toLatin1(); // its letters (ü, ë) are the same there
        break;
    }
    return QByteArray(file.constData(), file.size());
}

void ReadTable(benchmark::State& AState)
{
    const QByteArray file = TableFile(TEncoding(AState.range(0)));
    malloc_trim(0); // what making the file freed is no part of the peak
    ResetPeak();
    qsizetype rows = 0;
    double peak = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : AState) {
        const TDelimitedTable table = CvReadDelimitedTable(file);
        rows = table.Rows.size();
        benchmark::DoNotOptimize(table.Rows.data());
        // The first import's: later ones find memory the allocator kept from the one before.
        if (peak == 0)
            peak = PeakResidentMB();
    }
    AState.counters["rows"] = double(rows);
    AState.counters["file_MB"] = double(file.size()) / (1024.0 * 1024.0);
    AState.counters["peak_rss_MB"] = peak;
    AState.SetBytesProcessed(AState.iterations() * file.size());
    if (rows != TableRows)
        AState.SkipWithError("the table does not hold every row");
    else if (peak >= PeakLimitMB)
        AState.SkipWithError(
            QStringLiteral("peak resident memory reached 100 MB: %1 MB (%2 ms "
                           "a read)")
                .arg(peak, 0, 'f', 1)
                .arg(double(timer.nsecsElapsed()) / 1e6 / double(AState.iterations()), 0, 'f', 1)
                .toUtf8()
                .constData());
}

TMailMerge TypicalMerge()
{
    TMailJob job;
    job.SetValue("sender", "Events Team <events@example.com>");
    job.SetValue("subject", "Your certificate, {{Name}}");
    job.SetValue("attachment0", "/home/user/certificates/{{Certificate}}");
    QStringList body{"Dear {{Name}},",
                     "",
                     "thank you for taking part in our workshop in {{City}}.",
                     "{{#Company}}",
                     "We hope {{Company}} will join us again.",
                     "{{/Company}}",
                     ""};
    const QString filler = QStringLiteral(
        "This paragraph stands for the text of the letter itself, which says what the "
        "recipient needs to know and holds no placeholders at all.");
    while (body.join(u'\n').size() < 2000)
        body << filler << "";
    body << "Your amount: {{Amount}}"
         << ""
         << "Kind regards,"
         << "The Events Team";
    return TMailMerge(job, body);
}

const TRecipientFields BenchFields{
    {"Email", "Name", "Company", "City", "Amount", "Certificate"},
    {"zoe@example.com", "Zoë Müller", "Acme Widgets Ltd", "Zürich", "12.50", "zoe.pdf"}};

void MergeMessage(benchmark::State& AState)
{
    const TMailMerge merge = TypicalMerge();
    if (!merge.Problem(BenchFields.Columns).isEmpty()) {
        AState.SkipWithError("the benchmark's templates have a problem");
        return;
    }
    for (auto _ : AState) {
        TMergedMessage message = merge.For("Zoë Müller <zoe@example.com>", BenchFields);
        benchmark::DoNotOptimize(message.Body.data());
    }
}

void CopyMerge(benchmark::State& AState)
{
    const TMailMerge merge = TypicalMerge();
    for (auto _ : AState) {
        TMailMerge copy = merge;
        benchmark::DoNotOptimize(&copy);
    }
}

} // namespace

BENCHMARK(ReadTable)
    ->ArgName("encoding") // 0 UTF-8, 1 UTF-8 with mark, 2 UTF-16 LE with mark, 3 windows-1252
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(MergeMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyMerge)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
