// The recipient list read from a table: the entries and their fields in the real window, the
// columns shown with a header, a table without addresses refused, the fields saved as CSV and
// kept across restarts, and older settings files still read.
#include "WindowFixture.h"

#include "platform/CvIniFile.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// A BOM, semicolons, quoted fields holding the delimiter, a comma and a line break, non-ASCII
// names, and a row without an address.
const QByteArray Certificates = "\xEF\xBB\xBF"
                                "Name;Email;Company;Certificate\r\n"
                                "\"Doe, John\";j@example.org;\"Acme; Inc\";john.pdf\r\n"
                                "Zo\xC3\xAB M\xC3\xBCller;z@example.org;\"Line one\r\nLine two\";"
                                "\"zoe, final.pdf\"\r\n"
                                "Nobody;;;\r\n";

const QStringList CertificateEntries = {"\"Doe, John\" <j@example.org>",
                                        "\"Zoë Müller\" <z@example.org>"};
const QStringList CertificateColumns = {"Name", "Email", "Company", "Certificate"};
const QList<QStringList> CertificateFields = {
    {"Doe, John", "j@example.org", "Acme; Inc", "john.pdf"},
    {"Zoë Müller", "z@example.org", "Line one\r\nLine two", "zoe, final.pdf"}};

class TRecipientTableTest : public TWindowTest {
protected:
    Tf_main& Loaded(const QByteArray& AFile, const QString& AName = QStringLiteral("list.csv"))
    {
        Tf_main& W = Restart();
        WriteFile(AName, AFile);
        FUI.FileAnswers = {TempPath(AName)};
        W.Import1->trigger();
        return W;
    }
    static QStringList Shown(Tf_main& W, int AColumn)
    {
        QStringList Texts;
        const QAbstractItemModel* Model = W.ListBox2->model();
        for (int Row = 0; Row < Model->rowCount(); ++Row)
            Texts << Model->index(Row, AColumn).data().toString();
        return Texts;
    }
    static QStringList Header(Tf_main& W)
    {
        QStringList Names;
        const QAbstractItemModel* Model = W.ListBox2->model();
        for (int Column = 0; Column < Model->columnCount(); ++Column)
            Names << Model->headerData(Column, Qt::Horizontal).toString();
        return Names;
    }
    static QList<QStringList> FieldsOf(Tf_main& W)
    {
        QList<QStringList> Fields;
        for (int Row = 0; Row < W.RecipientList().Count(); ++Row)
            Fields << W.RecipientList().Fields(Row).Values;
        return Fields;
    }
};

TEST_F(TRecipientTableTest, ACsvFileGivesEntriesWithTheirFieldsShownUnderAHeader)
{
    Tf_main& W = Loaded(Certificates);
    EXPECT_EQ(W.RecipientList().Entries(), CertificateEntries);
    EXPECT_EQ(W.RecipientList().Columns(), CertificateColumns);
    EXPECT_EQ(FieldsOf(W), CertificateFields);
    EXPECT_EQ(FUI.Messages().value(0),
              "2 lines were added, 0 were skipped as duplicates; 0 added lines are not e-mail "
              "addresses. 1 row without an e-mail address was left out.");
    EXPECT_EQ(W.Label11->text(), "2");

    EXPECT_FALSE(W.ListBox2->isHeaderHidden() || W.ListBox2->header()->isHidden());
    EXPECT_EQ(Header(W), QStringList({"Entry", "Name", "Email", "Company", "Certificate"}));
    EXPECT_EQ(Shown(W, 0), CertificateEntries);
    EXPECT_EQ(Shown(W, 3), QStringList({"Acme; Inc", "Line one\r\nLine two"}));
    EXPECT_GT(W.ListBox2->header()->sectionSize(0),
              W.ListBox2->fontMetrics().horizontalAdvance(CertificateEntries[1]))
        << "the entry column as wide as its entries";
    EXPECT_EQ(W.ListBox2->objectName(), "ListBox2");
}

TEST_F(TRecipientTableTest, AListWithoutFieldsShowsNoHeaderAndOneColumn)
{
    Tf_main& W = Loaded("a@x.org\r\nb@x.org\r\n", QStringLiteral("list.elst"));
    EXPECT_TRUE(W.ListBox2->header()->isHidden());
    EXPECT_EQ(W.ListBox2->model()->columnCount(), 1);
    EXPECT_TRUE(W.RecipientList().Columns().isEmpty());
    // A line list merged with a table: the typed entries get empty fields.
    WriteFile("more.tsv", "email\tCity\r\nc@x.org\tRome\r\n");
    FUI.FileAnswers = {TempPath("more.tsv")};
    W.Import1->trigger();
    EXPECT_FALSE(W.ListBox2->header()->isHidden());
    EXPECT_EQ(Header(W), QStringList({"Entry", "email", "City"}));
    EXPECT_EQ(Shown(W, 2), QStringList({"", "", "Rome"}));
}

