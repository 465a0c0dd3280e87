#include "app/u_main.h"

#include "app/PreviewWindow.h"

#include "mailing/delivery/MapiDelivery.h"
#include "mailing/oauth/OAuthSignIn.h"
#include "mailing/session/SessionRecipients.h"
#include "mailing/session/TestSend.h"
#include "mailing/settings/SettingsAutosave.h"
#include "mailing/settings/SettingsFile.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvTextFile.h"
#include "platform/ui/CvFileFilter.h"
#include "platform/ui/CvUserInterface.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

Tf_main::Tf_main(TCvUserInterface& AUserInterface, QWidget* AParent)
    : Tf_main(AUserInterface, CvSystemSimpleMapi(), AParent)
{
}

Tf_main::Tf_main(TCvUserInterface& AUserInterface, TCvSimpleMapi& AMapi, QWidget* AParent)
    : QMainWindow(AParent), Tf_mainDesign(this), FUI(AUserInterface), FMapi(AMapi),
      FRecipientsView(ListBox2, FSession.Recipients()),
      FAttachmentsView(ListBox1, FSession.Attachments()), FRouteDeliverer(AMapi),
      FTestSendRoutes(AMapi)
{
    setObjectName(QStringLiteral("f_main"));
    CreateRun();
    CreateTestSend();
    ConnectHandlers();
    BindEMail();
    BindRecipients();
    BindRoute();
    BindDelay();
    BindFollowUps();
    FUI.Guarded([this] { FormCreate(); });
}

// No box may open while the program closes (after a log-out or SIGTERM nobody answers it):
// an error of the save goes to standard error.
Tf_main::~Tf_main()
{
    // The preview reads the session, which goes before the window's children do.
    delete FPreview.data();
    FUI.GuardedClosing([this] { FormDestroy(); });
    // What the run or the test send might still report has no window to go to.
    FRun->disconnect(this);
    FTestSend->disconnect(this);
}

template <typename TSignalSource, typename TSignal>
void Tf_main::Connect(TSignalSource* ASource, TSignal ASignal, void (Tf_main::*AHandler)())
{
    connect(ASource, ASignal, this,
            [this, AHandler] { FUI.Guarded([&] { (this->*AHandler)(); }); });
}

void Tf_main::ConnectHandlers()
{
    Connect(Button1, &QPushButton::clicked, &Tf_main::Button1Click);
    Connect(Button7, &QPushButton::clicked, &Tf_main::Button7Click);
    Connect(ButtonRetryFailed, &QPushButton::clicked, &Tf_main::ButtonRetryFailedClick);
    Connect(ButtonSendRest, &QPushButton::clicked, &Tf_main::ButtonSendRestClick);
    Connect(ButtonPreview, &QPushButton::clicked, &Tf_main::ButtonPreviewClick);
    Connect(ButtonSendTest, &QPushButton::clicked, &Tf_main::ButtonSendTestClick);
    Connect(ButtonCheckSettings, &QPushButton::clicked, &Tf_main::ButtonCheckSettingsClick);
    Connect(&FSettingsCheck, &QFutureWatcherBase::finished, &Tf_main::ShowSettingsCheck);
    Connect(ComboAuthentication, &QComboBox::currentIndexChanged,
            &Tf_main::ComboAuthenticationChange);
    Connect(ComboProvider, &QComboBox::currentIndexChanged, &Tf_main::ComboProviderChange);
    Connect(ButtonProviderServer, &QPushButton::clicked, &Tf_main::ButtonProviderServerClick);
    Connect(ButtonSignIn, &QPushButton::clicked, &Tf_main::ButtonSignInClick);
    Connect(SaveLogAs1, &QAction::triggered, &Tf_main::SaveLogAs1Click);
    Connect(AddtoDoNotSendList1, &QAction::triggered, &Tf_main::AddtoDoNotSendList1Click);
    Connect(DoNotSendList1, &QAction::triggered, &Tf_main::DoNotSendList1Click);
    Connect(StartAt1, &QAction::triggered, &Tf_main::StartAt1Click);
    for (QAction* Item : DelayMenu.Items())
        Connect(Item, &QAction::triggered, &Tf_main::N3s1Click);
    Connect(Button3, &QPushButton::clicked, &Tf_main::Button3Click);
    Connect(Button4, &QPushButton::clicked, &Tf_main::Button4Click);
    Connect(Button2, &QPushButton::clicked, &Tf_main::Button2Click);
    Connect(ListBox2, &QAbstractItemView::clicked, &Tf_main::ListBox2Click);
    Connect(Edit3, &QLineEdit::textChanged, &Tf_main::Edit3Change);
    // Enter in the recipient field adds the entry, as "Add" does.
    Connect(Edit3, &QLineEdit::returnPressed, &Tf_main::Button3Click);
    Connect(Loadfromfile1, &QAction::triggered, &Tf_main::Loadfromfile1Click);
    Connect(SavetoFile1, &QAction::triggered, &Tf_main::SavetoFile1Click);
    Connect(Import1, &QAction::triggered, &Tf_main::Import1Click);
    Connect(Export1, &QAction::triggered, &Tf_main::Export1Click);
    Connect(ClearList1, &QAction::triggered, &Tf_main::ClearList1Click);
    Connect(DeleteAllSelected1, &QAction::triggered, &Tf_main::DeleteAllSelected1Click);
    Connect(Button5, &QPushButton::clicked, &Tf_main::Button5Click);
    Connect(Button6, &QPushButton::clicked, &Tf_main::Button6Click);
    Connect(SaveemailtoFile1, &QAction::triggered, &Tf_main::SaveemailtoFile1Click);
    Connect(SaveMessageAs1, &QAction::triggered, &Tf_main::SaveMessageAs1Click);
    Connect(Loademailfromfile1, &QAction::triggered, &Tf_main::Loademailfromfile1Click);
    Connect(LoadHtmlFromFile1, &QAction::triggered, &Tf_main::LoadHtmlFromFile1Click);
    Connect(Clearemailfields1, &QAction::triggered, &Tf_main::Clearemailfields1Click);
    Edit3->installEventFilter(this);
    Label17->installEventFilter(this);
}

