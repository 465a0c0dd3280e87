/*
 * Finds the base folders from the environment, with the home folder as the fallback for the XDG
 * variables and the account database as the fallback for HOME. An empty string travels up through
 * the helpers to mean that no folder was found.
 */
#include "platform/CvSpecialFolders.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Only absolute paths count: a relative XDG_* value is invalid by the base-directory rules.
QString AbsoluteFromEnvironment(const char* AName)
{
    const QByteArray value = qgetenv(AName);
    if (value.isEmpty() || !value.startsWith('/'))
        return {};
    return QDir::cleanPath(QFile::decodeName(value));
}

QString HomeFolder()
{
    const QString home = AbsoluteFromEnvironment("HOME");
    if (!home.isEmpty())
        return home;
    // No HOME in the environment: the account database still knows the user's home.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A missing account is no error for getpwuid_r: it returns 0 and leaves result null, so both
    // are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_dir || result->pw_dir[0] != '/')
        return {};
    return QDir::cleanPath(QFile::decodeName(result->pw_dir));
}

QString EnvironmentOrHome(const char* AName, const QString& AUnderHome)
{
    const QString folder = AbsoluteFromEnvironment(AName);
    if (!folder.isEmpty())
        return folder;
    const QString home = HomeFolder();
    // With HOME "/home/u" and ".config" this gives "/home/u/.config".
    return home.isEmpty() ? QString() : QDir::cleanPath(home + u'/' + AUnderHome);
}

} // namespace

QString CvCommonAppDataFolder()
{
    return EnvironmentOrHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString CvUserAppDataFolder()
{
    return EnvironmentOrHome("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString CvDocumentsFolder()
{
    const QString home = HomeFolder();
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/Documents"));
}
