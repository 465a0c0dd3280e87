// The do-not-send list from the window: its dialog from the recipient list's pop-up menu, and
// the log's "Add to Do-Not-Send List" for the recipients of the selected lines. The list is read
// anew before each use, so an edit of its file made meanwhile is never overwritten.
#include "app/u_main.h"

#include "app/DoNotSendDialog.h"
#include "platform/ui/CvUserInterface.h"

#include <QListWidget>

namespace {

const QString ListFilter = QStringLiteral("Text files (*.txt)|*.txt|All files (*)|*");

} // namespace

QString Tf_main::ReloadDoNotSend()
{
    const QString File = CvDefaultDoNotSendFile();
    return File.isEmpty() ? QString() : FDoNotSend.Load(File);
}

void Tf_main::SaveDoNotSend()
{
    FDoNotSend.Save(CvDefaultDoNotSendFile());
}

void Tf_main::DoNotSendList1Click()
{
    if (const QString Problem = ReloadDoNotSend(); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error, Problem);
        return;
    }
    auto* Dialog = new TDoNotSendDialog(
        FDoNotSend, CvDefaultDoNotSendFile(), FUI,
        [this] { return AskOpenFileName(TFileKind::RecipientList, ListFilter); },
        [this] { return AskSaveFileName(TFileKind::RecipientList, ListFilter); }, this);
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    Dialog->open();
}

void Tf_main::AddtoDoNotSendList1Click()
{
    QStringList Entries;
    for (const QListWidgetItem* Item : ListBox3->selectedItems())
        if (const QString Entry = Item->data(Qt::UserRole).toString(); !Entry.isEmpty())
            Entries << Entry;
    if (Entries.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Information,
                        QStringLiteral("Select the log lines of the recipients to add."));
        return;
    }
    if (const QString Problem = ReloadDoNotSend(); !Problem.isEmpty()) {
        FUI.ShowMessage(TCvMessageKind::Error, Problem);
        return;
    }
    int Added = 0;
    for (const QString& Entry : Entries)
        Added += FDoNotSend.Add(Entry);
    if (Added > 0)
        SaveDoNotSend();
    FUI.ShowMessage(
        TCvMessageKind::Information,
        Added == 0 ? QStringLiteral("These recipients are on the do-not-send list "
                                    "already.")
        : Added == 1
            ? QStringLiteral("1 address was added to the do-not-send list.")
            : QStringLiteral("%1 addresses were added to the do-not-send list.").arg(Added));
}
