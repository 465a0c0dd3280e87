#pragma once
// A real main window, offscreen, with a scripted user-interface seam and HOME / XDG folders in a
// temporary folder of its own (the settings file and the password key land there).

#include "app/u_main.h"
#include "platform/ui/CvScriptedUserInterface.h"
#include "tests/support/CvQtPrinters.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

class QAction;
class QAbstractItemView;

// A list control driven as the user's keyboard and mouse would: the focus mark moved to a row
// (selecting it too when asked), a row added to the selection, the selected rows' texts.
void SetCurrentRow(QAbstractItemView* AList, int ARow, bool ASelect = false);
void SelectRow(QAbstractItemView* AList, int ARow);
QStringList SelectedTexts(const QAbstractItemView* AList);

// The one application object of the test program, made on first use.
void EnsureTestApplication();

// Made before the scripted seam, whose timer needs the application object.
struct TTestApplicationFirst {
    TTestApplicationFirst() { EnsureTestApplication(); }
};

class TWindowTest : private TTestApplicationFirst, public ::testing::Test {
protected:
    TWindowTest();
    ~TWindowTest() override;

    // A new window; the previous one of this test, if any, is destroyed first (which writes the
    // settings), as a restart of the program does.
    Tf_main& Restart();
    void CloseWindow() { FWindow.reset(); }
    Tf_main& Window() { return *FWindow; }
    QAction* Action(const char* AName) const;

    QString TempPath(const QString& AName) const;
    // Path of the settings file the window uses.
    QString SettingsPath() const;
    void WriteFile(const QString& AName, const QByteArray& ABytes) const;
    QByteArray ReadFile(const QString& AName) const;

    TCvScriptedUserInterface FUI;

private:
    struct TSavedVariable {
        const char* Name;
        std::optional<QByteArray> Value;
    };
    QTemporaryDir FHome;
    std::vector<TSavedVariable> FSaved;
    std::unique_ptr<Tf_main> FWindow;
};
