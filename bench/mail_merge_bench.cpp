// Mail merge on large lists.
//
// ReadTable reads a CSV file of 100,000 rows with 6 columns (address, name, company, city,
// amount, certificate path; some values quoted, holding the delimiter, doubled quotes or
// non-ASCII letters) as CvReadDelimitedTable does on import, and reports the time per read and
// the process's peak resident memory (getrusage ru_maxrss) right after it, the file's own bytes
// included. Goals: under 1 s and under 100 MB. It runs first, so that no other benchmark's memory
// is counted in the peak.

#include "mailing/text/DelimitedTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int TableRows = 100000;
constexpr double PeakLimitMB = 100.0;

double PeakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

QByteArray TableFile()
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

void ReadTable(benchmark::State& AState)
{
    const QByteArray file = TableFile();
    const double before = PeakResidentMB();
    qsizetype rows = 0;
    for (auto _ : AState) {
        const TDelimitedTable table = CvReadDelimitedTable(file);
        rows = table.Rows.size();
        benchmark::DoNotOptimize(table.Rows.data());
    }
    const double peak = PeakResidentMB();
    AState.counters["rows"] = double(rows);
    AState.counters["file_MB"] = double(file.size()) / (1024.0 * 1024.0);
    AState.counters["peak_rss_MB"] = peak;
    AState.counters["before_MB"] = before;
    AState.SetBytesProcessed(AState.iterations() * file.size());
    std::fprintf(stderr, "before %.1f MB, peak %.1f MB\n", before, peak);
    if (rows != TableRows)
        AState.SkipWithError("the table does not hold every row");
    else if (peak >= PeakLimitMB)
        AState.SkipWithError("peak resident memory reached 100 MB");
}

} // namespace

BENCHMARK(ReadTable)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
