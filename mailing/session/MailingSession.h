#pragma once
// Defines TMailingSession: everything the user composes and chooses for a mailing, below the
// window. The window's controls mirror it both ways and corvelle-deliver builds one from its
// options or the settings file; a run reads it live at every turn (the delay at every check, the
// route at every delivery), so an edit made during a wait applies from the next step on.
//
// It holds the e-mail (sender, subject, body with "\n" line breaks, the attachment list), the
// recipient list (entries in order, sorted mode, the duplicate rule, the current entry), the
// route and account (route choice, host, port as a number, Explicit TLS, user, the password,
// the authentication method and the OAuth 2.0 fields) and the delay. Every setter emits Changed
// (and the signal of its aspect) only when the value really changed.
//
// Secrets: the password, the OAuth client secret and the refresh token pass through here in
// clear, in memory only. A refresh token belongs to the token URL and client ID it was issued
// for: Route() and the settings carry it only while those fields say so (a change of provider
// or client asks for a new sign-in, changing them back restores it). No text this class makes
// holds a secret.
//
// Thread: the main thread (the window's, or the tool's event loop); nothing here blocks, but
// for the short look at the attachment files of CheckAttachments.

#include "mailing/job/AttachmentCheck.h"
#include "mailing/job/BodyFormat.h"
#include "mailing/job/MailJob.h"
#include "mailing/job/RouteSettings.h"
#include "mailing/session/EntryList.h"
#include "mailing/settings/SendingPace.h"

#include <QObject>
#include <QString>
#include <QStringList>

struct TMainSettings;
struct TRunRecord;

class TMailingSession : public QObject {
    Q_OBJECT

public:
    // What a refresh token is valid for: the client it was issued to, at the endpoint that
    // issued it.
    struct TSignInFor {
        QString TokenUrl;
        QString ClientId;
        bool operator==(const TSignInFor&) const = default;
    };

    explicit TMailingSession(QObject* AParent = nullptr);

    // The e-mail.
    const QString& Sender() const { return FSender; }
    const QString& Subject() const { return FSubject; }
    const QString& Body() const { return FBody; }
    void SetSender(const QString& AText);
    void SetSubject(const QString& AText);
    // Line breaks of any form become "\n".
    void SetBody(const QString& AText);
    // What the body is: plain text (the default), Markdown or HTML (mailing/job/BodyFormat.h).
    TBodyFormat BodyFormat() const { return FBodyFormat; }
    void SetBodyFormat(TBodyFormat AFormat);
    // The absolute folder of the HTML file the body came from, against which the HTML's
    // relative paths are read (the job's "html_folder"); empty when unknown. Kept until another
    // file or template sets it or the e-mail is cleared; a path the user chose, kept as text.
    const QString& HtmlFolder() const { return FHtmlFolder; }
    void SetHtmlFolder(const QString& AFolder);
    TEntryList& Attachments() { return FAttachments; }
    const TEntryList& Attachments() const { return FAttachments; }
    // Reply-To, unsubscribe address and unsubscribe link (ListHeaderNames: the job's line
    // names), as typed; empty when not set.
    QString ListHeader(const QString& AName) const { return FListHeaders.Value(AName); }
    void SetListHeader(const QString& AName, const QString& AValue);
    // Sender, subject, body, the HTML file's folder and attachments emptied at once.
    void ClearEMail();

    TEntryList& Recipients() { return FRecipients; }
    const TEntryList& Recipients() const { return FRecipients; }

    // The route: the two choices as the user sets them (neither on means SMTP).
    bool UseMapi() const { return FUseMapi; }
    bool UseSmtp() const { return FUseSmtp; }
    void SetRouteChoice(bool AUseMapi, bool AUseSmtp);
    const QString& Host() const { return FSmtp.Host; }
    quint16 Port() const { return FSmtp.Port; } // 0: none given
    bool ExplicitTls() const { return FSmtp.ExplicitTLS; }
    const QString& User() const { return FSmtp.Username; }
    const QString& Password() const { return FSmtp.Password; }
    TSmtpAuthentication Authentication() const { return FSmtp.Authentication; }
    void SetHost(const QString& AHost);
    void SetPort(quint16 APort);
    void SetExplicitTls(bool AOn);
    void SetUser(const QString& AUser);
    void SetPassword(const QString& APassword);
    void SetAuthentication(TSmtpAuthentication AAuthentication);
    bool ReuseConnection() const { return FSmtp.ReuseConnection; }
    int MessagesPerConnection() const { return FSmtp.MessagesPerConnection; }
    void SetReuseConnection(bool AOn);
    // Bounded to 1 to 1000.
    void SetMessagesPerConnection(int ACount);

