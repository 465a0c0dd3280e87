// The retry intervals and the per-account sending limits in the settings file: written and read
// back, each account under its own key, and file texts of the wrong form left out.

#include "mailing/settings/SendingPace.h"
#include "platform/CvIniFile.h"

#include "tests/support/CvQtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SendingPaceTest, EachAccountKeepsItsLimitsInTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    TSendingPace pace;
    pace.RetryIntervals = {60, 120};
    pace.Limits.insert(CvLimitsAccount("SMTP.Example.org", "alice"), {30, 0, 500});
    pace.Limits.insert(CvLimitsAccount("smtp.example.org", "bob=x"), {0, 100, 0});
    {
        TCvIniFile file(path);
        pace.Write(file);
        file.UpdateFile();
    }
    const TCvIniFile file(path);
    EXPECT_EQ(file.ReadString("settings", "retry_intervals", {}), "60,120");
    EXPECT_EQ(file.ReadString("sending_limits", "alice@smtp.example.org", {}), "30,0,500");
    TSendingPace alice;
    alice.Read(file, "smtp.example.org", "alice");
    EXPECT_EQ(alice.RetryIntervals, QList<int>({60, 120}));
    EXPECT_EQ(alice.LimitsOf("smtp.EXAMPLE.org", "alice"), TSendingLimits({30, 0, 500}));
    EXPECT_FALSE(alice.LimitsOf("smtp.example.org", "bob=x").Any()) << "only the file's account";
    TSendingPace bob;
    bob.Read(file, "smtp.example.org", "bob=x");
    EXPECT_EQ(bob.LimitsOf("smtp.example.org", "bob=x"), TSendingLimits({0, 100, 0}))
        << "a user name with '=' is kept under its encoded key";
}

TEST(SendingPaceTest, RetryIntervalsOfTheWrongFormAreLeftOut)
{
    const struct {
        const char* Text;
        std::optional<QList<int>> Read;
    } rows[] = {
        {"300,900,1800", QList<int>({300, 900, 1800})},
        {" 1, 2 ,3", QList<int>({1, 2, 3})},
        {"", std::nullopt},
        {"300,,900", std::nullopt},
        {"-5", std::nullopt},
        {"86401", std::nullopt},                   // longer than a day
        {"1,2,3,4,5,6,7,8,9,10,11", std::nullopt}, // more than ten tries
        {"ten", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(CvRetryIntervalsFromText(QString::fromLatin1(row.Text)), row.Read);
    }
}

} // namespace
