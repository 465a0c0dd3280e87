/*
 * Checks that CvProtectSecret turns a password into a "prot1:" text and that CvUnprotectSecret
 * turns it back, with a key file that the first protection creates. The fixture points
 * XDG_CONFIG_HOME at a temporary folder, so no key is shared between tests. Most tests protect a
 * value, change the stored text, the key file or its folder, and then look at the result. A value
 * that cannot be decrypted reads as empty, while protecting with an unusable key file throws an
 * ECvException.
 */
#include "platform/CvProtectedStorage.h"

#include "platform/CvException.h"
#include "tests/platform/ScopedEnvironment.h"
#include "tests/support/CvErrorCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProtectedStorageTest : public ::testing::Test {
protected:
    QString KeyPath() const { return FDir.filePath(QStringLiteral("config/corvelle/secret.key")); }

    QByteArray KeyBytes() const
    {
        QFile file(KeyPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The folder is made first because a test may call this before a key exists. Owner-only
    // permissions are needed: a key file with mode 0640 or 0604 is refused.
    void PutKey(const QByteArray& ABytes)
    {
        QDir().mkpath(QFileInfo(KeyPath()).absolutePath());
        QFile file(KeyPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The mask drops the file type and keeps the permission, set-ID and sticky bits, so 0100600
    // becomes 0600.
    static int ModeOf(const QString& APath)
    {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(APath).constData(), &info), 0);
        return int(info.st_mode & 07777);
    }

    // Declared before FConfig, whose initializer takes its path from this member; members are
    // initialized in declaration order.
    QTemporaryDir FDir;
    TScopedEnvironment FConfig{"XDG_CONFIG_HOME", FDir.filePath("config").toLocal8Bit()};
};

TEST_F(ProtectedStorageTest, RoundTripCreatesAPrivateKeyWhateverTheUmask)
{
    // With an empty umask the system removes no permission bits, so 0600 and 0700 below must come
    // from the code itself. The umask belongs to the whole process and is put back at once.
    const mode_t oldMask = ::umask(0);
    const QString stored = CvProtectSecret(QStringLiteral("pässwörd €"));
    ::umask(oldMask);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("prot1:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("pässwörd")));
    EXPECT_EQ(CvUnprotectSecret(stored), QStringLiteral("pässwörd €"));
    EXPECT_EQ(KeyBytes().size(), 32);
    EXPECT_EQ(ModeOf(KeyPath()), 0600);
    EXPECT_EQ(ModeOf(QFileInfo(KeyPath()).absolutePath()), 0700);
    EXPECT_EQ(QDir(QFileInfo(KeyPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"secret.key"});
}

// Every character comes back, a leading U+FEFF too (a plain UTF-8 decode drops it as a mark).
TEST_F(ProtectedStorageTest, EverySecretComesBackWhole)
{
    for (const QString& secret : {QStringLiteral("\uFEFFprot1:abc"), QStringLiteral("a\uFEFF"),
                                  QStringLiteral("\uFEFF"), QStringLiteral("tab\there ")})
        EXPECT_EQ(CvUnprotectSecret(CvProtectSecret(secret)), secret);
}

TEST_F(ProtectedStorageTest, EveryProtectionUsesAFreshNonceUnderTheSameKey)
{
    const QString first = CvProtectSecret(QStringLiteral("secret"));
    const QByteArray key = KeyBytes();
    const QString second = CvProtectSecret(QStringLiteral("secret"));
    EXPECT_NE(first, second);
    EXPECT_EQ(KeyBytes(), key);
    EXPECT_EQ(CvUnprotectSecret(first), "secret");
    EXPECT_EQ(CvUnprotectSecret(second), "secret");
}

TEST_F(ProtectedStorageTest, StoredFormIsNonceCiphertextTagUnderTheKeyFile)
{
    const QByteArray key(32, '\x5A');
    PutKey(key);
    const QString stored = CvProtectSecret(QStringLiteral("hunter2"));
    EXPECT_EQ(KeyBytes(), key); // an existing key is used, not replaced
    // mid(6) skips "prot1:". The rest decodes to 35 bytes: a 12-byte nonce, 7 bytes of ciphertext
    // for the 7 letters of "hunter2" and a 16-byte tag.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(6).toLatin1());
    ASSERT_EQ(sealed.size(), 12 + 7 + 16);

    // Opened here with OpenSSL directly, from the documented layout alone.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char plain[7];
    int length = 0;
    // The prefix without its colon is authenticated but not encrypted. Leaving it out or adding
    // the colon would make the final tag check fail.
    const unsigned char aad[] = {'p', 'r', 'o', 't', '1'};
    QByteArray tag = sealed.right(16);
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    // No nonce length is set because 12 bytes is OpenSSL's default for GCM; the nonce is read from
    // the start of the sealed bytes.
    EXPECT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.constData()), bytes),
              1);
    EXPECT_EQ(EVP_DecryptUpdate(ctx, nullptr, &length, aad, sizeof(aad)), 1);
    EXPECT_EQ(EVP_DecryptUpdate(ctx, plain, &length, bytes + 12, 7), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()), 1);
    // The tag has to be set before this call, which returns 1 only if it matches. GCM produces no
    // further bytes here, so nothing is written behind the 7-byte buffer.
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx, plain + length, &length), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(plain), 7), "hunter2");
}

TEST_F(ProtectedStorageTest, EmptyAndPlainValues)
{
    EXPECT_EQ(CvProtectSecret(QString()), QString());
    EXPECT_EQ(CvUnprotectSecret(QString()), QString());
    EXPECT_EQ(CvUnprotectSecret(QStringLiteral("plain password")), "plain password");
    // The prefix is matched with case, so this counts as plain text and comes back unchanged.
    EXPECT_EQ(CvUnprotectSecret(QStringLiteral("Prot1:abc")), "Prot1:abc");
    EXPECT_FALSE(QFile::exists(KeyPath())); // nothing made a key
}

