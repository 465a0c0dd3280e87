#include "mailing/settings/SettingsAutosave.h"

#include "platform/CvException.h"
#include "platform/CvIniFile.h"
#include "platform/CvScopeExit.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct TJob {
    quint64 Sequence = 0;
    TSettingsAutosave::TSnapshot Snapshot;
    TStoredSecrets Secrets;
};

struct TResult {
    quint64 Sequence = 0;
    QString Problem;
};

TStoredSecrets ReadStoredSecrets(const QString& AFileName)
{
    const TCvIniFile File(AFileName);
    TStoredSecrets Result;
    for (const TSettingsSecret Secret : CvSettingsSecrets)
        Result[size_t(Secret)].Stored = CvStoredSecretOf(File, Secret);
    return Result;
}

// The file read anew, so that keys written by others (corvelle-deliver's refresh token, numbered
// keys of a longer list) stay as WriteMainSettings leaves them. VMine: the stored form of each
// secret this process last read or wrote. A secret whose form is still that one is left as the
// file holds it now: another process (corvelle-deliver after a rotation) may have stored a newer
// one since, and the old one may be revoked.
QString WriteFile(const QString& AFileName, const TJob& AJob, TStoredSecrets& VMine)
{
    try {
        TCvIniFile File(AFileName);
        WriteMainSettingsWithoutSecrets(File, AJob.Snapshot.Settings, AJob.Snapshot.WithGeometry);
        TStoredSecrets Secrets = AJob.Secrets;
        for (const TSettingsSecret Secret : CvSettingsSecrets)
            if (Secrets[size_t(Secret)].Stored == VMine[size_t(Secret)].Stored)
                Secrets[size_t(Secret)].Stored = CvStoredSecretOf(File, Secret);
        WriteStoredSecrets(File, Secrets);
        File.UpdateFile();
        for (const TSettingsSecret Secret : CvSettingsSecrets)
            VMine[size_t(Secret)].Stored = AJob.Secrets[size_t(Secret)].Stored;
        return {};
    } catch (const ECvException& Error) {
        return Error.Message();
    } catch (const std::exception& Error) {
        return QStringLiteral("The settings file \"%1\" was not written. %2")
            .arg(AFileName, QString::fromLocal8Bit(Error.what()));
    }
}

QString JoinedProblems(const TStoredSecrets& ASecrets)
{
    QStringList Problems;
    for (const TStoredSecret& Each : ASecrets)
        if (!Each.Problem.isEmpty())
            Problems << Each.Problem;
    return Problems.join(QLatin1Char(' '));
}

} // namespace

// The one writer of the file. It first reads the stored forms of the secrets the file holds,
// then writes one job after another; a job put while another is pending replaces it.
class TSettingsAutosave::TWorker {
public:
    TWorker(const QString& AFileName, std::function<void()> ANotify)
        : FFileName(AFileName), FNotify(std::move(ANotify)), FThread([this] { Run(); })
    {
    }
    // Writes what is pending, then ends the thread.
    ~TWorker()
    {
        {
            const std::lock_guard Lock(FMutex);
            FStopping = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

    void Put(TJob AJob)
    {
        {
            const std::lock_guard Lock(FMutex);
            FPending = std::move(AJob);
        }
        FChanged.notify_all();
    }

    TStoredSecrets InitialSecrets()
    {
        std::unique_lock Lock(FMutex);
        FChanged.wait(Lock, [this] { return FInitialRead; });
        return FInitial;
    }

    // Until the job ASequence (or a later one) has been written or has failed.
    void WaitFor(quint64 ASequence)
    {
        std::unique_lock Lock(FMutex);
        FChanged.wait(Lock, [&] { return FDone >= ASequence; });
    }

    std::vector<TResult> TakeResults()
    {
        const std::lock_guard Lock(FMutex);
        return std::exchange(FResults, {});
    }

private:
    void Run()
    {
        TStoredSecrets Initial = ReadStoredSecrets(FFileName);
        TStoredSecrets Mine = Initial;
        {
            const std::lock_guard Lock(FMutex);
            FInitial = std::move(Initial);
            FInitialRead = true;
        }
        FChanged.notify_all();
        for (;;) {
            std::unique_lock Lock(FMutex);
            FChanged.wait(Lock, [this] { return FPending || FStopping; });
            if (!FPending)
                return;
            const TJob Job = std::move(*FPending);
            FPending.reset();
            Lock.unlock();
            const QString Problem = WriteFile(FFileName, Job, Mine);
            Lock.lock();
            FResults.push_back({Job.Sequence, Problem});
            FDone = Job.Sequence;
            Lock.unlock();
            FChanged.notify_all();
            FNotify();
        }
    }

    const QString FFileName;
    const std::function<void()> FNotify;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FInitialRead = false;
    TStoredSecrets FInitial;
    std::optional<TJob> FPending;
    bool FStopping = false;
    quint64 FDone = 0;
    std::vector<TResult> FResults;
    std::thread FThread; // last: it starts once everything above is made
};

TSettingsAutosave::TSettingsAutosave(const QString& AFileName, TSnapshotFunction ASnapshot,
                                     int ADelayMs, QObject* AParent)
    : QObject(AParent), FSnapshot(std::move(ASnapshot))
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(ADelayMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Queue(false); });
    FWorker = std::make_unique<TWorker>(AFileName, [this] {
        // Queued: runs on this object's thread, and not at all once it is gone.
        QMetaObject::invokeMethod(this, &TSettingsAutosave::TakeResults, Qt::QueuedConnection);
    });
}

