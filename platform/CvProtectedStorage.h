#pragma once
// Protection of a stored secret (the SMTP password) for the current user.
// AES-256-GCM under a random per-user 256-bit key kept in
// $XDG_CONFIG_HOME/corvelle/secret.key (else ~/.config/corvelle/secret.key), mode 0600,
// created on first use. Secrets pass through here in clear: nothing is ever logged or printed.

#include <QString>

// "prot1:" + base64(nonce | ciphertext | tag). Empty stays empty. Throws ECvException when the
// key cannot be created or read, or encryption fails.
QString CvProtectSecret(const QString& APlain);
// Without the "prot1:" prefix the value is a plain password and is returned as is.
// A value that cannot be decrypted (another user's key, tampered, bad key file) gives empty.
// Never throws.
QString CvUnprotectSecret(const QString& AStored);
