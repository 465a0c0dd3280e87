// The settings file: read once by FormCreate, written once by FormDestroy.
#include "app/u_main.h"

#include "mailing/settings/SettingsFile.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/CvCancellation.h"
#include "platform/CvIniFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Radio buttons of one group can only be unchecked both with the group's rule lifted.
void SetRoute(QRadioButton* AMapi, QRadioButton* ASmtp, bool AUseMapi, bool AUseSmtp)
{
    AMapi->setAutoExclusive(false);
    ASmtp->setAutoExclusive(false);
    AMapi->setChecked(AUseMapi);
    ASmtp->setChecked(AUseSmtp);
    AMapi->setAutoExclusive(true);
    ASmtp->setAutoExclusive(true);
}

} // namespace

TMainSettings Tf_main::CurrentSettings() const
{
    TMainSettings Settings;
    Settings.Geometry = QRect(pos(), size());
    Settings.Sender = Edit1->text();
    Settings.Subject = Edit2->text();
    Settings.Body = BodyLines();
    Settings.Attachments = FAttachments.Entries();
    Settings.Recipients = FRecipients.Entries();
    Settings.SendIntervalSec = selectedDelayInSeconds;
    ReadRoute(Settings);
    Settings.Folders = FFolders;
    return Settings;
}

void Tf_main::ReadRoute(TMainSettings& VSettings) const
{
    VSettings.UseMapi = RadioButton1->isChecked();
    VSettings.UseSmtp = RadioButton2->isChecked();
    VSettings.SmtpHost = Edit4->text();
    VSettings.SmtpPort = Edit5->text();
    VSettings.SmtpExplicitTls = CheckBox1->isChecked();
    VSettings.SmtpUser = Edit6->text();
    VSettings.SmtpPass = Edit7->text();
    VSettings.SmtpAuthentication = CurrentAuthentication();
    VSettings.OAuth = CurrentOAuth();
}

TRouteSettings Tf_main::CurrentRoute() const
{
    TMainSettings Settings;
    ReadRoute(Settings);
    return CvRouteSettingsOf(Settings);
}

void Tf_main::ApplySettings(const TMainSettings& ASettings)
{
    move(ASettings.Geometry.topLeft());
    resize(ASettings.Geometry.size());
    Edit1->setText(ASettings.Sender);
    Edit2->setText(ASettings.Subject);
    SetBodyText(ASettings.Body.join(QLatin1Char('\n')));
    FAttachments.Assign(ASettings.Attachments);
    FRecipients.Assign(ASettings.Recipients);
    selectedDelayInSeconds = ASettings.SendIntervalSec;
    DelayMenu.CheckItemFor(ASettings.SendIntervalSec);
    SetRoute(RadioButton1, RadioButton2, ASettings.UseMapi, ASettings.UseSmtp);
    Edit4->setText(ASettings.SmtpHost);
    Edit5->setText(ASettings.SmtpPort);
    CheckBox1->setChecked(ASettings.SmtpExplicitTls);
    Edit6->setText(ASettings.SmtpUser);
    Edit7->setText(ASettings.SmtpPass);
    SetAuthentication(ASettings.SmtpAuthentication);
    ApplyOAuth(ASettings.OAuth);
    FFolders = ASettings.Folders;
}

void Tf_main::LoadSettings()
{
    TMainSettings Settings = CurrentSettings();
    Settings.SendIntervalSec = DelayMenu.SelectedSeconds();
    const TCvIniFile File(settingFile);
    ReadMainSettings(File, Settings);
    ApplySettings(Settings);
    RefreshMissingAttachments();
    if (!File.ReadProblem().isEmpty())
        FStartNotices << File.ReadProblem() +
                             QStringLiteral(" The program started with the default settings; "
                                            "closing it writes a new settings file in its place.");
    if (!Settings.PasswordProblem.isEmpty())
        FStartNotices << Settings.PasswordProblem;
}

// Keys of the file that are not written here (and numbered keys of a longer list) stay. A
// problem with the password is told now on standard error and, kept in the file, at the next
// start; every other setting is written all the same.
void Tf_main::SaveSettings()
{
    TCvIniFile File(settingFile);
    const QString PasswordProblem = WriteMainSettings(File, CurrentSettings(), !isMaximized());
    if (!PasswordProblem.isEmpty())
        FUI.WriteToStandardError(PasswordProblem);
    File.UpdateFile();
}

// The check runs on a thread of the pool, so the window answers meanwhile; closing the window
// cancels it.
void Tf_main::ButtonCheckSettingsClick()
{
    if (FSettingsCheck.isRunning())
        return;
    ButtonCheckSettings->setEnabled(false);
    auto Cancellation = std::make_shared<TCvCancellation>();
    FSettingsCheckCancellation = Cancellation;
    const TRouteSettings Route = CurrentRoute();
    auto* SendmailMapi = dynamic_cast<TCvSendmailMapi*>(&FMapi);
    const QStringList ProgramPaths =
        SendmailMapi ? SendmailMapi->CandidatePaths() : TCvSendmailMapi::SystemProgramPaths();
    FSettingsCheck.setFuture(QtConcurrent::run([Route, ProgramPaths, Cancellation] {
        const TCvCancellationScope Scope(*Cancellation);
        return CvCheckSettings(Route, ProgramPaths);
    }));
}

void Tf_main::ShowSettingsCheck()
{
    ButtonCheckSettings->setEnabled(true);
    if (FUI.Terminated() || FSettingsCheck.isCanceled())
        return;
    const TSettingsCheck Check = FSettingsCheck.result();
    FUI.ShowMessage(Check.Works ? TCvMessageKind::Information : TCvMessageKind::Error,
                    Check.Lines.join(QLatin1Char('\n')));
}

void Tf_main::StopSettingsCheck() noexcept
{
    if (FSettingsCheckCancellation)
        FSettingsCheckCancellation->Cancel();
    FSettingsCheck.waitForFinished();
}

void Tf_main::ShowStartNotices()
{
    // Once only, and never when the program is already on its way out.
    const QString Text = FStartNotices.join(QStringLiteral("\n\n"));
    FStartNotices.clear();
    if (!Text.isEmpty() && !FUI.Terminated())
        FUI.ShowMessage(TCvMessageKind::Error, Text);
}
