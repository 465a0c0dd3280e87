#pragma once
// The main window's controls as designed: names, captions, places, anchors, fonts, pop-up menus
// and keyboard focus order. Behaviour lives in Tf_main (u_main); nothing here reacts to input
// except opening the pop-up menus.

#include "app/DelayMenu.h"

class QAction;
class TCvAnchorLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QWidget;

class Tf_mainDesign {
public:
    // Builds every control as a child of AForm (Qt ownership).
    explicit Tf_mainDesign(QMainWindow* AForm);

    QLabel* Label8;
    QLabel* Label16;
    QLabel* Label17;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;

    // eMail
    QSplitter* Splitter1;
    QWidget* Panel2;
    QWidget* Panel1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QPlainTextEdit* Memo1;
    QLabel* Label4;
    QListView* ListBox1; // entries and their rules: TEntryList
    QPushButton* Button5;
    QPushButton* Button6;

    // Recipients
    QLabel* Label9;
    QLineEdit* Edit3;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button2;
    QLabel* Label5;
    QListView* ListBox2; // entries and their rules: TEntryList
    QLabel* Label11;

    // Send
    QPushButton* Button1;
    QLabel* Label7;
    QProgressBar* ProgressBar1;
    QLabel* Label10;
    QLabel* Label6;
    QListWidget* ListBox3;
    QPushButton* Button7;
    QPushButton* ButtonRetryFailed; // a run over the recipients the last run failed

    // Settings
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLabel* Label12;
    QLineEdit* Edit4;
    QLabel* Label13;
    QLineEdit* Edit5;
    QCheckBox* CheckBox1;
    QLabel* Label14;
    QLineEdit* Edit6;
    QLabel* Label15;
    QLineEdit* Edit7;
    QPushButton* ButtonCheckSettings; // connects and logs in as a delivery would, sends nothing

    // Pop-up menus
    QMenu* PopupMenu1_Recipients;
    QAction* Loadfromfile1;
    QAction* SavetoFile1;
    QAction* Import1;
    QAction* Export1;
    QAction* ClearList1;
    QAction* DeleteAllSelected1;
    QAction* Cancel1;
    QMenu* PopupMenu3_eMail;
    QAction* Loademailfromfile1;
    QAction* SaveemailtoFile1;
    QAction* Clearemailfields1;
    QAction* SaveMessageAs1; // the first recipient's message as an .eml file
    QAction* Cancel3;
    QMenu* PopupMenu4_Log;
    QAction* SaveLogAs1; // the journal of the shown run as CSV
    QAction* Cancel4;
    TDelayMenu DelayMenu; // PopupMenu2_TimeDelay

private:
    TCvAnchorLayout* FClientLayout = nullptr;
    void CreateBottom(QMainWindow* AForm, QWidget* AClient);
    void CreateEMailTab();
    void CreateRecipientsTab();
    void CreateSendTab();
    void CreateSettingsTab();
    void CreateMenus(QMainWindow* AForm);
    void SetFocusOrder();
};
