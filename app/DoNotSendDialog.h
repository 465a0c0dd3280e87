#pragma once
// "Do-Not-Send List": the addresses no run sends to (TDoNotSendList), edited in a dialog of its
// own. Add takes the typed address (one that is no address, or one listed already, is said in a
// box and not added), Remove the selected lines, Import the addresses of a text file's lines
// (how many were added, and how many lines were no address, in a box), Export writes the lines
// to a file. Every change is saved to the list's file at once; a save that fails says why in a
// box and the change stays in the dialog (the next one tries again).
//
// Boxes and file dialogs go through the seam (TCvUserInterface); the file names come from the
// window's own askers, so they open in its remembered folders. The dialog is window-modal and
// does not block (open()). Main thread.

#include "mailing/session/DoNotSendList.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCvUserInterface;

class TDoNotSendDialog : public QDialog {
    Q_OBJECT

public:
    using TAskFileName = std::function<QString()>;

    // AList and AUserInterface must outlive the dialog; AFileName is where AList is kept.
    TDoNotSendDialog(TDoNotSendList& AList, QString AFileName, TCvUserInterface& AUserInterface,
                     TAskFileName AAskImport, TAskFileName AAskExport, QWidget* AParent);

    QListWidget* ListAddresses; // the list's lines
    QLineEdit* EditAddress;     // the address to add
    QPushButton* ButtonAdd;
    QPushButton* ButtonRemove; // removes the selected lines
    QPushButton* ButtonImport; // "Import from File..."
    QPushButton* ButtonExport; // "Export to File..."
    QPushButton* ButtonClose;
    QLabel* LabelCount; // "3 addresses"

    void ButtonAddClick();
    void ButtonRemoveClick();
    void ButtonImportClick();
    void ButtonExportClick();

private:
    void Show();
    void Save();
    TDoNotSendList& FList;
    QString FFileName;
    TCvUserInterface& FUI;
    TAskFileName FAskImport;
    TAskFileName FAskExport;
};
