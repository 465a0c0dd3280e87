// The Recipients tab: the entry field, Add/Modify/Delete, and the list's pop-up menu with the
// recipient list files (one entry per line; see CvLoadTextLines / CvSaveTextLines).
#include "app/u_main.h"

#include "mailing/text/TextHelpers.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QLabel>
#include <QLineEdit>

namespace {

const QString ListFilter = QStringLiteral("Email lists (*.elst)|*.elst");
const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");

} // namespace

void Tf_main::RefreshRecipientCount()
{
    Label11->setText(IntToStrPadded(0, FRecipients.Count()));
}

void Tf_main::Button3Click()
{
    const QString Text = Edit3->text();
    if (!FRecipients.Contains(Text))
        FRecipients.Add(Text);
    FRecipients.SwitchSortedOn();
    FRecipients.MakeCurrentIfListed(Text);
    RefreshRecipientCount();
}

void Tf_main::Button4Click()
{
    const int Current = FRecipients.CurrentIndex();
    if (Current < 0)
        return;
    const QString Text = Edit3->text();
    FRecipients.Replace(Current, Text);
    FRecipients.SwitchSortedOn();
    FRecipients.MakeCurrentIfListed(Text);
}

void Tf_main::Button2Click()
{
    const int Current = FRecipients.CurrentIndex();
    if (Current < 0)
        return;
    FRecipients.RemoveAt(Current);
    Edit3->clear();
    RefreshRecipientCount();
}

void Tf_main::ListBox2Click()
{
    const int Current = FRecipients.CurrentIndex();
    if (Current >= 0)
        Edit3->setText(FRecipients.Entry(Current));
}

void Tf_main::Edit3Change()
{
    RefreshRecipientCount();
    FRecipients.MakeCurrentIfListed(Edit3->text());
}

void Tf_main::Edit3KeyUp()
{
    FRecipients.MakeCurrentIfListed(Edit3->text());
}

// A file that cannot be read reaches the default error box; the list is then unchanged.
void Tf_main::MergeListFile(const QString& AFilter)
{
    const QString FileName = AskOpenFileName(TFileKind::RecipientList, AFilter);
    if (!FileName.isEmpty())
        FRecipients.AddNew(CvLoadTextLines(FileName));
    Edit3Change();
}

void Tf_main::SaveListFile(const QString& AFilter)
{
    const QString FileName = AskSaveFileName(TFileKind::RecipientList, AFilter);
    if (FileName.isEmpty())
        return;
    try {
        CvSaveTextLines(FileName, FRecipients.Entries());
    } catch (const ECvException&) {
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to save file."));
        return;
    }
    FUI.ShowMessage(TCvMessageKind::Information, QStringLiteral("File saved succesfully."));
}

void Tf_main::Loadfromfile1Click()
{
    MergeListFile(ListFilter);
}

void Tf_main::Import1Click()
{
    MergeListFile(AllFilesFilter);
}

void Tf_main::SavetoFile1Click()
{
    SaveListFile(ListFilter);
}

void Tf_main::Export1Click()
{
    SaveListFile(AllFilesFilter);
}

void Tf_main::ClearList1Click()
{
    if (!FUI.AskYesNo(QStringLiteral("Are you sure?")))
        return;
    FRecipients.Clear();
    Edit3->clear();
    RefreshRecipientCount();
}

void Tf_main::DeleteAllSelected1Click()
{
    FRecipients.RemoveSelected();
    Edit3->clear();
    RefreshRecipientCount();
}