    // The OAuth 2.0 fields without the refresh token (see RefreshToken).
    const TOAuthSettings& OAuthFields() const { return FOAuth; }
    void SetOAuthFields(const TOAuthSettings& AFields);
    // The newest refresh token while the fields are those it was issued for, else empty. A
    // provider that rotates refresh tokens may have replaced it during a run: the newest is the
    // one to use and to save (TOAuthTokenStore).
    QString RefreshToken() const;
    // Whether a refresh token is held but the fields no longer match what it was issued for.
    bool SignInOutdated() const;
    // A sign-in's refresh token, issued for AFor.
    void SetSignIn(const QString& ARefreshToken, const TSignInFor& AFor);
    TSignInFor CurrentSignInFor() const { return {FOAuth.TokenUrl, FOAuth.ClientId}; }

    int DelaySeconds() const { return FDelaySeconds; }
    void SetDelaySeconds(int ASeconds);

    // How fast a run may send (SendingPace.h): the retry intervals of deferred recipients, and
    // the sending limits of the current account (host and user; none for the mail program).
    const QList<int>& RetryIntervals() const { return FPace.RetryIntervals; }
    void SetRetryIntervals(const QList<int>& AIntervals);
    TSendingLimits Limits() const;
    void SetLimits(const TSendingLimits& ALimits);
    // The limits of ARoute's account (a resumed run's recorded route).
    TSendingLimits LimitsOf(const TRouteSettings& ARoute) const;

    // The route a delivery takes now, with the account's secrets.
    TRouteSettings Route() const;
    // The composed e-mail as a delivery takes it (no "to" yet) and its body lines.
    TMailJob MailJob() const;
    QStringList BodyLines() const;

    // Why Start must not begin a run now (no recipients, a ComposeProblem or a
    // TemplateProblem); empty when it may.
    QString StartProblem() const;
    // Why the e-mail's placeholders cannot be filled from the recipient list's columns: a
    // template that does not parse, a field no column has (TMailMerge::Problem), or an
    // unsubscribe link that, filled for a listed recipient, is no https URL (the first such
    // recipient named); empty when they can, and for an e-mail without placeholders.
    QString TemplateProblem() const;
    // What would fail every message alike: a sender that is not one valid address (an empty one
    // included), a Reply-To or unsubscribe address that is not one, an unsubscribe link without
    // placeholders that is no https URL (CvListHeadersProblem), a route that cannot deliver;
    // empty when nothing does.
    QString ComposeProblem() const;
    // The attachments whose file is gone (shown greyed; the SMTP route sends without them) and
    // those whose file system does not answer; paths with a placeholder are filled per recipient
    // and not among them; waits at most TAttachmentCheck::GlanceBound.
    TAttachmentCheck CheckAttachments() const;

    // Everything the settings file keeps of the session, into or out of VSettings; the geometry
    // and the file-dialog folders are the window's and stay as they are.
    void WriteTo(TMainSettings& VSettings) const;
    void ReadFrom(const TMainSettings& ASettings);
    // Only the route, account and sign-in of ASettings (corvelle-deliver --settings).
    void ReadRouteFrom(const TMainSettings& ASettings);
    // Only the route, account and sign-in of ARecord, the secrets as ReadFrom takes them.
    void ReadRouteFrom(const TRunRecord& ARecord);
    // A run's record (a resumed run): its e-mail, list, route, server, TLS, user, authentication,
    // OAuth fields and delay. The secrets stay those of the session (the record has none).
    void ReadFrom(const TRunRecord& ARecord);
    // Only the e-mail and the list of ARecord (corvelle-deliver resuming a run: its command
    // line names the route and delay).
    void ReadMessageFrom(const TRunRecord& ARecord);

signals:
    void EMailChanged();
    void RouteChanged();
    void DelayChanged();
    void PaceChanged();
    // Any change of what the session holds, the lists' entries included.
    void Changed();

private:
    template <typename T> void Set(T& VField, const T& AValue, void (TMailingSession::*ASignal)());
    void SetMailJob(const TMailJob& AMail, const QStringList& ABody);
    void SetListHeaders(const TMailJob& ALines);
    QString LinkProblem() const;

    QString FSender;
    QString FSubject;
    QString FBody;
    TMailJob FListHeaders;
    TBodyFormat FBodyFormat = TBodyFormat::PlainText;
    QString FHtmlFolder;
    TEntryList FAttachments;
    TEntryList FRecipients;
    bool FUseMapi = true;
    bool FUseSmtp = false;
    TSmtpSettings FSmtp; // its OAuth is unused: FOAuth and the refresh token below hold it
    TOAuthSettings FOAuth;
    QString FRefreshToken;
    TSendingPace FPace;
    TSignInFor FRefreshTokenFor;
    int FDelaySeconds = 30;
};