TEST_F(TRecipientTableTest, ATableWithoutAddressesIsRefusedNamingItsColumns)
{
    Tf_main& W = Loaded("old@x.org\r\n", QStringLiteral("list.elst"));
    FUI.ClearAsked();
    WriteFile("people.csv", "Name,Company,Certificate\r\nAnn,Acme,a.pdf\r\n");
    FUI.FileAnswers = {TempPath("people.csv")};
    W.Loadfromfile1->trigger();
    ASSERT_EQ(FUI.Asked().size(), 2u);
    EXPECT_EQ(FUI.Asked()[1].What, "error");
    EXPECT_EQ(FUI.Asked()[1].Text, "The file has no column of e-mail addresses. Its columns: "
                                   "Name, Company, Certificate.");
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"old@x.org"})) << "the list unchanged";
    EXPECT_TRUE(W.RecipientList().Columns().isEmpty());
}

TEST_F(TRecipientTableTest, SavedAsCsvTheListLoadsBackWithItsFields)
{
    Tf_main& W = Loaded(Certificates);
    W.Edit3->setText("typed@example.org");
    W.Button3->click(); // sorted from now on; no fields
    const QStringList Entries = W.RecipientList().Entries();
    const QList<QStringList> Fields = FieldsOf(W);
    FUI.FileAnswers = {TempPath("saved.csv")};
    W.SavetoFile1->trigger();
    EXPECT_TRUE(ReadFile("saved.csv").startsWith("entry,Name,Email,Company,Certificate\r\n"));
    FUI.FileAnswers = {TempPath("plain.txt")};
    W.Export1->trigger();
    EXPECT_EQ(ReadFile("plain.txt"), (Entries.join("\r\n") + "\r\n").toUtf8())
        << "other names: the entries only";

    Tf_main& R = Restart();
    R.RecipientList().Clear();
    FUI.FileAnswers = {TempPath("saved.csv")};
    R.Loadfromfile1->trigger();
    EXPECT_EQ(R.RecipientList().Entries(), Entries);
    EXPECT_EQ(R.RecipientList().Columns(), CertificateColumns);
    // The entry added by hand had no values; read back, they are empty ones.
    QList<QStringList> Padded = Fields;
    for (QStringList& Values : Padded)
        Values.resize(CertificateColumns.size());
    EXPECT_EQ(FieldsOf(R), Padded);
}

TEST_F(TRecipientTableTest, ARestartKeepsTheFields)
{
    Loaded(Certificates);
    Tf_main& R = Restart();
    EXPECT_EQ(R.RecipientList().Entries(), CertificateEntries);
    EXPECT_EQ(R.RecipientList().Columns(), CertificateColumns);
    EXPECT_EQ(FieldsOf(R), CertificateFields);
    EXPECT_FALSE(R.ListBox2->header()->isHidden());
}

TEST_F(TRecipientTableTest, AnOlderSettingsFileLoadsAsAListWithoutFields)
{
    WriteFile(QFileInfo(SettingsPath()).fileName(),
              "[eMail]\r\nsender=a@x.org\r\nrecipientCount=2\r\nrecipient0=Ann <ann@x.org>\r\n"
              "recipient1=bob@x.org\r\n");
    Tf_main& W = Restart();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"Ann <ann@x.org>", "bob@x.org"}));
    EXPECT_TRUE(W.RecipientList().Columns().isEmpty());
    EXPECT_TRUE(W.ListBox2->header()->isHidden());
}

// The view sorts by a column only in sorted mode, and only the view: the list, its current
// entry and the selection stay as they are.
TEST_F(TRecipientTableTest, TheHeaderSortsTheViewOnlyInSortedMode)
{
    Tf_main& W = Loaded("Email,City\r\nb@x.org,Oslo\r\nc@x.org,Athens\r\na@x.org,Rome\r\n");
    QHeaderView* Header = W.ListBox2->header();
    EXPECT_FALSE(Header->sectionsClickable()) << "the list's loaded order is shown as it is";
    W.Edit3->setText("c@x.org");
    W.Button3->click(); // no new entry; sorted from now on, c@x.org current
    EXPECT_TRUE(Header->sectionsClickable());
    SelectRow(W.ListBox2, 0); // a@x.org
    W.show();
    W.PageControl1->setCurrentWidget(W.TabSheet2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    // A click on the City header, as the user makes it.
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(Header->sectionViewportPosition(2) + Header->sectionSize(2) / 2,
                             Header->height() / 2));
    EXPECT_EQ(Header->sortIndicatorSection(), 2);
    if (Header->sortIndicatorOrder() != Qt::AscendingOrder)
        Header->setSortIndicator(2, Qt::AscendingOrder); // the style's first order
    EXPECT_EQ(Shown(W, 0), QStringList({"c@x.org", "b@x.org", "a@x.org"})) << "by city";
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"a@x.org", "b@x.org", "c@x.org"}));
    EXPECT_EQ(SelectedTexts(W.ListBox2), QStringList({"a@x.org"}));
    EXPECT_EQ(W.ListBox2->currentIndex().data().toString(), "c@x.org");
    SetCurrentRow(W.ListBox2, 1); // b@x.org, as the user moves the mark
    W.ListBox2Click();
    EXPECT_EQ(W.Edit3->text(), "b@x.org");
    W.DeleteAllSelected1->trigger();
    EXPECT_EQ(W.RecipientList().Entries(), QStringList({"b@x.org", "c@x.org"}));
    Header->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(Shown(W, 0), W.RecipientList().Entries()) << "the entry column: the list's order";
}

} // namespace
