#pragma once
// The main window's controls as designed: names, captions, places, anchors, fonts, pop-up menus
// and keyboard focus order. Behaviour lives in Tf_main (u_main); nothing here reacts to input
// except opening the pop-up menus.

#include "app/DelayMenu.h"

class QAction;
class TCvAnchorLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTreeView;
class QTabWidget;
class QWidget;

class Tf_mainDesign {
public:
    // Builds every control as a child of AForm (Qt ownership).
    explicit Tf_mainDesign(QMainWindow* AForm);

    QLabel* Label8;           // title "Corvelle" at the bottom left
    QLabel* Label16;          // the program's version
    QLabel* Label17;          // "visit homepage" link (Label17Click)
    QTabWidget* PageControl1; // the four tabs
    QWidget* TabSheet1;       // eMail
    QWidget* TabSheet2;       // Recipients
    QWidget* TabSheet3;       // Send
    QWidget* TabSheet4;       // Settings

    // eMail
    QSplitter* Splitter1;           // between the message fields and the attachments
    QWidget* Panel2;                // sender, subject and body
    QWidget* Panel1;                // attachments
    QLabel* Label1;                 // "Sender:"
    QLineEdit* Edit1;               // sender
    QLabel* Label2;                 // "Subject:"
    QLineEdit* Edit2;               // subject
    QLabel* Label3;                 // "Body Text:"
    QPlainTextEdit* Memo1;          // body
    QComboBox* ComboBodyFormat;     // what the body is: "Plain text", "Markdown" or "HTML"
    QPushButton* ButtonPreview;     // "Preview": the current recipient's message as it is sent
    QLabel* LabelReplyTo;           // "Reply-To:"
    QLineEdit* EditReplyTo;         // Reply-To: one address, an optional name
    QLabel* LabelUnsubscribeMail;   // "Unsubscribe address:"
    QLineEdit* EditUnsubscribeMail; // mailto target of List-Unsubscribe
    QLabel* LabelUnsubscribeUrl;    // "Unsubscribe link:"
    QLineEdit* EditUnsubscribeUrl;  // https target of List-Unsubscribe, placeholders allowed
    QLabel* Label4;                 // "Attachments:"
    QListView* ListBox1;            // attachment paths (model: TEntryList)
    QPushButton* Button5;           // "Add" attachments (file dialog)
    QPushButton* Button6;           // "Delete" the selected attachments

    // Recipients
    QLabel* Label9;       // "Recipient:"
    QLineEdit* Edit3;     // the entry to add or the selected one to modify
    QPushButton* Button3; // "Add" Edit3 to the list (also Enter in Edit3)
    QPushButton* Button4; // "Modify": the selected entry becomes Edit3
    QPushButton* Button2; // "Delete" the selected entry
    QLabel* Label5;       // "Recipients:"
    QTreeView* ListBox2;  // recipient entries and their fields (model: TEntryList)
    QLabel* Label11;      // number of recipients

    // Send
    QPushButton* Button1;           // "Start", "Abort" during a run; pop-up menu: the delay
    QPushButton* ButtonSendTest;    // "Send Test...": the current recipient's message, once, to
                                    // an address asked for
    QLabel* Label7;                 // "Progress:"
    QProgressBar* ProgressBar1;     // recipients done of all
    QLabel* Label10;                // "<done>/<all>"
    QLabel* Label6;                 // "Log:"
    QListWidget* ListBox3;          // log, newest line first
    QPushButton* Button7;           // "Pause" / "Continue", shown during a run
    QPushButton* ButtonSendRest;    // a run over the recipients the last run never tried
    QPushButton* ButtonRetryFailed; // a run over the recipients the last run failed

