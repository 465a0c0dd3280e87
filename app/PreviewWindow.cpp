#include "app/PreviewWindow.h"

#include "app/MessageBrowser.h"
#include "app/RecipientMessageSave.h"

#include "mailing/session/MailingSession.h"
#include "platform/CvCancellation.h"
#include "platform/ui/CvUserInterface.h"

#include <QButtonGroup>
#include <QFont>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// How long edits must rest before the message is built anew: a build per key stroke would read
// the attachments again for every letter typed.
constexpr int RestMs = 300;

QString SizeText(qint64 ABytes)
{
    return QLocale().toString(ABytes) +
           (ABytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

// The shown part of the written message, and a line saying where it was cut when it was.
QString SourceText(const TMessagePreview& APreview)
{
    QString text = QString::fromUtf8(APreview.Source);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // one line end, as it shows
    if (APreview.Source.size() < APreview.SourceSize)
        text += QStringLiteral("\n[Cut here: the first %1 of the message's %2 bytes are shown.]")
                    .arg(QLocale().toString(APreview.Source.size()),
                         QLocale().toString(APreview.SourceSize));
    return text;
}

template <typename T> T* Make(QWidget* AParent, const char* AName)
{
    auto* Control = new T(AParent);
    Control->setObjectName(QString::fromLatin1(AName));
    return Control;
}

QLineEdit* MakeField(QWidget* AParent, const char* AName)
{
    auto* Field = Make<QLineEdit>(AParent, AName);
    Field->setReadOnly(true);
    return Field;
}

// A caption tied to its field, which assistive tools then name after it ("Subject").
void AddRow(QFormLayout& VLayout, const QString& ACaption, QWidget* AField)
{
    auto* Caption = new QLabel(ACaption, AField->parentWidget());
    Caption->setTextFormat(Qt::PlainText);
    Caption->setBuddy(AField);
    AField->setAccessibleName(QString(ACaption).remove(u':'));
    VLayout.addRow(Caption, AField);
}

QPushButton* MakeButton(QWidget* AParent, const char* AName, const QString& ACaption)
{
    auto* Button = Make<QPushButton>(AParent, AName);
    Button->setText(ACaption);
    Button->setAutoDefault(false);
    return Button;
}

} // namespace

TPreviewWindow::TPreviewWindow(TCvUserInterface& AUserInterface, TMailingSession& ASession,
                               TAskFileName ASaveFileName, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FUI(AUserInterface), FSession(ASession),
      FSaveFileName(std::move(ASaveFileName))
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Preview"));
    // Closed is gone: a hidden preview would build messages nobody sees.
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    resize(640, 520);

    const auto guarded = [this](void (TPreviewWindow::*AHandler)()) {
        return [this, AHandler] { FUI.Guarded([&] { (this->*AHandler)(); }); };
    };
    FRest.setSingleShot(true);
    FRest.setInterval(RestMs);
    connect(&FRest, &QTimer::timeout, this, guarded(&TPreviewWindow::Refresh));
    connect(&FSession, &TMailingSession::Changed, &FRest, qOverload<>(&QTimer::start));
    connect(&FSession.Recipients(), &TEntryList::CurrentChanged, this,
            guarded(&TPreviewWindow::Refresh));
    connect(&FWatcher, &QFutureWatcherBase::finished, this,
            guarded(&TPreviewWindow::BuildFinished));
    connect(ButtonPreviewPrevious, &QPushButton::clicked, this,
            [this] { FUI.Guarded([this] { Step(-1); }); });
    connect(ButtonPreviewNext, &QPushButton::clicked, this,
            [this] { FUI.Guarded([this] { Step(1); }); });
    connect(ButtonPreviewSaveMessage, &QPushButton::clicked, this,
            guarded(&TPreviewWindow::SaveMessage));
    connect(ButtonPreviewClose, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);
}

// A build may not outlive the window (nor the program's static data, which it uses): it is
// cancelled, and ends within moments.
TPreviewWindow::~TPreviewWindow()
{
    FWatcher.disconnect(this);
    if (FCancellation)
        FCancellation->Cancel();
    FWatcher.waitForFinished();
}

void TPreviewWindow::CreateControls()
{
    auto* Layout = new QVBoxLayout(this);
    LabelPreviewRecipient = Make<QLabel>(this, "LabelPreviewRecipient");
    LabelPreviewRecipient->setTextFormat(Qt::PlainText);
    Layout->addWidget(LabelPreviewRecipient);

    PagesPreview = Make<QStackedWidget>(this, "PagesPreview");
    auto* MessagePage = new QWidget(PagesPreview);
    auto* Fields = new QFormLayout(MessagePage);
    Fields->setContentsMargins(0, 0, 0, 0);
    EditPreviewFrom = MakeField(MessagePage, "EditPreviewFrom");
    EditPreviewTo = MakeField(MessagePage, "EditPreviewTo");
    EditPreviewSubject = MakeField(MessagePage, "EditPreviewSubject");
    EditPreviewDate = MakeField(MessagePage, "EditPreviewDate");
    QWidget* Body = CreateBody(MessagePage);
    ListPreviewAttachments = Make<QTreeWidget>(MessagePage, "ListPreviewAttachments");
    ListPreviewAttachments->setColumnCount(2);
    ListPreviewAttachments->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    ListPreviewAttachments->setRootIsDecorated(false);
    ListPreviewAttachments->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListPreviewAttachments->setMaximumHeight(120);
    AddRow(*Fields, QStringLiteral("From:"), EditPreviewFrom);
    AddRow(*Fields, QStringLiteral("To:"), EditPreviewTo);
    AddRow(*Fields, QStringLiteral("Subject:"), EditPreviewSubject);
    AddRow(*Fields, QStringLiteral("Date:"), EditPreviewDate);
    AddRow(*Fields, QStringLiteral("Body:"), Body);
    AddRow(*Fields, QStringLiteral("Attachments:"), ListPreviewAttachments);
    PagesPreview->addWidget(MessagePage);
    auto* ProblemPage = new QWidget(PagesPreview);
    auto* Problem = new QVBoxLayout(ProblemPage);
    Problem->setContentsMargins(0, 0, 0, 0);
    auto* Caption = new QLabel(QStringLiteral("This message cannot be sent:"), ProblemPage);
    Caption->setTextFormat(Qt::PlainText);
    QFont Bold = Caption->font();
    Bold.setBold(true);
    Caption->setFont(Bold);
    LabelPreviewProblem = Make<QLabel>(ProblemPage, "LabelPreviewProblem");
    LabelPreviewProblem->setTextFormat(Qt::PlainText);
    LabelPreviewProblem->setWordWrap(true);
    LabelPreviewProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Caption->setBuddy(LabelPreviewProblem);
    Problem->addWidget(Caption);
    Problem->addWidget(LabelPreviewProblem);
    Problem->addStretch(1);
    PagesPreview->addWidget(ProblemPage);
    Layout->addWidget(PagesPreview, 1);

    auto* Buttons = new QHBoxLayout;
    ButtonPreviewPrevious = MakeButton(this, "ButtonPreviewPrevious", QStringLiteral("Previous"));
    ButtonPreviewNext = MakeButton(this, "ButtonPreviewNext", QStringLiteral("Next"));
    ButtonPreviewSaveMessage =
        MakeButton(this, "ButtonPreviewSaveMessage", QStringLiteral("Save Message As..."));
    ButtonPreviewClose = MakeButton(this, "ButtonPreviewClose", QStringLiteral("Close"));
    Buttons->addWidget(ButtonPreviewPrevious);
    Buttons->addWidget(ButtonPreviewNext);
    Buttons->addStretch(1);
    Buttons->addWidget(ButtonPreviewSaveMessage);
    Buttons->addWidget(ButtonPreviewClose);
    Layout->addLayout(Buttons);
}

// The switches above the views, and the views.
QWidget* TPreviewWindow::CreateBody(QWidget* AParent)
{
    auto* Body = Make<QWidget>(AParent, "PanelPreviewBody");
    auto* Layout = new QVBoxLayout(Body);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Switches = new QHBoxLayout;
    FViews = new QButtonGroup(this);
    const auto addSwitch = [&](const char* AName, const QString& ACaption, TBodyView AView) {
        auto* Radio = Make<QRadioButton>(Body, AName);
        Radio->setText(ACaption);
        FViews->addButton(Radio, AView);
        Switches->addWidget(Radio);
        return Radio;
    };
    RadioPreviewHtml = addSwitch("RadioPreviewHtml", QStringLiteral("HTML"), ViewHtml);
    RadioPreviewPlainText =
        addSwitch("RadioPreviewPlainText", QStringLiteral("Plain text"), ViewPlainText);
    RadioPreviewSource = addSwitch("RadioPreviewSource", QStringLiteral("Source"), ViewSource);
    Switches->addStretch(1);
    Layout->addLayout(Switches);

    PagesPreviewBody = Make<QStackedWidget>(Body, "PagesPreviewBody");
    BrowserPreviewHtml = new TMessageBrowser(PagesPreviewBody);
    BrowserPreviewHtml->setObjectName(QStringLiteral("BrowserPreviewHtml"));
    MemoPreviewBody = Make<QPlainTextEdit>(PagesPreviewBody, "MemoPreviewBody");
    MemoPreviewBody->setReadOnly(true);
    MemoPreviewSource = Make<QPlainTextEdit>(PagesPreviewBody, "MemoPreviewSource");
    MemoPreviewSource->setReadOnly(true);
    MemoPreviewSource->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoPreviewSource->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (QWidget* View :
         {static_cast<QWidget*>(BrowserPreviewHtml), static_cast<QWidget*>(MemoPreviewBody),
          static_cast<QWidget*>(MemoPreviewSource)})
        PagesPreviewBody->addWidget(View);
    Layout->addWidget(PagesPreviewBody, 1);

    // Toggled, not clicked: an assistive tool's "toggle" checks a switch without a click.
    connect(FViews, &QButtonGroup::idToggled, this, [this](int AView, bool AChecked) {
        if (!AChecked)
            return;
        FChosenView = static_cast<TBodyView>(AView);
        ShowView();
    });
    ShowView();
    return Body;
}

void TPreviewWindow::Refresh()
{
    FRest.stop();
    if (FBuilding) {
        FAgain = true; // built anew once the one under way is done, which it soon is
        FCancellation->Cancel();
        return;
    }
    FAgain = false;
    FIndex = FSession.Recipients().CurrentIndex();
    RefreshButtons();
    if (FIndex < 0) {
        TMessagePreview NoRecipients;
        NoRecipients.Problem = QStringLiteral("No recipients listed.");
        Display(NoRecipients);
        return;
    }
    // The session is read here, on its thread; the worker gets values only.
    const TRecipientMessage Message = CvRecipientMessage(FSession, FIndex);
    auto Cancellation = std::make_shared<TCvCancellation>();
    FCancellation = Cancellation;
    FBuilding = true;
    FWatcher.setFuture(QtConcurrent::run([Message, Cancellation] {
        const TCvCancellationScope Scope(*Cancellation);
        return CvPreviewMessage(Message);
    }));
}

void TPreviewWindow::BuildFinished()
{
    FBuilding = false;
    if (FAgain) {
        Refresh();
        return;
    }
    Display(FWatcher.result());
}

void TPreviewWindow::Display(const TMessagePreview& APreview)
{
    FShown = APreview;
    if (!APreview.Problem.isEmpty()) {
        LabelPreviewProblem->setText(APreview.Problem);
        PagesPreview->setCurrentIndex(1);
    } else {
        const TCvReadMessage& Message = APreview.Message;
        EditPreviewFrom->setText(TCvReadMessage::Joined(Message.From));
        EditPreviewTo->setText(TCvReadMessage::Joined(Message.To));
        EditPreviewSubject->setText(Message.Subject);
        EditPreviewDate->setText(Message.Date);
        for (QLineEdit* Field :
             {EditPreviewFrom, EditPreviewTo, EditPreviewSubject, EditPreviewDate})
            Field->setCursorPosition(0);
        ShowBody(Message);
        ListPreviewAttachments->clear();
        for (const TCvReadAttachment& Attachment : Message.Attachments)
            ListPreviewAttachments->addTopLevelItem(
                new QTreeWidgetItem({Attachment.FileName, SizeText(Attachment.Size)}));
        PagesPreview->setCurrentIndex(0);
    }
    RefreshButtons();
    emit Updated();
}

void TPreviewWindow::ShowBody(const TCvReadMessage& AMessage)
{
    if (AMessage.Html.isNull())
        BrowserPreviewHtml->ShowMessage({}, {});
    else
        BrowserPreviewHtml->ShowMessage(AMessage.Html, AMessage.InlineParts);
    MemoPreviewBody->setPlainText(AMessage.Body);
    MemoPreviewSource->setPlainText(SourceText(FShown));
    ShowView();
}

void TPreviewWindow::ShowView()
{
    const bool HasHtml = !FShown.Message.Html.isNull();
    RadioPreviewHtml->setVisible(HasHtml);
    const TBodyView View = FChosenView == ViewHtml && !HasHtml ? ViewPlainText : FChosenView;
    {
        // Showing plain text for a choice of HTML is no new choice.
        const QSignalBlocker Quiet(FViews);
        FViews->button(View)->setChecked(true);
    }
    PagesPreviewBody->setCurrentIndex(View);
    // The caption "Body:" leads to the view shown.
    PagesPreviewBody->parentWidget()->setFocusProxy(PagesPreviewBody->currentWidget());
}

void TPreviewWindow::RefreshButtons()
{
    const TEntryList& List = FSession.Recipients();
    const int Count = List.Count();
    LabelPreviewRecipient->setText(FIndex < 0 || FIndex >= Count
                                       ? QStringLiteral("No recipients")
                                       : QStringLiteral("Recipient %1 of %2: %3")
                                             .arg(QLocale().toString(FIndex + 1),
                                                  QLocale().toString(Count), List.Entry(FIndex)));
    ButtonPreviewPrevious->setEnabled(List.CurrentIndex() > 0);
    ButtonPreviewNext->setEnabled(List.CurrentIndex() + 1 < Count);
    ButtonPreviewSaveMessage->setEnabled(List.CurrentIndex() >= 0 && FShown.Problem.isEmpty());
}

void TPreviewWindow::Step(int ADelta)
{
    TEntryList& List = FSession.Recipients();
    List.MakeCurrent(List.CurrentIndex() + ADelta);
}

// Built anew from the session, as it is at the click: an edit may not have shown yet.
void TPreviewWindow::SaveMessage()
{
    const int Index = FSession.Recipients().CurrentIndex();
    if (Index < 0)
        return;
    SaveRecipientMessage(FUI, FSession, Index, FSaveFileName);
}
