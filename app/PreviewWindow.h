#pragma once
// The preview: a window of its own that shows the message the current recipient of the list
// would get, exactly as it would be sent: built from the session as a run builds it
// (RecipientMessage.h), written by the message writer and read back (MessagePreview.h), so it
// shows the bytes that go out and no second rendering of them. It shows From, To, Subject,
// Date, the body and each attachment's name and size; a message that cannot go out (a template
// problem, a recipient's file that is not there, an entry that is no address) shows the problem
// in place instead.
//
// The body shows in one of three views, which the user switches between: "HTML" (the HTML form
// rendered, its "cid:" images from the message's own parts and nothing from the network or the
// disk: MessageBrowser.h), "Plain text" (the text form) and "Source" (the written message as it
// stands, up to MessagePreviewSourceBytes, 512 KiB; a longer one ends in a line saying where it
// was cut). A message without an HTML form has no HTML view and shows its plain text; the view
// chosen stays as the preview steps through the list.
//
// "The current recipient" is the recipient list's current entry, the one Send Test sends:
// Previous and Next move that entry (the list follows), and a click in the list moves the
// preview. A change of the e-mail or the list shows anew once the edits rest a moment. The
// message is built on a worker thread, since attachments are read and encoded whole; the window
// answers meanwhile. A build overtaken by a later change is cancelled (its attachment reads end
// at the next block) and its result dropped; the destructor cancels the build under way and
// waits for it, so that no build outlives the window.
//
// "Save Message As..." writes the shown recipient's message as a file (CvSaveMessageFile), its
// name asked through the main window's save dialog (ASaveFileName). Closing the window deletes
// it.
// Thread: the main thread (widgets); the worker touches values only.

#include "mailing/session/MessagePreview.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class TCvCancellation;
class TCvUserInterface;
class TMessageBrowser;
class TMailingSession;

class TPreviewWindow : public QWidget {
    Q_OBJECT

public:
    // The file name "Save Message As..." writes to; empty when cancelled.
    using TAskFileName = std::function<QString()>;

    // ASession and AUserInterface must outlive the window; AParent owns it (a window of its
    // own all the same).
    TPreviewWindow(TCvUserInterface& AUserInterface, TMailingSession& ASession,
                   TAskFileName ASaveFileName, QWidget* AParent);
    ~TPreviewWindow() override;
    TPreviewWindow(const TPreviewWindow&) = delete;
    TPreviewWindow& operator=(const TPreviewWindow&) = delete;

    // Builds the current recipient's message anew.
    void Refresh();
    // A message (or its problem) is being built.
    bool Building() const { return FBuilding; }
    // What is shown now.
    const TMessagePreview& Current() const { return FShown; }

    QLabel* LabelPreviewRecipient; // "Recipient <n> of <count>: <entry>"
    QStackedWidget* PagesPreview;  // the message, or its problem
    QLineEdit* EditPreviewFrom;    // read-only, as are the fields below
    QLineEdit* EditPreviewTo;
    QLineEdit* EditPreviewSubject;
    QLineEdit* EditPreviewDate;
    QRadioButton* RadioPreviewHtml;      // "HTML": hidden for a message without one
    QRadioButton* RadioPreviewPlainText; // "Plain text"
    QRadioButton* RadioPreviewSource;    // "Source"
    QStackedWidget* PagesPreviewBody;    // the three views, in the order of their switches
    TMessageBrowser* BrowserPreviewHtml; // the HTML form rendered
    QPlainTextEdit* MemoPreviewBody;     // the decoded text body
    QPlainTextEdit* MemoPreviewSource;   // the written message
    QTreeWidget* ListPreviewAttachments; // name and size of each attachment
    QLabel* LabelPreviewProblem; // why the message cannot go out, under "This message cannot be
                                 // sent:" (the second page)
    QPushButton* ButtonPreviewPrevious;    // "Previous": the list's entry before
    QPushButton* ButtonPreviewNext;        // "Next": the list's entry after
    QPushButton* ButtonPreviewSaveMessage; // "Save Message As..."
    QPushButton* ButtonPreviewClose;       // "Close"

signals:
    // A built message or problem has just been put into the controls.
    void Updated();

private:
    // The views of the body: ids of the switches and pages of PagesPreviewBody.
    enum TBodyView { ViewHtml, ViewPlainText, ViewSource };

    void CreateControls();
    QWidget* CreateBody(QWidget* AParent);
    void ShowBody(const TCvReadMessage& AMessage);
    void ShowView();
    void Step(int ADelta);
    void SaveMessage();
    void BuildFinished();
    void Display(const TMessagePreview& APreview);
    void ShowProblem(const QString& AProblem);
    void RefreshButtons();

    TCvUserInterface& FUI;
    TMailingSession& FSession;
    TAskFileName FSaveFileName;
    QFutureWatcher<TMessagePreview> FWatcher;
    QTimer FRest;           // a change shows once the edits rest
    bool FBuilding = false; // from the start of a build until its result is shown
    bool FAgain = false;    // a change came while a build was under way
    int FIndex = -1;        // the entry of the build under way or shown
    TMessagePreview FShown;
    QButtonGroup* FViews = nullptr;
    TBodyView FChosenView = ViewHtml; // the user's choice; plain text where there is no HTML
    std::shared_ptr<TCvCancellation> FCancellation; // of the build under way
};
