#include "mailing/session/MailingSession.h"

#include "mailing/job/DeliveryAddresses.h"
#include "mailing/job/ListHeaders.h"
#include "mailing/job/MailMerge.h"
#include "mailing/oauth/OAuthTokenStore.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/run/RunRecord.h"
#include "mailing/settings/SettingsFile.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvTextFile.h"

TMailingSession::TMailingSession(QObject* AParent)
    : QObject(AParent), FOAuth(CvOAuthPreset(CvOAuthProviders().value(0)))
{
    for (TEntryList* list : {&FAttachments, &FRecipients})
        connect(list, &TEntryList::Changed, this, &TMailingSession::Changed);
    connect(&FAttachments, &TEntryList::Changed, this, &TMailingSession::EMailChanged);
}

template <typename T>
void TMailingSession::Set(T& VField, const T& AValue, void (TMailingSession::*ASignal)())
{
    if (VField == AValue)
        return;
    VField = AValue;
    emit(this->*ASignal)();
    emit Changed();
}

void TMailingSession::SetSender(const QString& AText)
{
    Set(FSender, AText, &TMailingSession::EMailChanged);
}

void TMailingSession::SetSubject(const QString& AText)
{
    Set(FSubject, AText, &TMailingSession::EMailChanged);
}

void TMailingSession::SetBody(const QString& AText)
{
    QString text = AText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    Set(FBody, text, &TMailingSession::EMailChanged);
}

void TMailingSession::SetListHeader(const QString& AName, const QString& AValue)
{
    if (FListHeaders.Value(AName) == AValue)
        return;
    FListHeaders.SetValue(AName, AValue);
    emit EMailChanged();
    emit Changed();
}

void TMailingSession::SetListHeaders(const TMailJob& ALines)
{
    for (const QString& name : CvListHeaderNames())
        SetListHeader(name, ALines.Value(name));
}

void TMailingSession::SetBodyFormat(TBodyFormat AFormat)
{
    Set(FBodyFormat, AFormat, &TMailingSession::EMailChanged);
}

void TMailingSession::SetHtmlFolder(const QString& AFolder)
{
    Set(FHtmlFolder, AFolder, &TMailingSession::EMailChanged);
}

void TMailingSession::ClearEMail()
{
    SetSender({});
    SetSubject({});
    SetBody({});
    SetHtmlFolder({});
    FAttachments.Clear();
}

void TMailingSession::SetRouteChoice(bool AUseMapi, bool AUseSmtp)
{
    if (FUseMapi == AUseMapi && FUseSmtp == AUseSmtp)
        return;
    FUseMapi = AUseMapi;
    FUseSmtp = AUseSmtp;
    emit RouteChanged();
    emit Changed();
}

void TMailingSession::SetHost(const QString& AHost)
{
    Set(FSmtp.Host, AHost, &TMailingSession::RouteChanged);
}

void TMailingSession::SetPort(quint16 APort)
{
    Set(FSmtp.Port, APort, &TMailingSession::RouteChanged);
}

void TMailingSession::SetExplicitTls(bool AOn)
{
    Set(FSmtp.ExplicitTLS, AOn, &TMailingSession::RouteChanged);
}

void TMailingSession::SetUser(const QString& AUser)
{
    Set(FSmtp.Username, AUser, &TMailingSession::RouteChanged);
}

void TMailingSession::SetPassword(const QString& APassword)
{
    Set(FSmtp.Password, APassword, &TMailingSession::RouteChanged);
}

void TMailingSession::SetReuseConnection(bool AOn)
{
    Set(FSmtp.ReuseConnection, AOn, &TMailingSession::RouteChanged);
}

void TMailingSession::SetMessagesPerConnection(int ACount)
{
    Set(FSmtp.MessagesPerConnection, CvMessagesPerConnection(ACount),
        &TMailingSession::RouteChanged);
}

void TMailingSession::SetAuthentication(TSmtpAuthentication AAuthentication)
{
    Set(FSmtp.Authentication, AAuthentication, &TMailingSession::RouteChanged);
}

void TMailingSession::SetOAuthFields(const TOAuthSettings& AFields)
{
    TOAuthSettings fields = AFields;
    fields.RefreshToken.clear();
    Set(FOAuth, fields, &TMailingSession::RouteChanged);
}

QString TMailingSession::RefreshToken() const
{
    if (FRefreshToken.isEmpty() || CurrentSignInFor() != FRefreshTokenFor)
        return {};
    return TOAuthTokenStore::Instance().NewestRefreshToken(FRefreshToken);
}

bool TMailingSession::SignInOutdated() const
{
    return !FRefreshToken.isEmpty() && CurrentSignInFor() != FRefreshTokenFor;
}

void TMailingSession::SetSignIn(const QString& ARefreshToken, const TSignInFor& AFor)
{
    if (FRefreshToken == ARefreshToken && FRefreshTokenFor == AFor)
        return;
    FRefreshToken = ARefreshToken;
    FRefreshTokenFor = AFor;
    emit RouteChanged();
    emit Changed();
}

