#include "platform/CvProtectedStorage.h"

#include "platform/CvException.h"
#include "platform/CvSpecialFolders.h"
#include "platform/CvUtf8Text.h"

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
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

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

const char KeyName[] = "secret.key";

QString KeyPath()
{
    const QString folder = KeyFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + QLatin1String(KeyName);
}

enum class TKeyState { Usable, Missing, Unusable };

// Reads the key file. It is used only when it is a regular file of the user's own, with no
// permission for anyone else, holding exactly one key; a link is not followed (whoever controls
// where it points would hold the key). VProblem says why a file that is there is not used.
TKeyState ReadKey(const QString& APath, TKey& VKey, QString& VProblem)
{
    // Non-blocking, so something other than a file under that name cannot hang the program.
    TFd fd(::open(QFile::encodeName(APath).constData(),
                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (fd.Get() < 0 && errno == ENOENT)
        return TKeyState::Missing;
    struct stat info {};
    if (fd.Get() < 0)
        VProblem = errno == ELOOP
                       ? QStringLiteral("is a symbolic link")
                       : QStringLiteral("cannot be opened (%1)").arg(qt_error_string(errno));
    else if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        VProblem = QStringLiteral("is not a regular file");
    else if (info.st_uid != ::geteuid())
        VProblem = QStringLiteral("belongs to another user");
    else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        VProblem = QStringLiteral("is open to other users (mode %1)")
                       .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    else if (info.st_size != KKeySize)
        VProblem = QStringLiteral("is damaged");
    if (!VProblem.isEmpty())
        return TKeyState::Unusable;
    ssize_t n;
    do
        n = ::read(fd.Get(), VKey.Data(), KKeySize);
    while (n < 0 && errno == EINTR);
    if (n == KKeySize)
        return TKeyState::Usable;
    VProblem = QStringLiteral("cannot be read");
    return TKeyState::Unusable;
}

QString KeyProblemText(const QString& APath, const QString& AProblem)
{
    return QStringLiteral("The key file \"%1\" %2, so it is not used.").arg(APath, AProblem);
}

bool WriteKey(int AFd, const TKey& AKey)
{
    ssize_t n;
    do
        n = ::write(AFd, AKey.Data(), KKeySize);
    while (n < 0 && errno == EINTR);
    return n == KKeySize && ::fsync(AFd) == 0;
}

[[noreturn]] void ThrowKeyError(const QString& APath, int AError)
{
    throw ECvException(QStringLiteral("Cannot create the key file \"%1\". %2")
                           .arg(APath, qt_error_string(AError)));
}

// The key's folder, opened: made with mode 0700 when missing, and brought to 0700 when it is
// there. One that is not a folder of the user's own is not used (a link to a folder of the
// user's own is: the key file itself is checked as strictly either way).
int OpenKeyFolder(const QString& AFolder, const QString& AKeyPath)
{
    const QByteArray folder = QFile::encodeName(AFolder);
    if (!QDir().mkpath(QFileInfo(AFolder).absolutePath()) ||
        (::mkdir(folder.constData(), S_IRWXU) != 0 && errno != EEXIST))
        ThrowKeyError(AKeyPath, errno);
    TFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0)
        ThrowKeyError(AKeyPath, errno);
    if (info.st_uid != ::geteuid())
        throw ECvException(
            QStringLiteral(
                "The folder \"%1\" belongs to another user, so no key file is made there.")
                .arg(AFolder));
    if ((info.st_mode & 07777) != S_IRWXU && ::fchmod(fd.Get(), S_IRWXU) != 0)
        ThrowKeyError(AKeyPath, errno);
    return fd.Release();
}

// Makes a new key file. The key is written to a new file of mode 0600 (O_EXCL) first and then
// linked under its name, so the name never shows a partly written key, and an existing key file
// (one made at the same moment by another instance) is never replaced.
void CreateKey(const QString& APath, const QString& AFolder)
{
    TFd folder(OpenKeyFolder(AFolder, APath));
    TKey key;
    unsigned char suffix[8];
    if (RAND_bytes(key.Data(), KKeySize) != 1 || RAND_bytes(suffix, sizeof suffix) != 1)
        throw ECvException(QStringLiteral("Cannot make a random key."));
    const QByteArray temp =
        QByteArray(KeyName) + '.' +
        QByteArray(reinterpret_cast<const char*>(suffix), sizeof suffix).toHex();
    TFd fd(::openat(folder.Get(), temp.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.Get() < 0)
        ThrowKeyError(APath, errno);
    int error = 0;
    errno = 0;
    if (::fchmod(fd.Get(), S_IRUSR | S_IWUSR) != 0 || !WriteKey(fd.Get(), key) ||
        ::linkat(folder.Get(), temp.constData(), folder.Get(), KeyName, 0) != 0)
        error = errno != 0 ? errno : EIO;
    ::unlinkat(folder.Get(), temp.constData(), 0);
    if (error != 0 && error != EEXIST)
        ThrowKeyError(APath, error);
}

void LoadOrCreateKey(TKey& VKey)
{
    const QString path = KeyPath();
    if (path.isEmpty())
        throw ECvException(QStringLiteral("Cannot find a folder for the key file."));
    QString problem;
    TKeyState state = ReadKey(path, VKey, problem);
    if (state == TKeyState::Missing) {
        CreateKey(path, KeyFolder());
        state = ReadKey(path, VKey, problem);
    }
    if (state != TKeyState::Usable) // never replace what is there
        throw ECvException(
            KeyProblemText(path, problem.isEmpty() ? QStringLiteral("is missing") : problem));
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

bool CvIsProtectedSecret(const QString& AStored)
{
    return AStored.startsWith(QLatin1String(KPrefix));
}

QString CvKeyFileProblem()
{
    const QString path = KeyPath();
    TKey key;
    QString problem;
    if (path.isEmpty() || ReadKey(path, key, problem) != TKeyState::Unusable)
        return {};
    return KeyProblemText(path, problem);
}

QString CvUnprotectSecret(const QString& AStored)
{
    if (!CvIsProtectedSecret(AStored))
        return AStored;
    const auto decoded = QByteArray::fromBase64Encoding(
        AStored.mid(int(sizeof(KPrefix) - 1)).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    TKey key;
    QString problem;
    if (!decoded || ReadKey(KeyPath(), key, problem) != TKeyState::Usable)
        return {};
    TSecretBytes plain{QByteArray()};
    if (!Decrypt(key, *decoded, plain.Bytes()))
        return {};
    return CvUtf8Text(plain.Bytes());
}
