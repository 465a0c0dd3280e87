#pragma once
// The program's one window: the composed e-mail, the recipient list, the mailing run and the
// settings. Every handler runs inside the user-interface seam's guard, so an error it raises
// ends up in the default error box and never reaches the toolkit.
// The seam is a dependency: it must outlive the window. Settings are read during construction
// (FormCreate) and written during destruction (FormDestroy); the SMTP password is held in the
// password field only and written protected.

#include "app/EntryList.h"
#include "mailing/MailJob.h"
#include "app/u_main_design.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <functional>

class TCvSimpleMapi;
class TCvUserInterface;
struct TMainSettings;

class Tf_main : public QMainWindow, public Tf_mainDesign {
    Q_OBJECT

public:
    // Stands in for the delivery routes (tests and tools); may return false or throw.
    using TDelivery = std::function<bool(WId, const TMailJob&, const QStringList&)>;

    // The MAPI route goes to the system's Simple MAPI provider.
    explicit Tf_main(TCvUserInterface& AUserInterface, QWidget* AParent = nullptr);
    // The MAPI route goes to AMapi, which must outlive the window.
    Tf_main(TCvUserInterface& AUserInterface, TCvSimpleMapi& AMapi, QWidget* AParent = nullptr);
    ~Tf_main() override;

    QString appFolder;  // folder of the executable, ending in "/"
    QString dataFolder; // common data folder + "/" + executable base name
    QString settingFile;
    bool cancelSending = false;
    bool pauseSending = false;
    int selectedDelayInSeconds = 0;
    QDateTime startTime;
    QDateTime sleepTimeStart;
    bool sendingMails = false;

    // Delivers one message to the MailJob's "to" entry; true when delivered. Errors it raises
    // (for example a port that is not a number) end the mailing run.
    bool SendEMail(WId AHandle, const TMailJob& AMail, const QStringList& ABody);
    // When set, SendEMail calls ADelivery instead of the routes.
    void SetDelivery(TDelivery ADelivery) { FDelivery = std::move(ADelivery); }

    TEntryList& RecipientList() { return FRecipients; }
    TEntryList& AttachmentList() { return FAttachments; }

    // Handlers (run them through the seam's guard when calling them from outside).
    void FormCreate();
    void FormDestroy();
    void Button1Click();
    void Button7Click();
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
    void Loademailfromfile1Click();
    void Clearemailfields1Click();
    void Label17Click();

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ConnectHandlers();
    template <typename TSignalSource, typename TSignal>
    void Connect(TSignalSource* ASource, TSignal ASignal, void (Tf_main::*AHandler)());

    // Body Text field as plain text with "\n" line breaks.
    QString BodyText() const;
    void SetBodyText(const QString& AText);
    QStringList BodyLines() const;

    // Mailing run.
    void RunMailing();
    void BuildMailJob(TMailJob& VMail, QStringList& VBody) const;
    void DeliverTo(int AIndex, TMailJob& VMail, const QStringList& ABody, int& VSent);
    void WaitBetweenDeliveries();
    void WriteClosingLines(int ASent);
    void EndRun();
    void AddLogLine(const QString& AText);
    bool SendViaSmtp(const TMailJob& AMail, const QStringList& ABody);
    bool SendViaMapi(WId AHandle, const TMailJob& AMail, const QStringList& ABody);

    // Recipient list files.
    void MergeListFile(const QString& AFilter);
    void SaveListFile(const QString& AFilter);
    void RefreshRecipientCount();

    // Settings.
    void LoadSettings();
    void SaveSettings();
    TMainSettings CurrentSettings() const;
    void ApplySettings(const TMainSettings& ASettings);

    TCvUserInterface& FUI;
    TCvSimpleMapi& FMapi;
    TEntryList FRecipients;
    TEntryList FAttachments;
    TDelivery FDelivery;
};
