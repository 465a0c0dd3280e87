// The Recipients tab: the entry field, Add/Modify/Delete, and the list's pop-up menu with the
// recipient list files: one entry per line (CvLoadTextLines / CvSaveTextLines), or, for a name
// ending in ".csv" or ".tsv", a table whose rows are entries with fields (TableRecipients.h);
// a list saved as ".csv" keeps its fields.
#include "app/u_main.h"

#include "mailing/job/DeliveryAddresses.h"
#include "mailing/session/ListMerge.h"
#include "mailing/session/TableRecipients.h"
#include "mailing/text/DelimitedTable.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QLabel>
#include <QLineEdit>

namespace {

const QString ListFilter = QStringLiteral("Email lists (*.elst)|*.elst");
const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");
// Export offers every name, and gives a typed name without an extension ".txt".
const QString ExportFilter = QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*");

} // namespace

void Tf_main::BindRecipients()
{
    connect(&FSession.Recipients(), &TEntryList::Changed, this, &Tf_main::RefreshRecipientCount);
    // Asked only for the rows a view shows, so a long list costs nothing more.
    FRecipientsView.Model().SetMarkRule(
        [](const QString& AEntry) { return !CvEntryAddresses(AEntry).has_value(); },
        QStringLiteral("Not an e-mail address: it will be skipped."));
}

void Tf_main::RefreshRecipientCount()
{
    Label11->setText(IntToStrPadded(0, FSession.Recipients().Count()));
}

void Tf_main::Button3Click()
{
    TEntryList& Recipients = FSession.Recipients();
    const QString Text = Edit3->text();
    if (!Recipients.Contains(Text))
        Recipients.Add(Text);
    Recipients.SwitchSortedOn();
    Recipients.MakeCurrentIfListed(Text);
    RefreshRecipientCount();
}

void Tf_main::Button4Click()
{
    TEntryList& Recipients = FSession.Recipients();
    const int Current = Recipients.CurrentIndex();
    if (Current < 0)
        return;
    const QString Text = Edit3->text();
    Recipients.Replace(Current, Text);
    Recipients.SwitchSortedOn();
    Recipients.MakeCurrentIfListed(Text);
}

void Tf_main::Button2Click()
{
    TEntryList& Recipients = FSession.Recipients();
    const int Current = Recipients.CurrentIndex();
    if (Current < 0)
        return;
    Recipients.RemoveAt(Current);
    Edit3->clear();
    RefreshRecipientCount();
}

void Tf_main::ListBox2Click()
{
    TEntryList& Recipients = FSession.Recipients();
    const int Current = Recipients.CurrentIndex();
    if (Current >= 0)
        Edit3->setText(Recipients.Entry(Current));
}

void Tf_main::Edit3Change()
{
    TEntryList& Recipients = FSession.Recipients();
    RefreshRecipientCount();
    Recipients.MakeCurrentIfListed(Edit3->text());
}

void Tf_main::Edit3KeyUp()
{
    TEntryList& Recipients = FSession.Recipients();
    Recipients.MakeCurrentIfListed(Edit3->text());
}

namespace {

// The entries with their fields, as CvTableRecipients reads them back: the entry column first.
TDelimitedTable ListTable(const TEntryList& AList)
{
    TDelimitedTable Table;
    Table.Columns = QStringList{CvEntryColumnName()} + AList.Columns();
    Table.Rows.reserve(AList.Count());
    for (int Row = 0; Row < AList.Count(); ++Row) {
        QStringList Values = AList.Fields(Row).Values;
        Values.resize(AList.Columns().size());
        Values.prepend(AList.Entries()[Row]);
        Table.Rows << Values;
    }
    return Table;
}

bool IsCsvFileName(const QString& AFileName)
{
    return AFileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

} // namespace

// A file that cannot be read reaches the default error box, and a table without addresses a
// box of its own; the list is then unchanged.
void Tf_main::MergeListFile(const QString& AFilter)
{
    TEntryList& Recipients = FSession.Recipients();
    const QString FileName = AskOpenFileName(TFileKind::RecipientList, AFilter);
    if (FileName.isEmpty()) {
        Edit3Change();
        return;
    }
    TListMerge Merge;
    if (CvIsTableFileName(FileName)) {
        TTableRecipients Table;
        try {
            Table = CvTableRecipients(CvReadDelimitedTable(CvLoadFileBytes(FileName)));
        } catch (const EListError& AError) {
            FUI.ShowMessage(TCvMessageKind::Error, AError.Message());
            return;
        }
        Merge = CvMergeIntoList(Recipients, Table);
    } else {
        Merge = CvMergeIntoList(Recipients, CvLoadTextLines(FileName));
    }
    Edit3Change();
    FUI.ShowMessage(TCvMessageKind::Information, CvListMergeText(Merge));
}

void Tf_main::SaveListFile(const QString& AFilter)
{
    TEntryList& Recipients = FSession.Recipients();
    const QString FileName = AskSaveFileName(TFileKind::RecipientList, AFilter);
    if (FileName.isEmpty())
        return;
    try {
        if (IsCsvFileName(FileName))
            CvSaveFileBytes(FileName, CvDelimitedTableCsv(ListTable(Recipients)));
        else
            CvSaveTextLines(FileName, Recipients.Entries());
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

// Differs from Loadfromfile1Click only in the dialog's filter: the file is read and merged the
// same way.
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
    SaveListFile(ExportFilter);
}

void Tf_main::ClearList1Click()
{
    TEntryList& Recipients = FSession.Recipients();
    if (!FUI.AskYesNo(QStringLiteral("Are you sure?")))
        return;
    Recipients.Clear();
    Edit3->clear();
    RefreshRecipientCount();
}

void Tf_main::DeleteAllSelected1Click()
{
    TEntryList& Recipients = FSession.Recipients();
    Recipients.RemoveRows(FRecipientsView.SelectedRows());
    Edit3->clear();
    RefreshRecipientCount();
}