void TMailingSession::SetDelaySeconds(int ASeconds)
{
    Set(FDelaySeconds, ASeconds, &TMailingSession::DelayChanged);
}

TRouteSettings TMailingSession::Route() const
{
    TRouteSettings route;
    route.UseMapi = FUseMapi;
    route.Smtp = FSmtp;
    route.Smtp.OAuth = FOAuth;
    route.Smtp.OAuth.RefreshToken = RefreshToken();
    return route;
}

TMailJob TMailingSession::MailJob() const
{
    TMailJob mail;
    mail.SetValue(QStringLiteral("sender"), FSender);
    mail.SetValue(QStringLiteral("subject"), FSubject);
    mail.SetValue(QStringLiteral("format"), CvBodyFormatName(FBodyFormat));
    mail.SetValue(QStringLiteral("html_folder"), FHtmlFolder);
    const QStringList& attachments = FAttachments.Entries();
    for (qsizetype i = 0; i < attachments.size(); ++i)
        mail.SetValue(QStringLiteral("attachment") + IntToStrPadded(0, i), attachments[i]);
    for (const QString& name : CvListHeaderNames())
        mail.SetValue(name, FListHeaders.Value(name));
    return mail;
}

QStringList TMailingSession::BodyLines() const
{
    return CvSplitLines(FBody);
}

QString TMailingSession::StartProblem() const
{
    if (FRecipients.Count() == 0)
        return QStringLiteral("No recipients listed.");
    if (const QString problem = ComposeProblem(); !problem.isEmpty())
        return problem;
    return TemplateProblem();
}

// A link with placeholders is a link only once filled: each recipient's is looked at.
QString TMailingSession::LinkProblem() const
{
    const TMailJob mail = MailJob();
    if (!mail.Value(ListHeaderNames::UnsubscribeUrl).contains(QStringLiteral("{{")))
        return {};
    const TMailMerge merge(mail, {});
    for (int i = 0; i < FRecipients.Count(); ++i) {
        const QString entry = FRecipients.Entries()[i];
        // An entry that is no address is skipped by the run.
        if (!CvEntryAddresses(entry))
            continue;
        const TMergedMessage merged = merge.For(entry, FRecipients.Fields(i));
        if (const QString problem =
                CvUnsubscribeLinkProblem(merged.Mail.Value(ListHeaderNames::UnsubscribeUrl), entry);
            !problem.isEmpty())
            return problem;
    }
    return {};
}

QString TMailingSession::TemplateProblem() const
{
    if (const QString problem = TMailMerge(MailJob(), BodyLines()).Problem(FRecipients.Columns());
        !problem.isEmpty())
        return problem;
    return LinkProblem();
}

QString TMailingSession::ComposeProblem() const
{
    // A sender that is not one valid address would fail every message alike; an empty one would
    // go out as the null sender, which receivers take for a bounce.
    if (!ParseSender(FSender))
        return InvalidSenderMessage();
    if (const QString problem = CvListHeadersProblem(MailJob()); !problem.isEmpty())
        return problem;
    return CvRouteProblem(Route());
}

TAttachmentCheck TMailingSession::CheckAttachments() const
{
    // A path with a placeholder names a file per recipient, looked for at each delivery.
    return CvCheckAttachments(CvFixedAttachments(FAttachments.Entries()));
}

void TMailingSession::WriteTo(TMainSettings& VSettings) const
{
    VSettings.Sender = FSender;
    VSettings.Subject = FSubject;
    VSettings.ListHeaders = FListHeaders;
    VSettings.Body = BodyLines();
    VSettings.BodyFormat = CvBodyFormatName(FBodyFormat);
    VSettings.HtmlFolder = FHtmlFolder;
    VSettings.Attachments = FAttachments.Entries();
    VSettings.Recipients = FRecipients.Entries();
    VSettings.RecipientColumns = FRecipients.Columns();
    VSettings.RecipientFields = FRecipients.FieldValues();
    VSettings.SendIntervalSec = FDelaySeconds;
    VSettings.UseMapi = FUseMapi;
    VSettings.UseSmtp = FUseSmtp;
    VSettings.SmtpHost = FSmtp.Host;
    VSettings.SmtpPort = QString::number(FSmtp.Port);
    VSettings.SmtpExplicitTls = FSmtp.ExplicitTLS;
    VSettings.SmtpUser = FSmtp.Username;
    VSettings.SmtpPass = FSmtp.Password;
    VSettings.SmtpAuthentication = FSmtp.Authentication;
    VSettings.SmtpReuseConnection = FSmtp.ReuseConnection;
    VSettings.SmtpMessagesPerConnection = FSmtp.MessagesPerConnection;
    VSettings.OAuth = FOAuth;
    VSettings.OAuth.RefreshToken = RefreshToken();
    VSettings.Pace = FPace;
}

