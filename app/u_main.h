#pragma once
// The program's one window: a view of the mailing session (TMailingSession, below the window:
// the composed e-mail, the recipient list, the route and account, the delay) and of the mailing
// run. Each tab's controls mirror the session both ways in one place (Bind<Tab>, Show<Tab>):
// an edit goes to the session at once, and a change of the session (settings read, a template
// loaded, a run resumed) shows in the controls. Every handler runs inside the user-interface
// seam's guard, so an error it raises ends up in the default error box and never reaches the
// toolkit.
// The seam is a dependency: it must outlive the window. Settings are read during construction
// (FormCreate), written at most 2 s after a change of the session, when a run starts and during
// destruction (FormDestroy); secrets go to the secret store (the desktop's keyring, else
// protected), never into the file in clear.
//
// The mailing run is a TMailingRun below the window: the window starts, pauses and aborts it and
// shows what it reports. Deliveries run on the run's worker thread, so the window answers at
// every moment; each delivery takes the session's route as values when its turn comes.

#include "app/EntryListView.h"
#include "app/u_main_design.h"
#include "mailing/delivery/Deliverer.h"
#include "mailing/delivery/SettingsCheck.h"
#include "mailing/job/MailJob.h"
#include "mailing/oauth/OAuthSettings.h"
#include "mailing/run/MailingRun.h"
#include "mailing/session/DoNotSendList.h"
#include "mailing/session/MailingSession.h"
#include "mailing/settings/FileFolders.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class TCvCancellation;
class TPreviewWindow;
class TSettingsAutosave;
class TTestSend;
class TOAuthSignIn;
class TCvSimpleMapi;
class TCvUserInterface;
class TRecipientSource;
class TSessionRecipients;
struct TMainSettings;
struct TPlannedRun;
struct TRunHistory;

class Tf_main : public QMainWindow, public Tf_mainDesign {
    Q_OBJECT

public:
    // The MAPI route goes to the system's Simple MAPI provider.
    explicit Tf_main(TCvUserInterface& AUserInterface, QWidget* AParent = nullptr);
    // The MAPI route goes to AMapi, which must outlive the window.
    Tf_main(TCvUserInterface& AUserInterface, TCvSimpleMapi& AMapi, QWidget* AParent = nullptr);
    ~Tf_main() override;

    QString appFolder;  // folder of the executable, ending in "/"
    QString dataFolder; // common data folder + "/" + executable base name
    QString settingFile;

    // Deliveries go to ADeliverer instead of the routes from the next one on (tests and tools);
    // nullptr returns to the routes. ADeliverer must outlive the window and is called on the
    // run's worker thread, or on the test send's (never both at once: no run starts during a
    // test send, and no test send during a run).
    void SetDeliverer(TDeliverer* ADeliverer) { FTestDeliverer = ADeliverer; }
    TMailingRun& Run() { return *FRun; }
    // The journal folder of the run whose log is shown; empty when none is.
    const QString& ShownRunFolder() const { return FShownRun; }

    TMailingSession& Session() { return FSession; }
    TEntryList& RecipientList() { return FSession.Recipients(); }
    TEntryList& AttachmentList() { return FSession.Attachments(); }
    // A run is under way (or ending).
    bool Sending() const { return FRun->Active(); }
    // The preview window, while it is open.
    TPreviewWindow* Preview() const;
    // A test message is on its way.
    bool SendingTest() const;

    // Handlers (run them through the seam's guard when calling them from outside).
    void FormCreate();
    void FormDestroy();
    void Button1Click();
    void Button7Click();
    // "Start At...": asks a local date and time, then the question before every run; the run
    // waits until then (Abort ends the wait, a restart offers to keep the schedule).
    void StartAt1Click();
    void ButtonCheckSettingsClick();
    void ComboAuthenticationChange();
    void ComboProviderChange();
    void ButtonProviderServerClick();
    void ButtonSignInClick();
    void ButtonRetryFailedClick();
    void ButtonSendRestClick();
    void ButtonPreviewClick();
    void ButtonSendTestClick();
    void SaveLogAs1Click();
    void AddtoDoNotSendList1Click();
    void DoNotSendList1Click();
    void N3s1Click();
    void Button3Click();
    void Button4Click();
    void Button2Click();
    void ListBox2Click();
    void Edit3Change();
    void Edit3KeyUp();
    void Loadfromfile1Click();
    void SavetoFile1Click();
    void Import1Click();
    void Export1Click();
    void ClearList1Click();
    void DeleteAllSelected1Click();
    void Button5Click();
    void Button6Click();
    void SaveemailtoFile1Click();
    void SaveMessageAs1Click();
    void Loademailfromfile1Click();
    void LoadHtmlFromFile1Click();
    void Clearemailfields1Click();
    void Label17Click();

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ConnectHandlers();
    template <typename TSignalSource, typename TSignal>
    void Connect(TSignalSource* ASource, TSignal ASignal, void (Tf_main::*AHandler)());

    // File dialogs through the seam, opening in the folder last used for AKind and remembering
    // the folder of the file chosen.
    QString AskOpenFileName(TFileKind AKind, const QString& AFilter);
    QString AskSaveFileName(TFileKind AKind, const QString& AFilter);
    // The save dialog for an ".eml" message.
    QString AskMessageFileName();

    // Body Text field as plain text with "\n" line breaks.
    QString BodyText() const;
    void SetBodyText(const QString& AText);

