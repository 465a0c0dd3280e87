// Throughput and memory of the message writer with a large attachment.
//
// WriteMessageWithAttachment writes a message with one attachment (200 MB by default; set
// CORVELLE_BENCH_ATTACHMENT_MB to change it) into a handler that discards the bytes, and reports
// MB/s and the process's peak resident memory (getrusage ru_maxrss) right after it; the writer
// streams the file, so the peak must stay under 32 MB whatever the size. Base64InMemory then
// encodes the same bytes held in memory as the baseline for throughput (it needs memory for
// input and output, so it runs second).

#include "coders/CvCoder3to4.h"
#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "message/CvMessageClient.h"
#include "platform/CvIOHandler.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/resource.h>

namespace {

constexpr double PeakLimitMB = 32.0;

qint64 AttachmentBytes()
{
    const char* mb = std::getenv("CORVELLE_BENCH_ATTACHMENT_MB");
    return (mb != nullptr ? std::atoll(mb) : 200) * 1024 * 1024;
}

double PeakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The same pseudo-random bytes for both benchmarks, produced block by block.
class TByteSource {
public:
    void Fill(char* AData, qint64 ALength)
    {
        for (qint64 i = 0; i < ALength; i += 8) {
            const quint64 v = FGenerator();
            std::memcpy(AData + i, &v, size_t(std::min<qint64>(8, ALength - i)));
        }
    }

private:
    std::mt19937_64 FGenerator{20240601};
};

// A connection that counts and discards what it is given.
class TSinkHandler final : public TCvIOHandler {
public:
    TSinkHandler() { Open(); }
    qint64 Written() const { return FWritten; }

protected:
    void WriteDirect(const char*, qsizetype ALength) override { FWritten += ALength; }
    qsizetype ReadFromSource(char*, qsizetype, const TCvDeadline&) override { return 0; }

private:
    qint64 FWritten = 0;
};

class TSinkWriter final : public TCvMessageClient {
public:
    TSinkHandler Sink;

protected:
    TCvIOHandler& MessageIOHandler() override { return Sink; }
};

QString CreateAttachment(const QTemporaryDir& ADir, qint64 ASize)
{
    const QString path = ADir.filePath(QStringLiteral("attachment.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    TByteSource source;
    std::vector<char> block(1 << 20);
    for (qint64 done = 0; done < ASize; done += qint64(block.size())) {
        const qint64 n = std::min<qint64>(qint64(block.size()), ASize - done);
        source.Fill(block.data(), n);
        file.write(block.data(), n);
    }
    return path;
}

void WriteMessageWithAttachment(benchmark::State& AState)
{
    const qint64 size = AttachmentBytes();
    QTemporaryDir dir;
    const QString path = CreateAttachment(dir, size);
    if (path.isEmpty()) {
        AState.SkipWithError("cannot create the attachment file");
        return;
    }
    qint64 written = 0;
    for (auto _ : AState) {
        TCvMessage msg;
        msg.Recipients().SetEMailAddresses(QStringLiteral("to@example.com"));
        msg.From().SetAddress(QStringLiteral("from@example.com"));
        msg.SetSubject(QStringLiteral("Benchmark"));
        msg.SetBody({QStringLiteral("A message with a large attachment.")});
        msg.MessageParts().AddPart<TCvAttachmentFile>(path);
        TSinkWriter writer;
        writer.SendMsg(msg);
        written = writer.Sink.Written();
    }
    const double peak = PeakResidentMB();
    AState.SetBytesProcessed(AState.iterations() * size);
    AState.counters["attachment_MB"] = double(size) / (1024.0 * 1024.0);
    AState.counters["written_MB"] = double(written) / (1024.0 * 1024.0);
    AState.counters["peak_rss_MB"] = peak;
    if (peak >= PeakLimitMB)
        AState.SkipWithError("peak resident memory reached 32 MB");
}

void Base64InMemory(benchmark::State& AState)
{
    const qint64 size = AttachmentBytes();
    std::vector<char> input(static_cast<size_t>(size));
    TByteSource().Fill(input.data(), size);
    std::vector<char> output(size_t(TCvEncoder3to4::EncodedLength(size)));
    for (auto _ : AState) {
        benchmark::DoNotOptimize(TCvEncoder3to4::EncodeBlock(input.data(), size, output.data()));
        benchmark::ClobberMemory();
    }
    AState.SetBytesProcessed(AState.iterations() * size);
}

} // namespace

BENCHMARK(WriteMessageWithAttachment)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Base64InMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
