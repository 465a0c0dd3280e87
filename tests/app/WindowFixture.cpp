#include "WindowFixture.h"

#include "mailing/text/TextHelpers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

void EnsureTestApplication()
{
    // QApplication keeps a reference to the argument count and uses the argument array later, so
    // both must outlive this call.
    static int Argc = 1;
    static char Name[] = "test_app";
    static char* Argv[] = {Name, nullptr};
    // Kept until the process ends: destroying it among the static destructors would run after
    // Qt's own globals are gone.
    static QApplication* const Application = new QApplication(Argc, Argv);
    Q_UNUSED(Application);
}

void SetCurrentRow(QAbstractItemView* AList, int ARow, bool ASelect)
{
    AList->selectionModel()->setCurrentIndex(AList->model()->index(ARow, 0),
                                             ASelect ? QItemSelectionModel::ClearAndSelect
                                                     : QItemSelectionModel::NoUpdate);
}

void SelectRow(QAbstractItemView* AList, int ARow)
{
    AList->selectionModel()->select(AList->model()->index(ARow, 0), QItemSelectionModel::Select);
}

QStringList SelectedTexts(const QAbstractItemView* AList)
{
    QModelIndexList Rows = AList->selectionModel()->selectedRows();
    // The selection model gives rows in no promised order; sorting the indexes puts the texts in
    // list order.
    std::sort(Rows.begin(), Rows.end());
    QStringList Texts;
    for (const QModelIndex& Row : Rows)
        Texts << Row.data().toString();
    return Texts;
}

TWindowTest::TWindowTest()
{
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        // An unset variable is kept as nullopt, apart from an empty one, so that the destructor
        // can unset it again.
        FSaved.push_back({Name, qEnvironmentVariableIsSet(Name)
                                    ? std::optional<QByteArray>(qgetenv(Name))
                                    : std::nullopt});
        qputenv(Name, QFile::encodeName(FHome.path()));
    }
}

TWindowTest::~TWindowTest()
{
    // Destroying the window writes the settings, so it must happen while the variables still name
    // the temporary folder.
    FWindow.reset();
    for (const TSavedVariable& Saved : FSaved) {
        if (Saved.Value)
            qputenv(Saved.Name, *Saved.Value);
        else
            qunsetenv(Saved.Name);
    }
}

Tf_main& TWindowTest::Restart()
{
    // Without this reset the assignment below would build the new window before the old one had
    // written its settings.
    FWindow.reset();
    FWindow = std::make_unique<Tf_main>(FUI);
    return *FWindow;
}

QAction* TWindowTest::Action(const char* AName) const
{
    QAction* Found = FWindow->findChild<QAction*>(QString::fromLatin1(AName));
    EXPECT_NE(Found, nullptr) << AName;
    return Found;
}

QString TWindowTest::TempPath(const QString& AName) const
{
    return FHome.filePath(AName);
}

QString TWindowTest::SettingsPath() const
{
    // The program's file name and "settings.ini" are joined without a separator: a program named
    // "tests" gives "testssettings.ini".
    return FHome.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                          QStringLiteral("settings.ini"));
}

void TWindowTest::WriteFile(const QString& AName, const QByteArray& ABytes) const
{
    QFile File(TempPath(AName));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(ABytes);
}

QByteArray TWindowTest::ReadFile(const QString& AName) const
{
    // A file that cannot be opened gives the same empty result as an empty file.
    QFile File(QDir::isAbsolutePath(AName) ? AName : TempPath(AName));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}
