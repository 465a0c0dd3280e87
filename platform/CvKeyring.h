#pragma once
// The desktop's keyring: a Secret Service on the session bus (GNOME Keyring, KWallet), reached
// through QtKeychain under the service name "Corvelle". Secrets pass through here in clear, in
// memory only: nothing is logged, and error texts never hold one.
// Every call returns once the keyring answered, and after CvKeyringTimeoutMs at the latest: a
// keyring that must be unlocked shows its own prompt, and the user gets that long to answer it.
// Call from the main thread: the answers arrive through its event loop, which runs meanwhile
// (user input excluded).

#include "platform/CvException.h"

#include <QString>
#include <optional>

CV_DECLARE_EXCEPTION(ECvKeyringError, ECvException)

constexpr int CvKeyringTimeoutMs = 60000;

// Whether a Secret Service answers on the session bus now; the bus is not asked to start one.
// False without an application object. Never throws.
bool CvKeyringAvailable();
// Throws ECvKeyringError with the keyring's reason (a locked keyring the user did not unlock,
// no answer in time, no keyring).
void CvKeyringWrite(const QString& AName, const QString& ASecret);
// nullopt when the keyring gives nothing under AName: no such entry, or one in a locked keyring
// the user did not unlock (the keyring does not tell the two apart). Throws ECvKeyringError for
// any other failure.
std::optional<QString> CvKeyringRead(const QString& AName);
// An entry that is not there is no error. Never throws.
void CvKeyringDelete(const QString& AName) noexcept;
