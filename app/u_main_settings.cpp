// The Settings tab mirrored with the session's route, and the settings file: read by FormCreate,
// written by the autosave.
#include "app/u_main.h"

#include "mailing/settings/SettingsAutosave.h"
#include "mailing/settings/SettingsFile.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/CvCancellation.h"
#include "platform/CvIniFile.h"
#include "platform/ui/CvUserInterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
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

void SetText(QLineEdit* AField, const QString& AText)
{
    if (AField->text() != AText)
        AField->setText(AText);
}

} // namespace

void Tf_main::BindRoute()
{
    const auto Choice = [this] {
        if (!FShowing)
            FSession.SetRouteChoice(RadioButton1->isChecked(), RadioButton2->isChecked());
    };
    connect(RadioButton1, &QRadioButton::toggled, this, Choice);
    connect(RadioButton2, &QRadioButton::toggled, this, Choice);
    const auto Text = [this](QLineEdit* AField, auto ASet) {
        connect(AField, &QLineEdit::textChanged, this, [this, ASet](const QString& AText) {
            if (!FShowing)
                ASet(AText);
        });
    };
    Text(Edit4, [this](const QString& AText) { FSession.SetHost(AText); });
    Text(Edit5, [this](const QString& AText) { FSession.SetPort(SmtpPortOrZero(AText)); });
    Text(Edit6, [this](const QString& AText) { FSession.SetUser(AText); });
    Text(Edit7, [this](const QString& AText) { FSession.SetPassword(AText); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool AOn) {
        if (!FShowing)
            FSession.SetExplicitTls(AOn);
    });
    connect(CheckReuseConnection, &QCheckBox::toggled, this, [this](bool AOn) {
        if (!FShowing)
            FSession.SetReuseConnection(AOn);
    });
    connect(SpinMessagesPerConnection, &QSpinBox::valueChanged, this, [this](int ACount) {
        if (!FShowing)
            FSession.SetMessagesPerConnection(ACount);
    });
    connect(ComboAuthentication, &QComboBox::currentIndexChanged, this, [this] {
        if (!FShowing)
            FSession.SetAuthentication(ShownAuthentication());
    });
    for (QSpinBox* Spin : {SpinPerMinute, SpinPerHour, SpinPerDay})
        connect(Spin, &QSpinBox::valueChanged, this, [this] {
            if (!FShowing)
                FSession.SetLimits(
                    {SpinPerMinute->value(), SpinPerHour->value(), SpinPerDay->value()});
        });
    // The limits are the account's: another host or user shows that one's.
    connect(&FSession, &TMailingSession::PaceChanged, this, &Tf_main::ShowRoute);
    for (QLineEdit* Field :
         {EditAuthorizationUrl, EditTokenUrl, EditClientId, EditClientSecret, EditScope})
        Text(Field, [this](const QString&) { FSession.SetOAuthFields(ShownOAuthFields()); });
    connect(&FSession, &TMailingSession::RouteChanged, this, &Tf_main::ShowRoute);
}

void Tf_main::ShowRoute()
{
    {
        const QScopedValueRollback<bool> Showing(FShowing, true);
        if (RadioButton1->isChecked() != FSession.UseMapi() ||
            RadioButton2->isChecked() != FSession.UseSmtp())
            SetRoute(RadioButton1, RadioButton2, FSession.UseMapi(), FSession.UseSmtp());
        SetText(Edit4, FSession.Host());
        if (SmtpPortOrZero(Edit5->text()) != FSession.Port())
            Edit5->setText(FSession.Port() ? QString::number(FSession.Port()) : QString());
        CheckBox1->setChecked(FSession.ExplicitTls());
        CheckReuseConnection->setChecked(FSession.ReuseConnection());
        SpinMessagesPerConnection->setValue(FSession.MessagesPerConnection());
        const TSendingLimits Limits = FSession.Limits();
        SpinPerMinute->setValue(Limits.PerMinute);
        SpinPerHour->setValue(Limits.PerHour);
        SpinPerDay->setValue(Limits.PerDay);
        SetText(Edit6, FSession.User());
        SetText(Edit7, FSession.Password());
        ShowAuthentication();
    }
    RefreshSignIn();
}

TMainSettings Tf_main::CurrentSettings() const
{
    TMainSettings Settings;
    Settings.Geometry = QRect(pos(), size());
    FSession.WriteTo(Settings);
    Settings.Folders = FFolders;
    return Settings;
}

void Tf_main::ApplySettings(const TMainSettings& ASettings)
{
    move(ASettings.Geometry.topLeft());
    resize(ASettings.Geometry.size());
    FSession.ReadFrom(ASettings);
    FFolders = ASettings.Folders;
}

// The settings are saved from here on; what they say at the start is no change to save.
void Tf_main::LoadSettings()
{
    FAutosave = std::make_unique<TSettingsAutosave>(settingFile, [this] {
        return TSettingsAutosave::TSnapshot{CurrentSettings(), !isMaximized()};
    });
    // A secret that could not be stored is told on standard error and, kept in the file, at the
    // next start.
    connect(FAutosave.get(), &TSettingsAutosave::SecretProblemChanged, this,
            [this](const QString& AProblem) {
                if (!AProblem.isEmpty())
                    FUI.WriteToStandardError(AProblem);
            });
    connect(FAutosave.get(), &TSettingsAutosave::SaveProblemChanged, this,
            [this](const QString& AProblem) { ShowSaveProblem(AProblem); });

    TMainSettings Settings = CurrentSettings();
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
    if (const QString Problem = ReloadDoNotSend(); !Problem.isEmpty())
        FStartNotices << Problem;
    connect(&FSession, &TMailingSession::Changed, FAutosave.get(), &TSettingsAutosave::Changed);
    StoreRotatedTokens();
}

// Once per cause, and from the event loop: the edits stay in the window and the next change (or
// the close) tries again. No box while the program closes.
void Tf_main::ShowSaveProblem(const QString& AProblem)
{
    if (AProblem.isEmpty())
        return;
    const QString Text = QStringLiteral("Settings could not be saved: ") + AProblem +
                         QStringLiteral(" They are kept in the window and saved again when "
                                        "possible.");
    if (FClosing || FUI.Terminated()) {
        FUI.WriteToStandardError(Text);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, Text] { FUI.Guarded([&] { FUI.ShowMessage(TCvMessageKind::Error, Text); }); },
        Qt::QueuedConnection);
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
    const TRouteSettings Route = FSession.Route();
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
    // Not from within the watcher's signal: the box's loop runs everything else meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, Check] {
            if (!FUI.Terminated())
                FUI.Guarded([&] {
                    FUI.ShowMessage(Check.Works ? TCvMessageKind::Information
                                                : TCvMessageKind::Error,
                                    Check.Lines.join(QLatin1Char('\n')));
                });
        },
        Qt::QueuedConnection);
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
