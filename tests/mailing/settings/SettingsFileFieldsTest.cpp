// The recipient list's fields in the settings file: every value comes back as it was (line
// breaks, quotes, backslashes included), older files read as lists without fields, and records
// left behind for other entries give those entries nothing.

#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"

#include "tests/support/CvQtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TSettingsFileFieldsTest : public ::testing::Test {
protected:
    QString Path() const { return FDir.filePath(QStringLiteral("corvelle.ini")); }
    void Save(const TMainSettings& ASettings)
    {
        TCvIniFile File(Path());
        WriteMainSettingsWithoutSecrets(File, ASettings, false);
        File.UpdateFile();
    }
    void WriteText(const QByteArray& AText)
    {
        QFile File(Path());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(AText);
    }
    TMainSettings Load() const
    {
        TMainSettings Settings;
        ReadMainSettings(TCvIniFile(Path()), Settings);
        return Settings;
    }

    QTemporaryDir FDir;
};

TEST_F(TSettingsFileFieldsTest, EveryValueComesBackAsItWas)
{
    TMainSettings Settings;
    Settings.Recipients = {"\"Doe, John\" <j@x.org>", "zoë@x.org", "typed@x.org", "last@x.org"};
    Settings.RecipientColumns = {"Name", "Email", "Note", "Certificate"};
    Settings.RecipientFields = {
        {"Doe, John", "j@x.org", "line one\r\nline two\nthree\rfour", "C:\\certs\\j.pdf"},
        {"Zoë", "zoë@x.org", "  blanks at both ends  ", "\"quoted\""},
        {}, // added by hand: no values
        {"Last", "last@x.org", "\\r is no line break, \\\\ no backslash", ""},
    };
    Save(Settings);
    const TMainSettings Read = Load();
    EXPECT_EQ(Read.Recipients, Settings.Recipients);
    EXPECT_EQ(Read.RecipientColumns, Settings.RecipientColumns);
    EXPECT_EQ(Read.RecipientFields, Settings.RecipientFields);

    // Saved again without fields: nothing of the old ones is read back.
    Settings.RecipientColumns.clear();
    Settings.RecipientFields.clear();
    Save(Settings);
    EXPECT_TRUE(Load().RecipientColumns.isEmpty());
    EXPECT_TRUE(Load().RecipientFields.isEmpty());
}

TEST_F(TSettingsFileFieldsTest, AnOlderFileReadsAsAListWithoutFields)
{
    WriteText("[eMail]\r\nrecipientCount=2\r\nrecipient0=a@x.org\r\nrecipient1=b@x.org\r\n");
    const TMainSettings Read = Load();
    EXPECT_EQ(Read.Recipients, QStringList({"a@x.org", "b@x.org"}));
    EXPECT_TRUE(Read.RecipientColumns.isEmpty());
    EXPECT_TRUE(Read.RecipientFields.isEmpty());
}

// An older program rewrote the list and left the records of the entries it had then.
TEST_F(TSettingsFileFieldsTest, RecordsOfOtherEntriesGiveThoseEntriesNoValues)
{
    WriteText("[eMail]\r\n"
              "recipientCount=3\r\nrecipient0=a@x.org\r\nrecipient1=new@x.org\r\n"
              "recipient2=c@x.org\r\n"
              "recipientColumns=entry,Name\r\n"
              "recipientFieldsCount=2\r\n"
              "recipientFields0=a@x.org,Ann,too many\r\n"
              "recipientFields1=b@x.org,Bob\r\n");
    const TMainSettings Read = Load();
    EXPECT_EQ(Read.RecipientColumns, QStringList({"Name"}));
    EXPECT_EQ(Read.RecipientFields, (QList<QStringList>{{"Ann"}, {}, {}}))
        << "values beyond the columns are dropped; b's record is not new@x.org's";
}

TEST_F(TSettingsFileFieldsTest, AColumnsKeyNotOfThisFormIsNoColumns)
{
    for (const QByteArray& Columns :
         {QByteArray("Name,Email"), QByteArray("entry"), QByteArray("")}) {
        SCOPED_TRACE(Columns.toStdString());
        WriteText("[eMail]\r\nrecipientCount=1\r\nrecipient0=a@x.org\r\nrecipientColumns=" +
                  Columns + "\r\nrecipientFieldsCount=1\r\nrecipientFields0=a@x.org,Ann\r\n");
        EXPECT_TRUE(Load().RecipientColumns.isEmpty());
    }
}

} // namespace
