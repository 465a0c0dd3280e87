#pragma once
// Defines TSettingsAutosave: keeps the settings file in step with what the user composes, so that
// a program killed at any moment loses at most the last moments of typing.
//
// Changed() arms a single-shot timer (2 s unless the constructor says otherwise) unless one is
// already running: the save comes at most that long after the first change not yet saved, also
// while the user keeps typing. SaveNow() saves at once (a run starts); Flush() saves and waits
// (the window closes). Each save takes a snapshot of the settings on the main thread and writes
// the file on a worker thread of its own, as WriteMainSettings would, to a temporary file that is
// renamed over the old one (TCvIniFile::UpdateFile): the file on disk is always a whole save.
// One write runs at a time; a snapshot taken while one runs waits, and a newer one replaces it.
//
// Secrets: the password and the sign-in's secrets reach the file only as their stored forms
// (CvSecretStore), worked out on the main thread, where the keyring must be asked, and only for a
// secret that changed, or whose account or client changed, since the last save: an unchanged
// secret asks the keyring nothing. A secret this process did not change since it read or last
// wrote it is left in the file as another process may have stored it meanwhile (a refresh token
// rotated by corvelle-deliver): an older token is never written over a newer one. The worker
// never touches the secret store. A secret that could not be stored is tried again at the next
// Flush().
//
// Threads: every member function is called on the thread that made the object (the main thread),
// and the snapshot function is called there; the signals are emitted there too.

#include "mailing/settings/SettingsFile.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class TSettingsAutosave : public QObject {
    Q_OBJECT

public:
    // What a save writes. WithGeometry false leaves the window's position and size in the file as
    // they are (a maximized window).
    struct TSnapshot {
        TMainSettings Settings;
        bool WithGeometry = true;
    };
    using TSnapshotFunction = std::function<TSnapshot()>;
    static constexpr int DefaultDelayMs = 2000;

    // AFileName: the settings file. ASnapshot: the settings as they are now; cheap to copy, as
    // lists share their data. Reads the stored forms of the secrets the file holds now (on the
    // worker thread), which the first save replaces where a secret changed.
    TSettingsAutosave(const QString& AFileName, TSnapshotFunction ASnapshot,
                      int ADelayMs = DefaultDelayMs, QObject* AParent = nullptr);
    // Finishes the write under way and a snapshot still waiting for it; takes no new snapshot
    // (call Flush() before, while the settings can still be read). Never throws.
    ~TSettingsAutosave() override;
    TSettingsAutosave(const TSettingsAutosave&) = delete;
    TSettingsAutosave& operator=(const TSettingsAutosave&) = delete;

    // Something the settings hold has changed.
    void Changed();
    // Saves now, without waiting for the write.
    void SaveNow();
    // Saves now and returns once the file holds this snapshot or the write failed: empty, or
    // why the file could not be written (as SaveProblemChanged tells it).
    QString Flush();

    // Whether a change is waiting for the timer.
    bool Pending() const { return FTimer.isActive(); }
    // Why the last save could not be written; empty when it was (or nothing was written yet).
    QString LastProblem() const { return FLastProblem; }
    // Why a secret was not stored at the last save (it is kept in the file too, for the next
    // start); empty when every one was.
    QString SecretProblem() const { return FSecretProblem; }

signals:
    // The file was written; ASequence counts the saves taken (1 for the first).
    void Saved(quint64 ASequence);
    // A save failed (AProblem: why, as a sentence for the user), or the first save after failed
    // ones went through (AProblem empty). Emitted only when the text changes.
    void SaveProblemChanged(const QString& AProblem);
    // A secret could not be stored (why), or can again (empty). Emitted only when the text
    // changes.
    void SecretProblemChanged(const QString& AProblem);

private:
    class TWorker;
    // What the main thread knows of one secret: for which secret its stored form was worked
    // out, and that form.
    struct TSecretCache {
        bool Known = false;
        TSecretIdentity Identity;
        TStoredSecret Stored;
    };

    quint64 Queue(bool ARetrySecrets);
    TStoredSecrets ResolveSecrets(const TMainSettings& ASettings, bool ARetry);
    void TakeResults();
    void Report(quint64 ASequence, const QString& AProblem);

    TSnapshotFunction FSnapshot;
    bool FQueuing = false;
    QTimer FTimer;
    std::unique_ptr<TWorker> FWorker;
    TSecretCache FSecrets[std::size(CvSettingsSecrets)];
    quint64 FSequence = 0;
    quint64 FReported = 0;
    QString FLastProblem;
    QString FSecretProblem;
};