TEST_F(ProtectedStorageTest, UndecryptableValuesReadAsEmpty)
{
    const QString stored = CvProtectSecret(QStringLiteral("secret"));
    QByteArray sealed = QByteArray::fromBase64(stored.mid(6).toLatin1());
    const auto store = [](const QByteArray& ABytes) {
        return QStringLiteral("prot1:") + QString::fromLatin1(ABytes.toBase64());
    };
    // One flipped bit at each of the 34 positions touches nonce, ciphertext and tag in turn;
    // authentication has to reject every one.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray tampered = sealed;
        tampered[i] = char(tampered[i] ^ 0x01);
        EXPECT_EQ(CvUnprotectSecret(store(tampered)), QString()) << "byte " << i;
    }
    // Nonce and tag alone need 12 + 16 = 28 bytes, so 27 is one too few to hold even an empty
    // ciphertext.
    EXPECT_EQ(CvUnprotectSecret(store(sealed.left(27))), QString());
    EXPECT_EQ(CvUnprotectSecret(QStringLiteral("prot1:")), QString());
    EXPECT_EQ(CvUnprotectSecret(QStringLiteral("prot1:not*base64!")), QString());

    PutKey(QByteArray(32, '\x01')); // another user's key
    EXPECT_EQ(CvUnprotectSecret(stored), QString());
}

TEST_F(ProtectedStorageTest, KeyFileOfWrongSizeIsNeitherUsedNorReplaced)
{
    const QString stored = CvProtectSecret(QStringLiteral("secret"));
    const QByteArray damaged = KeyBytes().left(10);
    PutKey(damaged);
    EXPECT_EQ(CvUnprotectSecret(stored), QString());
    EXPECT_THROW(CvProtectSecret(QStringLiteral("secret")), ECvException);
    EXPECT_TRUE(CvKeyFileProblem().endsWith("secret.key\" is damaged, so it is not used."))
        << CvKeyFileProblem().toStdString();
    EXPECT_EQ(KeyBytes(), damaged);
}

// A key file anyone else could read, replace or point elsewhere is not used: the stored
// password does not decrypt, none is protected with it, and the file is left as it is.
TEST_F(ProtectedStorageTest, OnlyAPrivateRegularKeyFileOfTheUserIsUsed)
{
    const QString stored = CvProtectSecret(QStringLiteral("secret"));
    const QByteArray key = KeyBytes();
    const QByteArray path = QFile::encodeName(KeyPath());
    const QByteArray elsewhere = QFile::encodeName(FDir.filePath(QStringLiteral("elsewhere.key")));
    // Each Make turns a good key file into one that must be refused. The link still leads to the
    // right key, which shows that the link itself is the reason.
    const struct {
        const char* Problem;
        std::function<bool()> Make; // false: cannot be made here (not root)
    } cases[] = {
        {"is a symbolic link",
         [&] { return ::rename(path, elsewhere) == 0 && ::symlink(elsewhere, path) == 0; }},
        {"is not a regular file", [&] { return ::unlink(path) == 0 && ::mkfifo(path, 0600) == 0; }},
        {"is open to other users (mode 0640)", [&] { return ::chmod(path, 0640) == 0; }},
        {"is open to other users (mode 0604)", [&] { return ::chmod(path, 0604) == 0; }},
        {"belongs to another user",
         [&] { return ::geteuid() == 0 && ::chown(path, 65534, 65534) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Problem);
        ::unlink(path);
        ::unlink(elsewhere);
        // The old entry had to go first: writing through the last case's link or into its FIFO
        // would not give a fresh regular file.
        PutKey(key);
        // Shows that the key works before Make spoils it, so the empty result afterwards is due to
        // Make.
        ASSERT_EQ(CvUnprotectSecret(stored), "secret");
        if (!c.Make()) {
            std::cout << "skipped (needs root): " << c.Problem << "\n";
            continue;
        }
        EXPECT_EQ(CvUnprotectSecret(stored), QString());
        EXPECT_TRUE(CvKeyFileProblem().contains(QLatin1String(c.Problem)))
            << CvKeyFileProblem().toStdString();
        EXPECT_TRUE(ThrowsWithMessage<ECvException>(
            [] { CvProtectSecret(QStringLiteral("secret")); }, CvKeyFileProblem()))
            << "no secret is protected with a key file that is not used";
        struct stat info {};
        EXPECT_EQ(::lstat(path, &info), 0) << "what is there stays";
    }
}

TEST_F(ProtectedStorageTest, ANewKeyGoesIntoAFolderOfMode0700)
{
    const QString folder = QFileInfo(KeyPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder starts out wider than allowed, so 0700 below shows that an existing folder is
    // tightened, not just a new one.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(CvKeyFileProblem().isEmpty()) << "a missing key file is no problem";
    CvProtectSecret(QStringLiteral("secret"));
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_EQ(ModeOf(KeyPath()), 0600);
}

TEST_F(ProtectedStorageTest, WithoutAKeyFileNothingDecryptsAndNoKeyIsMade)
{
    const QString stored = CvProtectSecret(QStringLiteral("secret"));
    // The stored text is intact and only the key is gone. A new key could not decrypt it, so
    // reading must not make one.
    ASSERT_TRUE(QFile::remove(KeyPath()));
    EXPECT_EQ(CvUnprotectSecret(stored), QString());
    EXPECT_FALSE(QFile::exists(KeyPath()));
}

} // namespace
