/*
 * Turns a secret into a stored form and back, and picks the keyring path or the protected path by
 * the prefix of the stored form. Storing and fetching through the keyring record their outcome in
 * one process-wide table under the full reference. The comparison and the deletion consult that
 * table before anything else is asked of the keyring, so a reference has to be fetched or stored
 * in this process before it can count as unchanged or be deleted.
 */
#include "platform/CvSecretStore.h"

#include "platform/CvKeyring.h"
#include "platform/CvProtectedStorage.h"

#include <QHash>
#include <mutex>
#include <optional>

namespace {

const QString ReferencePrefix = QStringLiteral("keyring:");

// Keyring reference -> the secret it stands for in this process; nullopt when it could not be
// read.
class TKnownSecrets {
public:
    void Set(const QString& AReference, std::optional<QString> ASecret)
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FSecrets.insert(AReference, std::move(ASecret));
    }
    // Outer nullopt: not known at all.
    std::optional<std::optional<QString>> Get(const QString& AReference) const
    {
        // The result is copied out while the lock is held, so no caller keeps a pointer into the
        // hash while another thread changes it.
        const std::lock_guard<std::mutex> Lock(FMutex);
        const auto Found = FSecrets.constFind(AReference);
        if (Found == FSecrets.constEnd())
            return std::nullopt;
        return *Found;
    }
    void Remove(const QString& AReference)
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FSecrets.remove(AReference);
    }

private:
    mutable std::mutex FMutex;
    QHash<QString, std::optional<QString>> FSecrets;
};

TKnownSecrets& Known()
{
    // Built on the first call, which C++ makes safe when several threads arrive together.
    static TKnownSecrets Secrets;
    return Secrets;
}

QString NameOf(const QString& AReference)
{
    // The prefix must already have been checked: its 8 characters are cut off unseen, so
    // "keyring:smtp/x" gives "smtp/x".
    return AReference.mid(ReferencePrefix.size());
}

const QString EmptyField = QStringLiteral(" The password field is empty; type the password again "
                                          "to store it.");

QString FetchFromKeyring(const QString& AReference, QString& VProblem)
{
    // Until it is read, the reference stands for the empty field the user sees.
    Known().Set(AReference, std::nullopt);
    if (!CvKeyringAvailable()) {
        VProblem = QStringLiteral("The password is kept in the desktop's keyring, but no keyring "
                                  "answers on the session bus.") +
                   EmptyField;
        return {};
    }
    try {
        if (const std::optional<QString> Secret = CvKeyringRead(NameOf(AReference))) {
            // Replaces the nullopt set at the start; the paths that fail leave that nullopt in
            // place.
            Known().Set(AReference, *Secret);
            return *Secret;
        }
        VProblem = QStringLiteral("The password was not found in the desktop's keyring (the "
                                  "keyring is locked, or the entry was removed).") +
                   EmptyField;
    } catch (const ECvException& Error) {
        VProblem = QStringLiteral("The password could not be read from the desktop's keyring. ") +
                   Error.Message() + EmptyField;
    }
    return {};
}

} // namespace

bool CvIsKeyringReference(const QString& AStored)
{
    return AStored.startsWith(ReferencePrefix);
}

QString CvKeyringReference(const QString& AName)
{
    return ReferencePrefix + AName;
}

QString CvStoreSecret(const QString& AName, const QString& ASecret)
{
    if (ASecret.isEmpty())
        return {};
    if (CvKeyringAvailable()) {
        try {
            CvKeyringWrite(AName, ASecret);
            const QString Reference = CvKeyringReference(AName);
            // Recorded only after the write returned, so a keyring that refuses the secret leaves
            // the table as it was.
            Known().Set(Reference, ASecret);
            return Reference;
        } catch (const ECvKeyringError&) {
            // Kept protected instead; it moves to the keyring at a later save.
        }
    }
    return CvProtectSecret(ASecret);
}

TCvFetchedSecret CvFetchSecret(const QString& AStored)
{
    TCvFetchedSecret Result;
    if (CvIsKeyringReference(AStored))
        Result.Secret = FetchFromKeyring(AStored, Result.Problem);
    else
        Result.Secret = CvUnprotectSecret(AStored);
    return Result;
}

bool CvStoredSecretUnchanged(const QString& AStored, const QString& ASecret)
{
    // A plain value gives false even when its text equals ASecret, because it is not in the
    // protected form.
    if (!CvIsKeyringReference(AStored))
        return CvIsProtectedSecret(AStored) && CvUnprotectSecret(AStored) == ASecret;
    const std::optional<std::optional<QString>> Secret = Known().Get(AStored);
    // An unread reference compares as empty: an empty ASecret gives true, "abc" gives false. A
    // reference missing from the table gives false for both.
    return Secret && Secret->value_or(QString()) == ASecret;
}

void CvForgetSecret(const QString& AStored) noexcept
{
    if (!CvIsKeyringReference(AStored))
        return;
    const std::optional<std::optional<QString>> Secret = Known().Get(AStored);
    // Stops for a reference that is unknown here and for one known but never read.
    if (!Secret || !*Secret)
        return;
    CvKeyringDelete(NameOf(AStored));
    Known().Remove(AStored);
}