bool Tf_main::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == Edit3 && AEvent->type() == QEvent::KeyRelease)
        FUI.Guarded([this] { Edit3KeyUp(); });
    if (AWatched == Label17 && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
        FUI.Guarded([this] { Label17Click(); });
    return QMainWindow::eventFilter(AWatched, AEvent);
}

// Closing the window ends the program. During a run the user is asked first, unless the program
// is being ended (a signal sets the termination flag before closing: nobody may be there to
// answer). A run under way stops at once and stays resumable: the delivery in flight is
// cancelled and its outcome recorded.
void Tf_main::closeEvent(QCloseEvent* AEvent)
{
    if (FRun->Active() && !FUI.Terminated() &&
        FUI.AskChoice(QStringLiteral("A mailing run is under way. Stop it and quit? It can be "
                                     "resumed at the next start."),
                      {QStringLiteral("Yes"), QStringLiteral("No")}) != 0) {
        AEvent->ignore();
        return;
    }
    FUI.Terminate();
    FRun->Interrupt();
    AEvent->accept();
}

void Tf_main::showEvent(QShowEvent* AEvent)
{
    QMainWindow::showEvent(AEvent);
    if (!FStartNotices.isEmpty())
        QTimer::singleShot(0, this, [this] { FUI.Guarded([this] { ShowStartNotices(); }); });
}

bool Tf_main::event(QEvent* AEvent)
{
    // A file may have been deleted while the user was in another program.
    if (AEvent->type() == QEvent::WindowActivate)
        FUI.Guarded([this] { RefreshMissingAttachments(); });
    return QMainWindow::event(AEvent);
}

void Tf_main::FormCreate()
{
    const QString Executable = QCoreApplication::applicationFilePath();
    appFolder = AddTrailingBackslash(QCoreApplication::applicationDirPath());
    dataFolder = SpecialFolderPath(Executable, QString(), false, true);
    settingFile = CvSettingsFilePath(Executable);
    Label16->setText(FileVersionText(Executable));
    LoadSettings();
    ShowEMail();
    ShowRoute();
    DelayMenu.CheckItemFor(FSession.DelaySeconds());
    Edit3Change();
    SaveLogAs1->setEnabled(false);
    RefreshRetryButton();
    // Asked once the window shows, from the event loop.
    QMetaObject::invokeMethod(
        this, [this] { FUI.Guarded([this] { OfferToResume(); }); }, Qt::QueuedConnection);
}

void Tf_main::FormDestroy()
{
    StopStoringRotatedTokens();
    StopSettingsCheck();
    StopSignIn();
    FRun->Interrupt();
    FTestSend->Cancel();
    FClosing = true;
    if (FAutosave)
        FAutosave->Flush();
}

QString Tf_main::AskOpenFileName(TFileKind AKind, const QString& AFilter)
{
    const QString FileName = FUI.OpenFileName(FFolders.Folder(AKind), AFilter);
    FFolders.Remember(AKind, FileName);
    return FileName;
}

QString Tf_main::AskSaveFileName(TFileKind AKind, const QString& AFilter)
{
    // A typed name without an extension gets the filter's, or the dialog that loads the file
    // would not show it.
    const QString FileName =
        CvWithFilterExtension(FUI.SaveFileName(FFolders.Folder(AKind), AFilter), AFilter);
    FFolders.Remember(AKind, FileName);
    return FileName;
}

QString Tf_main::BodyText() const
{
    // The raw text keeps every character as typed (toPlainText would turn no-break spaces into
    // blanks); only the block and line separators become line breaks.
    QString Text = Memo1->document()->toRawText();
    Text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    Text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return Text;
}

void Tf_main::SetBodyText(const QString& AText)
{
    FShownBody = AText;
    Memo1->setPlainText(AText);
}

void Tf_main::Label17Click()
{
    if (!FUI.OpenUrl(QUrl(QStringLiteral(CORVELLE_HOMEPAGE))))
        FUI.ShowMessage(TCvMessageKind::Error, QStringLiteral("Failed to open home page."));
}