    // The mirror of the session, one place per tab: Bind<Tab> sends the controls' edits to the
    // session, Show<Tab> puts the session's values into the controls that differ.
    void BindEMail();
    void ShowEMail();
    // The eMail tab's Reply-To and unsubscribe fields with the job line each one edits.
    QList<std::pair<QLineEdit*, QString>> ListHeaderEdits() const;
    void BindRecipients();
    void BindRoute();
    void ShowRoute();
    void BindDelay();
    // True while Show<Tab> writes into controls: their change signals are the session's own.
    bool FShowing = false;

    // Mailing run (u_main_run.cpp).
    void CreateRun();
    // AStartAt: the scheduled start (invalid: at once), said in the question before the run.
    void StartNewRun(const QDateTime& AStartAt = QDateTime());
    // Starts the planned run over its own list with its fields (the live list only tells which
    // of its entries are removed during the run).
    void StartRun(TPlannedRun APlanned, const QDateTime& AStartAt = QDateTime());
    void OnRunStateChanged();
    void OnRunPosition(int APosition, int ACount);
    void OnRunEnded(TMailingRun::TEnd AHow);
    // AEntry: the recipient the line is about (empty for the run's own lines), kept with it.
    void AddLogLine(const QString& AText, const QString& AEntry);
    // The preview and the test send (u_main_preview.cpp).
    void CreateTestSend();
    void TestSendEnded(const QString& ALine);
    // Start, Send Test and the follow-up runs wait for each other: a test send and a run never
    // share the deliverer.
    void RefreshSendButtons();
    // Interrupted and retryable runs (u_main_history.cpp).
    void OfferToResume();
    void TellCannotResume(const TRunHistory& AHistory);
    // AKeepSchedule: the run keeps its recorded start time; otherwise it starts at once.
    void Resume(const TRunHistory& AHistory, bool AKeepSchedule);
    // Asks the one question before a run over ARecipients by APlan's rules; the button chosen.
    int AskBeforeRun(const TRunPlan& APlan, const TRecipientSource& ARecipients,
                     const TRouteSettings& ARoute, int ADelaySeconds, const QString& AQuestion,
                     const QStringList& AButtons);
    void SendToTheRest(const TRunHistory& AHistory, const QDateTime& AStartAt);
    // The run Retry Failed and Send to the Rest go over.
    std::optional<TRunHistory> FollowedRun() const;
    // Looks at the follow-up buttons again once the e-mail rests after an edit.
    void BindFollowUps();
    void RefreshRetryButton();

    // Greys the attachments whose file is gone (when the window gets focus, a run starts or
    // the list is loaded).
    void RefreshMissingAttachments();

    // The do-not-send list (u_main_donotsend.cpp): read anew from its file; why it could not
    // be (the list then stays as it was), empty when it could.
    QString ReloadDoNotSend();
    void SaveDoNotSend();

    // Recipient list files.
    void MergeListFile(const QString& AFilter);
    void SaveListFile(const QString& AFilter);
    void RefreshRecipientCount();

    // Settings.
    void LoadSettings();
    // What the settings file keeps: the session, the geometry and the dialogs' folders.
    TMainSettings CurrentSettings() const;
    void ApplySettings(const TMainSettings& ASettings);
    void ShowSaveProblem(const QString& AProblem);
    // The end of Check Settings: its result in a message box.
    void ShowSettingsCheck();
    void StopSettingsCheck() noexcept;
    // What went wrong while starting (settings file, stored password), told in one box once the
    // window shows.
    void ShowStartNotices();

    // OAuth 2.0 sign-in (u_main_oauth.cpp).
    TSmtpAuthentication ShownAuthentication() const;
    // The authentication choice and the OAuth 2.0 fields as the session holds them.
    void ShowAuthentication();
    TOAuthSettings ShownOAuthFields() const;
    void ShowOAuthFields(const TOAuthSettings& AOAuth);
    void SignInFinished(bool ASuccess, const QString& ARefreshToken, const QString& AError);
    void StoreRotatedTokens();
    void StopStoringRotatedTokens() noexcept;
    // Enables the fields for the chosen authentication and says where the sign-in stands.
    void RefreshSignIn();
    QString SignInStatus() const;
    void StopSignIn() noexcept;

    TCvUserInterface& FUI;
    TCvSimpleMapi& FMapi;
    TMailingSession FSession;
    TEntryListView FRecipientsView;
    TEntryListView FAttachmentsView;
    TRouteDeliverer FRouteDeliverer;
    std::atomic<TDeliverer*> FTestDeliverer{nullptr};
    std::unique_ptr<TDeliverer> FDeliverer; // the one the run calls: routes or test stand-in
    std::unique_ptr<TSessionRecipients> FRunRecipients;
    std::unique_ptr<TMailingRun> FRun;
    // The test send's own routes (its SMTP connection is never the run's) and its worker.
    TRouteDeliverer FTestSendRoutes;
    std::unique_ptr<TDeliverer> FTestSendDeliverer;
    std::unique_ptr<TTestSend> FTestSend;
    QPointer<TPreviewWindow> FPreview;
    std::unique_ptr<TSettingsAutosave> FAutosave;
    QString FShownRun;
    QTimer FFollowUpRefresh; // BindFollowUps
    QString FShownBody;      // the body as last shown in or read from Memo1
    QFutureWatcher<TSettingsCheck> FSettingsCheck;
    std::shared_ptr<TCvCancellation> FSettingsCheckCancellation;
    // When the last Abort was clicked: a second click of a double click must not start a run.
    QDateTime FAbortClickedAt;
    QStringList FStartNotices;
    TFileFolders FFolders;
    TDoNotSendList FDoNotSend;
    std::unique_ptr<TOAuthSignIn> FSignIn;  // the sign-in under way, if any
    TMailingSession::TSignInFor FSignInFor; // the fields it started with
    bool FSignInCancelled = false;
    bool FClosing = false; // FormDestroy has begun: no box may open any more
};
