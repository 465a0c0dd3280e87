#pragma once
// The program's secrets (the SMTP password; sign-in tokens may join it), each under a name such
// as "smtp/<user>@<host>". A secret goes to the desktop's keyring when one answers on the session
// bus (CvKeyring), else into the protected form (CvProtectSecret). A settings file keeps the
// stored form returned here, which never holds the secret in clear:
// - "keyring:<name>": the keyring holds the secret under <name>;
// - "prot1:...": the protected form;
// - empty: no secret.
// Any other stored value is a plain secret of an older file: it is read as it is and never
// written back by this store. Secrets pass through here in clear, in memory only.
// What was fetched from or stored in the keyring is remembered for the life of the process, so
// that saving an unchanged secret asks the keyring nothing (and a secret the user could not
// unlock is not overwritten with the empty field). Keyring calls wait as CvKeyring says.

#include <QString>

struct TCvFetchedSecret {
    QString Secret;
    // Why the secret could not be read, as sentences for the user; empty when it could (or when
    // the reason lies with the key file, which CvKeyFileProblem tells).
    QString Problem;
};

// The stored form of ASecret under AName; empty for an empty secret. When the keyring does not
// take it, the protected form. Throws ECvException when that fails too (the key file is damaged
// or not trusted).
QString CvStoreSecret(const QString& AName, const QString& ASecret);
// Never throws.
TCvFetchedSecret CvFetchSecret(const QString& AStored);
// Whether AStored, as fetched or stored by this process, still stands for ASecret, so that it
// can stay as it is. A reference that could not be read stands for the empty secret.
bool CvStoredSecretUnchanged(const QString& AStored, const QString& ASecret);
bool CvIsKeyringReference(const QString& AStored);
// The reference CvStoreSecret gives for AName when the keyring takes the secret.
QString CvKeyringReference(const QString& AName);
// Removes the keyring entry that AStored refers to, if this process could read it or stored it
// (an entry in a keyring the user did not unlock stays). Nothing for other forms. Never throws.
void CvForgetSecret(const QString& AStored) noexcept;
