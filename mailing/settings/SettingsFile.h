#pragma once
// Defines TMainSettings.
// The settings file: sections "f_main" (window geometry), "eMail" (the composed e-mail, the
// recipient list and the delay), "settings" (delivery route and SMTP settings) and "folders"
// (where each kind of file dialog opens, TFileFolders). Lists are
// stored as a count key plus numbered keys ("body0", "body1", ...); numbered keys beyond the
// count, left by a longer list, stay in the file and are ignored. The file is the user's: a count
// larger than the number of keys in its section reads as that number, and window positions and
// sizes are kept within what a window can have (QWIDGETSIZE_MAX).
// The recipient list's fields: "recipientColumns" holds one CSV record, "entry" followed by the
// column names, and "recipientFields0", ... one record per recipient, its entry followed by its
// values ("recipientFieldsCount" of them). A record is CSV as CvCsvRecord writes it, without its
// line end, with "\" written "\\" and CR and LF written "\r" and "\n", so that every value keeps
// its line breaks on one line of the file. A file without these keys (an older one) reads as a
// list without fields. A record whose entry is not the recipient at its place (the list was
// changed by a program that keeps no fields) gives that recipient no values.
// The SMTP password passes through here in clear in memory only: it goes to the secret store
// (CvSecretStore: the desktop's keyring under "smtp/<user>@<host>", else the protected form) and
// the file keeps the stored form, never the password in clear. A stored value without
// protection is read as a plain password and written back stored; a protected one moves to the
// keyring at the first save that finds one. A password that cannot be stored (no keyring, and
// the key file is damaged or not trusted) is left out of the file; a stored form whose password
// did not change stays as it was, even when it cannot be read now (a key file to be mended, a
// keyring the user did not unlock). The reason for a password not stored is kept too
// ("smtp_pass_problem"), so that the next start can tell the user; one that cannot be read is
// told at the start that reads it.
// The OAuth 2.0 sign-in (keys "smtp_auth" = password|oauth2 and "oauth_*") keeps its client
// secret ("oauth-client/<client id>") and refresh token ("oauth/<user>@<host>") in the secret
// store in just the same way; a file without these keys means password authentication.

#include "mailing/job/MailJob.h"
#include "mailing/job/RouteSettings.h"
#include "mailing/oauth/OAuthSettings.h"
#include "mailing/settings/FileFolders.h"
#include "mailing/settings/SendingPace.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

class TCvIniFile;

struct TMainSettings {
    QRect Geometry; // left, top: window position; width, height: client area
    QString Sender;
    QString Subject;
    // "reply_to", "unsubscribe_mail", "unsubscribe_url" (ListHeaders.h), as typed.
    TMailJob ListHeaders;
    QStringList Body;
    // "", "markdown" or "html" (mailing/job/BodyFormat.h); key eMail/bodyFormat.
    QString BodyFormat;
    // The HTML file's folder (MailingSession.h: HtmlFolder); key eMail/htmlFolder.
    QString HtmlFolder;
    QStringList Attachments;
    QStringList Recipients;
    // The recipient list's field columns; empty for a list without fields. RecipientFields[i]:
    // the values of Recipients[i], in column order (possibly shorter; missing ones are empty).
    QStringList RecipientColumns;
    QList<QStringList> RecipientFields;
    int SendIntervalSec = 30;
    bool UseMapi = true;
    bool UseSmtp = false;
    QString SmtpHost;
    QString SmtpPort = QStringLiteral("587");
    bool SmtpExplicitTls = true;
    QString SmtpUser;
    QString SmtpPass;
    TSmtpAuthentication SmtpAuthentication = TSmtpAuthentication::Password;
    // One connection for several deliveries of a run ("smtp_reuse_connection"), for at most
    // this many messages ("smtp_messages_per_connection", 1 to 1000).
    bool SmtpReuseConnection = true;
    int SmtpMessagesPerConnection = 100;
    TOAuthSettings OAuth;
    TFileFolders Folders;
    // Retry intervals and each account's sending limits (SendingPace.h).
    TSendingPace Pace;
    // Read only: why the password (or the client secret or refresh token of the sign-in) could
    // not be stored at the last save, or cannot be read now; empty when it could.
    QString PasswordProblem;
};

// The route the settings choose: SMTP unless "Use MAPI" is on (neither on means SMTP); a port
// text that is no port gives port 0.
TRouteSettings CvRouteSettingsOf(const TMainSettings& ASettings);

