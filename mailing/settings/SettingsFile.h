#pragma once
// Defines TMainSettings.
// The settings file: sections "f_main" (window geometry), "eMail" (the composed e-mail, the
// recipient list and the delay), "settings" (delivery route and SMTP settings) and "folders"
// (where each kind of file dialog opens, TFileFolders). Lists are
// stored as a count key plus numbered keys ("body0", "body1", ...); numbered keys beyond the
// count, left by a longer list, stay in the file and are ignored. The file is the user's: a count
// larger than the number of keys in its section reads as that number, and window positions and
// sizes are kept within what a window can have (QWIDGETSIZE_MAX).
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

#include "mailing/job/RouteSettings.h"
#include "mailing/oauth/OAuthSettings.h"
#include "mailing/settings/FileFolders.h"

#include <QRect>
#include <QString>
#include <QStringList>

class TCvIniFile;

struct TMainSettings {
    QRect Geometry; // left, top: window position; width, height: client area
    QString Sender;
    QString Subject;
    QStringList Body;
    QStringList Attachments;
    QStringList Recipients;
    int SendIntervalSec = 30;
    bool UseMapi = true;
    bool UseSmtp = false;
    QString SmtpHost;
    QString SmtpPort = QStringLiteral("587");
    bool SmtpExplicitTls = true;
    QString SmtpUser;
    QString SmtpPass;
    TSmtpAuthentication SmtpAuthentication = TSmtpAuthentication::Password;
    TOAuthSettings OAuth;
    TFileFolders Folders;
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
// cannot hold.
QString WriteMainSettings(TCvIniFile& VFile, const TMainSettings& ASettings, bool AWithGeometry);
// Only the sign-in's refresh token (ASettings.OAuth.RefreshToken for ASettings' account), as
// WriteMainSettings stores it; every other entry of the file stays as it is. The result as there.
QString WriteOAuthRefreshToken(TCvIniFile& VFile, const TMainSettings& ASettings);
