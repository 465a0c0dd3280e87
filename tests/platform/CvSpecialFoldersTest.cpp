/*
 * Checks how the data, configuration and documents folders follow from HOME, XDG_DATA_HOME and
 * XDG_CONFIG_HOME. An absolute XDG path wins; otherwise a fixed folder below the home directory is
 * used. Each case sets its variables through TScopedEnvironment objects before it asks for the
 * folders.
 */
#include "platform/CvSpecialFolders.h"

#include "tests/platform/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using TValue = std::optional<QByteArray>;

struct TFolderCase {
    const char* Why;
    TValue Home, DataHome, ConfigHome;
    QString Common, User, Documents;
};

TEST(SpecialFolders, EnvironmentThenHome)
{
    // Trailing slashes vanish: "/conf/" gives "/conf", and HOME "/home/u/" does not lead to a
    // double slash.
    const TFolderCase cases[] = {
        {"XDG variables set", "/home/u", "/data", "/conf/", "/data", "/conf", "/home/u/Documents"},
        {"XDG variables unset", "/home/u", std::nullopt, std::nullopt, "/home/u/.local/share",
         "/home/u/.config", "/home/u/Documents"},
        {"XDG variables empty", "/home/u/", "", "", "/home/u/.local/share", "/home/u/.config",
         "/home/u/Documents"},
        {"relative XDG paths are invalid", "/home/u", "rel/data", "./conf", "/home/u/.local/share",
         "/home/u/.config", "/home/u/Documents"},
    };
    for (const TFolderCase& c : cases) {
        const TScopedEnvironment home("HOME", c.Home), data("XDG_DATA_HOME", c.DataHome),
            config("XDG_CONFIG_HOME", c.ConfigHome);
        EXPECT_EQ(CvCommonAppDataFolder(), c.Common) << c.Why;
        EXPECT_EQ(CvUserAppDataFolder(), c.User) << c.Why;
        EXPECT_EQ(CvDocumentsFolder(), c.Documents) << c.Why;
    }
}

TEST(SpecialFolders, WithoutHomeTheAccountsHomeIsUsed)
{
    const TScopedEnvironment home("HOME", std::nullopt), data("XDG_DATA_HOME", std::nullopt);
    const QString folder = CvCommonAppDataFolder();
    // The account's home differs between machines, so only the shape of the path is checked:
    // absolute, with the usual suffix.
    EXPECT_TRUE(folder.startsWith(u'/')) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/.local/share"))) << folder.toStdString();
}

} // namespace