    // Settings
    QRadioButton* RadioButton1;          // "Use MAPI": the system's mail program
    QRadioButton* RadioButton2;          // "Use SMTP": our own SMTP client
    QLabel* Label12;                     // "Host:"
    QLineEdit* Edit4;                    // SMTP host
    QLabel* Label13;                     // "Port:"
    QLineEdit* Edit5;                    // SMTP port, digits only
    QCheckBox* CheckBox1;                // "Explicit TLS": STARTTLS required
    QLabel* Label14;                     // "User:"
    QLineEdit* Edit6;                    // SMTP user name
    QLabel* Label15;                     // "Pass:"
    QLineEdit* Edit7;                    // SMTP password, never shown
    QPushButton* ButtonCheckSettings;    // connects and logs in as a delivery would, sends nothing
    QCheckBox* CheckReuseConnection;     // one SMTP connection for several messages of a run
    QSpinBox* SpinMessagesPerConnection; // at most this many messages over one connection
    QLabel* LabelLimits;                 // "At most:"
    QSpinBox* SpinPerMinute;             // the account's sending limits; 0: none
    QSpinBox* SpinPerHour;
    QSpinBox* SpinPerDay;
    QLabel* LabelWaiting;              // Send tab: "Waiting until ..." while a limit holds the run
    QLabel* LabelAuthentication;       // "Authentication:"
    QComboBox* ComboAuthentication;    // "Password" (AUTH LOGIN) or "OAuth 2.0" (browser sign-in)
    QLabel* LabelProvider;             // "Provider:"
    QComboBox* ComboProvider;          // "Microsoft", "Google", "Custom": a choice fills the fields
    QLabel* LabelAuthorizationUrl;     // "Authorization URL:"
    QLineEdit* EditAuthorizationUrl;   // where the browser signs the user in
    QLabel* LabelTokenUrl;             // "Token URL:"
    QLineEdit* EditTokenUrl;           // where tokens are fetched and refreshed
    QLabel* LabelClientId;             // "Client ID:"
    QLineEdit* EditClientId;           // the program's registration with the provider
    QLabel* LabelClientSecret;         // "Client Secret:"
    QLineEdit* EditClientSecret;       // the registration's secret, optional, never shown
    QLabel* LabelScope;                // "Scope:"
    QLineEdit* EditScope;              // the permissions asked for, space-separated
    QPushButton* ButtonProviderServer; // "Use Provider's Server": its host, port and Explicit TLS
    QPushButton* ButtonSignIn;         // "Sign In" in the browser; "Cancel Sign-In" meanwhile
    QLabel* LabelSignInStatus;         // "Signed in as <user>", or what the sign-in still needs

    // Pop-up menus
    QMenu* PopupMenu1_Recipients; // pop-up menu of the recipient list
    QAction* Loadfromfile1;       // add the new entries of an .elst file
    QAction* SavetoFile1;         // write the entries as an .elst file
    QAction* Import1;             // as Loadfromfile1, any file
    QAction* Export1;             // as SavetoFile1, any file name
    QAction* ClearList1;          // empty the list
    QAction* DeleteAllSelected1;  // delete every selected entry
    QAction* DoNotSendList1;      // "Do-Not-Send List...": the addresses no run sends to
    QAction* Cancel1;             // close the menu
    QMenu* PopupMenu3_eMail;      // pop-up menu of the eMail tab
    QAction* Loademailfromfile1;  // load a template into the eMail tab
    QAction* LoadHtmlFromFile1;   // put an HTML file into the body, format HTML
    QAction* SaveemailtoFile1;    // save the eMail tab as a template
    QAction* Clearemailfields1;   // empty sender, subject, body and attachments
    QAction* SaveMessageAs1;      // the first recipient's message as an .eml file
    QAction* Cancel3;             // close the menu
    QMenu* PopupMenu4_Log;        // pop-up menu of the log
    QAction* SaveLogAs1;          // the journal of the shown run as CSV
    QAction* AddtoDoNotSendList1; // the selected lines' recipients onto the do-not-send list
    QAction* Cancel4;             // close the menu
    TDelayMenu DelayMenu;         // PopupMenu2_TimeDelay
    QAction* StartAt1;            // Start button's menu: "Start At..." a date and time

private:
    TCvAnchorLayout* FClientLayout = nullptr;
    void CreateBottom(QMainWindow* AForm, QWidget* AClient);
    void CreateEMailTab();
    void CreateListHeaderFields(TCvAnchorLayout& VLayout);
    void CreateRecipientsTab();
    void CreateSendTab();
    void CreateSettingsTab();
    void CreateLimitFields(TCvAnchorLayout& VLayout);
    void CreateSignInFields(TCvAnchorLayout& VLayout);
    void CreateMenus(QMainWindow* AForm);
    void SetFocusOrder();
};