TSettingsAutosave::~TSettingsAutosave()
{
    FWorker.reset();
}

void TSettingsAutosave::Changed()
{
    // A running timer stays as it is: the save is due from the first change it has not saved.
    if (!FTimer.isActive())
        FTimer.start();
}

void TSettingsAutosave::SaveNow()
{
    Queue(false);
}

QString TSettingsAutosave::Flush()
{
    const quint64 Sequence = Queue(true);
    FWorker->WaitFor(Sequence);
    TakeResults();
    return FLastProblem;
}

// Returns the job's sequence number; 0 when a save was under way already on this thread (a
// keyring call runs the event loop meanwhile), in which case the timer comes back for it.
quint64 TSettingsAutosave::Queue(bool ARetrySecrets)
{
    if (FQueuing) {
        FTimer.start();
        return 0;
    }
    FTimer.stop();
    TJob Job;
    {
        FQueuing = true;
        const TCvScopeExit Done([this] { FQueuing = false; });
        Job.Snapshot = FSnapshot();
        Job.Secrets = ResolveSecrets(Job.Snapshot.Settings, ARetrySecrets);
    }
    Job.Sequence = ++FSequence;
    const QString SecretProblem = JoinedProblems(Job.Secrets);
    FWorker->Put(std::move(Job));
    if (SecretProblem != FSecretProblem) {
        FSecretProblem = SecretProblem;
        emit SecretProblemChanged(SecretProblem);
    }
    return FSequence;
}

TStoredSecrets TSettingsAutosave::ResolveSecrets(const TMainSettings& ASettings, bool ARetry)
{
    TStoredSecrets Result;
    for (const TSettingsSecret Secret : CvSettingsSecrets) {
        TSecretCache& Cache = FSecrets[size_t(Secret)];
        TSecretIdentity Identity = CvSecretIdentity(ASettings, Secret);
        const bool Retry = ARetry && !Cache.Stored.Problem.isEmpty();
        if (!Cache.Known || Cache.Identity != Identity || Retry) {
            const QString Previous = Cache.Known ? Cache.Stored.Stored
                                                 : FWorker->InitialSecrets()[size_t(Secret)].Stored;
            Cache.Stored = CvResolveSecret(ASettings, Secret, Previous);
            Cache.Identity = std::move(Identity);
            Cache.Known = true;
        }
        Result[size_t(Secret)] = Cache.Stored;
    }
    return Result;
}

void TSettingsAutosave::TakeResults()
{
    for (const TResult& Each : FWorker->TakeResults())
        Report(Each.Sequence, Each.Problem);
}

void TSettingsAutosave::Report(quint64 ASequence, const QString& AProblem)
{
    if (ASequence <= FReported)
        return;
    FReported = ASequence;
    if (AProblem.isEmpty())
        emit Saved(ASequence);
    if (AProblem != FLastProblem) {
        FLastProblem = AProblem;
        emit SaveProblemChanged(AProblem);
    }
}
