// Times the system mail route with one large attachment: the window's MAPI delivery writing its
// message into a mail program that counts and discards what it reads (a script running
// "wc -c"). The attachment is a sparse file, 2048 MB unless a size in MB is given as the first
// argument, so no disk space is needed. Prints
//   wall_ms W cpu_ms C program_cpu_ms P maxrss_kb M attachment_mb A input_bytes B status S
// (this process's CPU time and peak resident memory; the mail program's CPU apart; the bytes the
// program read) and exits 0 when the delivery succeeded with peak memory under 64 MB.
#include "mailing/delivery/MapiDelivery.h"
#include "mailing/job/MailJob.h"
#include "mapi/CvSendmailMapi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr long GoalKb = 64 * 1024;

// The peak resident memory of this program. Not getrusage's ru_maxrss: that survives exec, so a
// parent larger than this program (a Python driver) would be measured instead.
long PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double CpuMs(const rusage& AUsage)
{
    return (AUsage.ru_utime.tv_sec + AUsage.ru_stime.tv_sec) * 1e3 +
           (AUsage.ru_utime.tv_usec + AUsage.ru_stime.tv_usec) / 1e3;
}

bool WriteProgram(const QString& APath, const QString& ACountPath)
{
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\nexec wc -c > '" + QFile::encodeName(ACountPath) + "'\n");
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 2048;
    QTemporaryDir folder;
    const QString attachment = folder.filePath(QStringLiteral("attachment.bin"));
    const QString program = folder.filePath(QStringLiteral("sendmail"));
    const QString count = folder.filePath(QStringLiteral("count"));
    {
        QFile file(attachment);
        if (megabytes <= 0 || !file.open(QIODevice::WriteOnly) || !file.resize(megabytes << 20) ||
            !WriteProgram(program, count)) {
            std::fprintf(stderr, "corvelle-bench-mailprogram: cannot set up in %s\n",
                         qPrintable(folder.path()));
            return EXIT_FAILURE;
        }
    }
    TMailJob mail;
    mail.SetValue(QStringLiteral("sender"), QStringLiteral("sender@example.org"));
    mail.SetValue(QStringLiteral("subject"), QStringLiteral("Large attachment"));
    mail.SetValue(QStringLiteral("to"), QStringLiteral("rcpt@example.org"));
    mail.SetValue(QStringLiteral("attachment0"), attachment);
    TCvSendmailMapi mapi({program});

    QElapsedTimer clock;
    clock.start();
    const TDeliveryOutcome outcome =
        DeliverViaMapi(mapi, 0, mail, {QStringLiteral("A short text body.")});
    const qint64 wallMs = clock.elapsed();

    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const long peakKb = PeakKb();
    QFile counted(count);
    const QByteArray bytes = counted.open(QIODevice::ReadOnly) ? counted.readAll().trimmed() : "0";
    std::printf("wall_ms %lld cpu_ms %.1f program_cpu_ms %.1f maxrss_kb %ld attachment_mb %lld "
                "input_bytes %s status %s\n",
                static_cast<long long>(wallMs), CpuMs(self), CpuMs(children), peakKb,
                static_cast<long long>(megabytes), bytes.constData(),
                outcome.IsDelivered() ? "delivered" : "failed");
    if (!outcome.IsDelivered())
        std::fprintf(stderr, "corvelle-bench-mailprogram: %s\n", qPrintable(outcome.Reason));
    return outcome.IsDelivered() && peakKb >= 0 && peakKb < GoalKb ? EXIT_SUCCESS : EXIT_FAILURE;
}