void TMailingSession::SetRetryIntervals(const QList<int>& AIntervals)
{
    Set(FPace.RetryIntervals, AIntervals, &TMailingSession::PaceChanged);
}

namespace {

// The mail program's route is one account of its own: no server, no user.
QString LimitsAccountOf(const TRouteSettings& ARoute)
{
    return ARoute.UseMapi ? CvLimitsAccount(QString(), QString())
                          : CvLimitsAccount(ARoute.Smtp.Host, ARoute.Smtp.Username);
}

} // namespace

TSendingLimits TMailingSession::LimitsOf(const TRouteSettings& ARoute) const
{
    return FPace.Limits.value(LimitsAccountOf(ARoute));
}

TSendingLimits TMailingSession::Limits() const
{
    return LimitsOf(Route());
}

void TMailingSession::SetLimits(const TSendingLimits& ALimits)
{
    if (ALimits == Limits())
        return;
    FPace.Limits.insert(LimitsAccountOf(Route()), ALimits);
    emit PaceChanged();
    emit Changed();
}

void TMailingSession::ReadFrom(const TMainSettings& ASettings)
{
    SetSender(ASettings.Sender);
    SetSubject(ASettings.Subject);
    SetListHeaders(ASettings.ListHeaders);
    SetBody(ASettings.Body.join(u'\n'));
    SetBodyFormat(CvBodyFormatFromName(ASettings.BodyFormat));
    SetHtmlFolder(ASettings.HtmlFolder);
    FAttachments.Assign(ASettings.Attachments);
    if (ASettings.RecipientColumns.isEmpty())
        FRecipients.Assign(ASettings.Recipients);
    else
        FRecipients.AssignTable(ASettings.RecipientColumns, ASettings.Recipients,
                                ASettings.RecipientFields);
    SetDelaySeconds(ASettings.SendIntervalSec);
    ReadRouteFrom(ASettings);
}

void TMailingSession::ReadRouteFrom(const TMainSettings& ASettings)
{
    SetRouteChoice(ASettings.UseMapi, ASettings.UseSmtp);
    SetHost(ASettings.SmtpHost);
    SetPort(SmtpPortOrZero(ASettings.SmtpPort));
    SetExplicitTls(ASettings.SmtpExplicitTls);
    SetUser(ASettings.SmtpUser);
    SetPassword(ASettings.SmtpPass);
    SetAuthentication(ASettings.SmtpAuthentication);
    SetReuseConnection(ASettings.SmtpReuseConnection);
    SetMessagesPerConnection(ASettings.SmtpMessagesPerConnection);
    if (!(FPace.RetryIntervals == ASettings.Pace.RetryIntervals &&
          FPace.Limits == ASettings.Pace.Limits)) {
        FPace = ASettings.Pace;
        emit PaceChanged();
        emit Changed();
    }
    SetOAuthFields(ASettings.OAuth);
    SetSignIn(ASettings.OAuth.RefreshToken, CurrentSignInFor());
}

void TMailingSession::ReadFrom(const TRunRecord& ARecord)
{
    ReadMessageFrom(ARecord);
    ReadRouteFrom(ARecord);
    SetDelaySeconds(ARecord.DelaySeconds);
}

void TMailingSession::ReadMessageFrom(const TRunRecord& ARecord)
{
    SetSender(ARecord.Mail.Value(QStringLiteral("sender")));
    SetSubject(ARecord.Mail.Value(QStringLiteral("subject")));
    SetListHeaders(ARecord.Mail);
    SetBody(ARecord.Body.join(u'\n'));
    SetBodyFormat(CvBodyFormatFromName(ARecord.Mail.Value(QStringLiteral("format"))));
    SetHtmlFolder(ARecord.Mail.Value(QStringLiteral("html_folder")));
    FAttachments.Assign(ARecord.Mail.Attachments());
    // With its fields, so that the list shown can fill the message again.
    if (ARecord.Columns.isEmpty())
        FRecipients.Assign(ARecord.Recipients);
    else
        FRecipients.AssignTable(ARecord.Columns, ARecord.Recipients, ARecord.Fields);
}

void TMailingSession::ReadRouteFrom(const TRunRecord& ARecord)
{
    // The record keeps no secret: those of the session go with the recorded route only when it
    // is the same account.
    const TRouteSettings route = CvRouteWithSecrets(ARecord.Route, Route());
    SetRouteChoice(route.UseMapi, !route.UseMapi);
    if (!route.UseMapi) {
        SetHost(route.Smtp.Host);
        SetPort(route.Smtp.Port);
        SetExplicitTls(route.Smtp.ExplicitTLS);
        SetUser(route.Smtp.Username);
        SetPassword(route.Smtp.Password);
        SetAuthentication(route.Smtp.Authentication);
        if (route.Smtp.Authentication == TSmtpAuthentication::OAuth2) {
            SetOAuthFields(route.Smtp.OAuth);
            SetSignIn(route.Smtp.OAuth.RefreshToken, CurrentSignInFor());
        }
    }
}
