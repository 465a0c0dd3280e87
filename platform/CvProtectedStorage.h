#pragma once
// Protection of a stored secret (the SMTP password) for the current user.
// AES-256-GCM under a random per-user 256-bit key kept in
// $XDG_CONFIG_HOME/corvelle/secret.key (else ~/.config/corvelle/secret.key), created on first
// use with O_EXCL and mode 0600 in a folder of mode 0700. The key file is used only when it is a
// regular file (a symbolic link is not followed) owned by the user, with no permission for group
// or others, of exactly the key's size; anything else under its name is neither used nor
// replaced. Secrets pass through here in clear: nothing is ever logged or printed.

#include <QString>

// "prot1:" + base64(nonce | ciphertext | tag). Empty stays empty. Throws ECvException when the
// key cannot be created or is not used (the message names the key file and why), or encryption
// fails.
QString CvProtectSecret(const QString& APlain);
// Without the "prot1:" prefix the value is a plain password and is returned as is.
// A value that cannot be decrypted (another user's key, tampered, a key file not used) gives
// empty. Never throws.
QString CvUnprotectSecret(const QString& AStored);
// Whether a stored value is in the protected form (not a plain password).
bool CvIsProtectedSecret(const QString& AStored);
// Why the key file that is there is not used, as a sentence naming it; empty when it can be
// used or is missing. Never throws.
QString CvKeyFileProblem();