// Where the program AExecutable (a path or a bare name such as "corvelle") keeps its settings:
// "<data folder>/<base name>settings.ini", beside its folder in the common data folder, which is
// made when missing. The window and corvelle-deliver --settings share it.
QString CvSettingsFilePath(const QString& AExecutable);

// VSettings holds the defaults on entry (the window's current values) and what the file says
// on return.
void ReadMainSettings(const TCvIniFile& AFile, TMainSettings& VSettings);
// The geometry is written only when AWithGeometry (not for a maximized window). Every setting
// is written whatever happens to the password and the sign-in's secrets; the result says what
// went wrong with them (empty when nothing did). Throws ECvIniFileError only for a name the file
// cannot hold. Main thread only (the secrets go to the keyring): it is
// WriteMainSettingsWithoutSecrets and WriteStoredSecrets over CvResolveSecrets.
QString WriteMainSettings(TCvIniFile& VFile, const TMainSettings& ASettings, bool AWithGeometry);
// Only the sign-in's refresh token (ASettings.OAuth.RefreshToken for ASettings' account), as
// WriteMainSettings stores it; every other entry of the file stays as it is. The result as there.
// Main thread only.
QString WriteOAuthRefreshToken(TCvIniFile& VFile, const TMainSettings& ASettings);

// A save in two parts, so that the file can be written on another thread: the secrets are
// resolved into their stored forms on the main thread (the keyring answers there), and
// everything else, with those stored forms, is written wherever the file is.

// The secrets of the settings, each kept in the secret store under the name of its account
// (the password and the refresh token: user@host) or client (the client secret: client id).
enum class TSettingsSecret { SmtpPassword, OAuthClientSecret, OAuthRefreshToken };
constexpr TSettingsSecret CvSettingsSecrets[] = {TSettingsSecret::SmtpPassword,
                                                 TSettingsSecret::OAuthClientSecret,
                                                 TSettingsSecret::OAuthRefreshToken};

// A secret as a save puts it in the file: its stored form (never the secret in clear; empty for
// none, or when it could not be stored) and why it could not be stored or cannot be read now, as
// sentences for the user (empty when nothing is wrong).
struct TStoredSecret {
    QString Stored;
    QString Problem;
    bool operator==(const TStoredSecret&) const = default;
};
// Indexed by TSettingsSecret.
using TStoredSecrets = std::array<TStoredSecret, std::size(CvSettingsSecrets)>;

// The stored form the file holds for ASecret now. Any thread.
QString CvStoredSecretOf(const TCvIniFile& AFile, TSettingsSecret ASecret);
// Which secret ASettings holds as ASecret: its value in clear and its name in the secret store
// (its account or client). Two settings with the same identity share the stored form. Any
// thread; asks the secret store nothing. Holds the secret in clear: keep it in memory only.
struct TSecretIdentity {
    QString Name;
    QString Secret;
    bool operator==(const TSecretIdentity&) const = default;
};
TSecretIdentity CvSecretIdentity(const TMainSettings& ASettings, TSettingsSecret ASecret);
// The stored form of ASettings' ASecret when the file holds APrevious: APrevious when it can
// stay (unchanged, and in the keyring entry of its account when there is a keyring), else the
// secret stored anew, and the keyring entry APrevious referred to forgotten when it is replaced.
// Never throws: a secret that cannot be stored gives an empty form and the reason. Main thread
// only: it may ask the keyring, and wait for it (CvKeyring).
TStoredSecret CvResolveSecret(const TMainSettings& ASettings, TSettingsSecret ASecret,
                              const QString& APrevious);
// CvResolveSecret for each secret, with the stored forms AFile holds. Main thread only.
TStoredSecrets CvResolveSecrets(const TCvIniFile& AFile, const TMainSettings& ASettings);
// Every setting but the secrets (their keys stay as the file has them). Any thread; asks the
// secret store nothing. Throws ECvIniFileError only for a name the file cannot hold.
void WriteMainSettingsWithoutSecrets(TCvIniFile& VFile, const TMainSettings& ASettings,
                                     bool AWithGeometry);
// The stored forms, and their problems joined into "smtp_pass_problem" (which is cleared when
// there are none); the result is that text. Any thread; asks the secret store nothing.
QString WriteStoredSecrets(TCvIniFile& VFile, const TStoredSecrets& ASecrets);
