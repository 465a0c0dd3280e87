#include "platform/CvProtectedStorage.h"

#include "platform/CvException.h"
#include "platform/CvSpecialFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char KPrefix[] = "prot1:";
constexpr int KKeySize = 32;
constexpr int KNonceSize = 12;
constexpr int KTagSize = 16;
// Binds a stored value to this format, so it cannot be taken for another one's.
constexpr unsigned char KAssociatedData[] = {'p', 'r', 'o', 't', '1'};

// Key bytes are wiped when they go out of scope.
class TKey {
public:
    TKey() = default;
    ~TKey() { OPENSSL_cleanse(FBytes.data(), FBytes.size()); }
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    unsigned char* Data() { return FBytes.data(); }
    const unsigned char* Data() const { return FBytes.data(); }

private:
    std::array<unsigned char, KKeySize> FBytes{};
};

// A byte array holding a secret in clear, wiped when it goes out of scope.
class TSecretBytes {
public:
    explicit TSecretBytes(QByteArray ABytes) : FBytes(std::move(ABytes)) {}
    ~TSecretBytes()
    {
        if (!FBytes.isEmpty())
            OPENSSL_cleanse(FBytes.data(), size_t(FBytes.size()));
    }
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;
    QByteArray& Bytes() { return FBytes; }

private:
    QByteArray FBytes;
};

class TFd {
public:
    explicit TFd(int AFd) : FFd(AFd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

TCipherContext NewContext()
{
    return TCipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

QString KeyFolder()
{
    const QString base = CvUserAppDataFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("/corvelle");
}

QString KeyPath()
{
    const QString folder = KeyFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/secret.key");
}

[[noreturn]] void ThrowKeyError(const QString& APath)
{
    throw ECvException(
        QStringLiteral("Cannot create the key file \"%1\". %2").arg(APath, qt_error_string(errno)));
}

// Reads the key file; false when it is missing, not a regular file, or not exactly one key.
bool ReadKey(const QString& APath, TKey& VKey)
{
    // Non-blocking, so something other than a file under that name cannot hang the program.
    TFd fd(::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != KKeySize)
        return false;
    ssize_t n;
    do
        n = ::read(fd.Get(), VKey.Data(), KKeySize);
    while (n < 0 && errno == EINTR);
    return n == KKeySize;
}

bool WriteKey(int AFd, const TKey& AKey)
{
    ssize_t n;
    do
        n = ::write(AFd, AKey.Data(), KKeySize);
    while (n < 0 && errno == EINTR);
    return n == KKeySize && ::fsync(AFd) == 0;
}

// Makes a new key file. The key is written to a temporary file first and then linked under its
// name, so the name never shows a partly written key, and an existing key file (one made at the
// same moment by another instance) is never replaced.
void CreateKey(const QString& APath, const QString& AFolder)
{
    const QByteArray folder = QFile::encodeName(AFolder);
    if (!QDir().mkpath(QFileInfo(AFolder).absolutePath()) ||
        (::mkdir(folder.constData(), S_IRWXU) != 0 && errno != EEXIST))
        ThrowKeyError(APath);
    TKey key;
    if (RAND_bytes(key.Data(), KKeySize) != 1)
        throw ECvException(QStringLiteral("Cannot make a random key."));
    QByteArray temp = QFile::encodeName(APath) + ".XXXXXX";
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        ThrowKeyError(APath);
    int error = 0;
    errno = 0;
    if (::fchmod(fd.Get(), S_IRUSR | S_IWUSR) != 0 || !WriteKey(fd.Get(), key) ||
        ::link(temp.constData(), QFile::encodeName(APath).constData()) != 0)
        error = errno != 0 ? errno : EIO;
    ::unlink(temp.constData());
    if (error != 0 && error != EEXIST) {
        errno = error;
        ThrowKeyError(APath);
    }
}

[[noreturn]] void ThrowUnusableKey(const QString& APath)
{
    throw ECvException(
        QStringLiteral("The key file \"%1\" cannot be read or is damaged.").arg(APath));
}

void LoadOrCreateKey(TKey& VKey)
{
    const QString path = KeyPath();
    if (path.isEmpty())
        throw ECvException(QStringLiteral("Cannot find a folder for the key file."));
    if (ReadKey(path, VKey))
        return;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) // never replace what is there
        ThrowUnusableKey(path);
    CreateKey(path, KeyFolder());
    if (!ReadKey(path, VKey))
        ThrowUnusableKey(path);
}

QByteArray Encrypt(const TKey& AKey, const QByteArray& APlain)
{
    QByteArray out(KNonceSize + APlain.size() + KTagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* cipher = nonce + KNonceSize;
    unsigned char* tag = cipher + APlain.size();
    TCipherContext ctx = NewContext();
    int length = 0, final = 0;
    if (RAND_bytes(nonce, KNonceSize) != 1 || !ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, AKey.Data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, KAssociatedData, sizeof(KAssociatedData)) !=
            1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &length,
                          reinterpret_cast<const unsigned char*>(APlain.constData()),
                          int(APlain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + length, &final) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, KTagSize, tag) != 1)
        throw ECvException(QStringLiteral("Cannot protect the password."));
    return out;
}

// The plain bytes, or false when the value was not made with this key or was altered.
bool Decrypt(const TKey& AKey, const QByteArray& ASealed, QByteArray& VPlain)
{
    if (ASealed.size() < KNonceSize + KTagSize)
        return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(ASealed.constData());
    const unsigned char* cipher = nonce + KNonceSize;
    const int cipherSize = int(ASealed.size() - KNonceSize - KTagSize);
    QByteArray tag = ASealed.right(KTagSize);
    VPlain = QByteArray(cipherSize, Qt::Uninitialized);
    TCipherContext ctx = NewContext();
    int length = 0, final = 0;
    return ctx &&
           EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, AKey.Data(), nonce) == 1 &&
           EVP_DecryptUpdate(ctx.get(), nullptr, &length, KAssociatedData,
                             sizeof(KAssociatedData)) == 1 &&
           EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(VPlain.data()), &length,
                             cipher, cipherSize) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, KTagSize, tag.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(VPlain.data()) + length,
                               &final) == 1;
}

} // namespace

QString CvProtectSecret(const QString& APlain)
{
    if (APlain.isEmpty())
        return {};
    TKey key;
    LoadOrCreateKey(key);
    TSecretBytes plain(APlain.toUtf8());
    return QLatin1String(KPrefix) + QString::fromLatin1(Encrypt(key, plain.Bytes()).toBase64());
}

QString CvUnprotectSecret(const QString& AStored)
{
    if (!AStored.startsWith(QLatin1String(KPrefix)))
        return AStored;
    const auto decoded = QByteArray::fromBase64Encoding(
        AStored.mid(int(sizeof(KPrefix) - 1)).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    TKey key;
    if (!decoded || !ReadKey(KeyPath(), key))
        return {};
    TSecretBytes plain{QByteArray()};
    if (!Decrypt(key, *decoded, plain.Bytes()))
        return {};
    return QString::fromUtf8(plain.Bytes());
}
