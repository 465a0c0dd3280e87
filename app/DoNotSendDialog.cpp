#include "app/DoNotSendDialog.h"

#include "mailing/job/DeliveryAddresses.h"
#include "platform/CvRegularFile.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Counted(int ACount, const QString& AOne, const QString& AMany)
{
    return QString::number(ACount) + u' ' + (ACount == 1 ? AOne : AMany);
}

QPushButton* MakeButton(QWidget* AParent, const char* AName, const QString& AText)
{
    auto* button = new QPushButton(AText, AParent);
    button->setObjectName(QLatin1String(AName));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TDoNotSendDialog::TDoNotSendDialog(TDoNotSendList& AList, QString AFileName,
                                   TCvUserInterface& AUserInterface, TAskFileName AAskImport,
                                   TAskFileName AAskExport, QWidget* AParent)
    : QDialog(AParent), FList(AList), FFileName(std::move(AFileName)), FUI(AUserInterface),
      FAskImport(std::move(AAskImport)), FAskExport(std::move(AAskExport))
{
    setObjectName(QStringLiteral("DoNotSendDialog"));
    setWindowTitle(QStringLiteral("Do-Not-Send List"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("No mailing run sends to these addresses (letter case ignored)."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    ListAddresses = new QListWidget(this);
    ListAddresses->setObjectName(QStringLiteral("ListAddresses"));
    ListAddresses->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(ListAddresses);
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    layout->addWidget(LabelCount);
    auto* addRow = new QHBoxLayout;
    EditAddress = new QLineEdit(this);
    EditAddress->setObjectName(QStringLiteral("EditAddress"));
    EditAddress->setAccessibleName(QStringLiteral("Address"));
    EditAddress->setPlaceholderText(QStringLiteral("name@example.org"));
    ButtonAdd = MakeButton(this, "ButtonAdd", QStringLiteral("Add"));
    ButtonRemove = MakeButton(this, "ButtonRemove", QStringLiteral("Remove"));
    addRow->addWidget(EditAddress);
    addRow->addWidget(ButtonAdd);
    addRow->addWidget(ButtonRemove);
    layout->addLayout(addRow);
    auto* fileRow = new QHBoxLayout;
    ButtonImport = MakeButton(this, "ButtonImport", QStringLiteral("Import from File..."));
    ButtonExport = MakeButton(this, "ButtonExport", QStringLiteral("Export to File..."));
    ButtonClose = MakeButton(this, "ButtonClose", QStringLiteral("Close"));
    fileRow->addWidget(ButtonImport);
    fileRow->addWidget(ButtonExport);
    fileRow->addStretch();
    fileRow->addWidget(ButtonClose);
    layout->addLayout(fileRow);
    const auto guarded = [this](void (TDoNotSendDialog::*AHandler)()) {
        return [this, AHandler] { FUI.Guarded([this, AHandler] { (this->*AHandler)(); }); };
    };
    connect(ButtonAdd, &QPushButton::clicked, this, guarded(&TDoNotSendDialog::ButtonAddClick));
    connect(EditAddress, &QLineEdit::returnPressed, this,
            guarded(&TDoNotSendDialog::ButtonAddClick));
    connect(ButtonRemove, &QPushButton::clicked, this,
            guarded(&TDoNotSendDialog::ButtonRemoveClick));
    connect(ButtonImport, &QPushButton::clicked, this,
            guarded(&TDoNotSendDialog::ButtonImportClick));
    connect(ButtonExport, &QPushButton::clicked, this,
            guarded(&TDoNotSendDialog::ButtonExportClick));
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    Show();
}

void TDoNotSendDialog::Show()
{
    ListAddresses->clear();
    ListAddresses->addItems(FList.Lines());
    LabelCount->setText(Counted(int(FList.Addresses().size()), QStringLiteral("address"),
                                QStringLiteral("addresses")));
}

void TDoNotSendDialog::Save()
{
    Show();
    try {
        FList.Save(FFileName);
    } catch (const ECvException& E) {
        FUI.ShowMessage(TCvMessageKind::Error,
                        E.Message() + QStringLiteral("\nThe change is kept in this window only."));
    }
}

void TDoNotSendDialog::ButtonAddClick()
{
    const QString entry = EditAddress->text().trimmed();
    if (entry.isEmpty())
        return;
    if (!CvEntryAddresses(entry)) {
        FUI.ShowMessage(TCvMessageKind::Error,
                        QStringLiteral("%1 is not an e-mail address.").arg(entry));
        return;
    }
    if (FList.Add(entry) == 0) {
        FUI.ShowMessage(TCvMessageKind::Information,
                        QStringLiteral("%1 is on the do-not-send list already.").arg(entry));
        return;
    }
    EditAddress->clear();
    Save();
}

void TDoNotSendDialog::ButtonRemoveClick()
{
    QList<int> rows;
    for (const QListWidgetItem* item : ListAddresses->selectedItems())
        rows << ListAddresses->row(item);
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows)
        FList.RemoveAt(row);
    Save();
}

// Read like the program's other files: a FIFO chosen by mistake is not waited on.
void TDoNotSendDialog::ButtonImportClick()
{
    const QString fileName = FAskImport();
    if (fileName.isEmpty())
        return;
    const TCvRegularFile file = CvReadRegularFile(fileName, TDoNotSendList::MaxFileSize);
    if (file.Result != TCvRegularFileResult::Read) {
        FUI.ShowMessage(TCvMessageKind::Error,
                        QStringLiteral("The file \"%1\" %2, so nothing was imported.")
                            .arg(QDir::toNativeSeparators(fileName),
                                 CvRegularFileProblem(file, TDoNotSendList::MaxFileSize)));
        return;
    }
    int noAddress = 0;
    const int added = FList.AddLines(CvSplitLines(CvDecodeText(file.Bytes)), &noAddress);
    Save();
    QString text = Counted(added, QStringLiteral("address was added"),
                           QStringLiteral("addresses were added")) +
                   u'.';
    if (noAddress > 0)
        text += u' ' +
                Counted(noAddress, QStringLiteral("line was no e-mail address; it was left out."),
                        QStringLiteral("lines were no e-mail addresses; they were left out."));
    FUI.ShowMessage(TCvMessageKind::Information, text);
}

void TDoNotSendDialog::ButtonExportClick()
{
    const QString fileName = FAskExport();
    if (fileName.isEmpty())
        return;
    TDoNotSendList copy;
    copy.SetLines(FList.Lines());
    copy.Save(fileName);
}
