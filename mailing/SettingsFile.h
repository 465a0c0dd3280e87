#pragma once
// The settings file: sections "f_main" (window geometry), "eMail" (the composed e-mail, the
// recipient list and the delay) and "settings" (delivery route and SMTP settings). Lists are
// stored as a count key plus numbered keys ("body0", "body1", ...); numbered keys beyond the
// count, left by a longer list, stay in the file and are ignored. The file is the user's: a count
// larger than the number of keys in its section reads as that number, and window positions and
// sizes are kept within what a window can have (QWIDGETSIZE_MAX).
// The SMTP password passes through here in clear in memory only: it is written protected
// (CvProtectSecret) and never in clear; a stored value without protection is read as a plain
// password and written back protected.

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
};

// VSettings holds the defaults on entry (the window's current values) and what the file says
// on return.
void ReadMainSettings(const TCvIniFile& AFile, TMainSettings& VSettings);
// The geometry is written only when AWithGeometry (not for a maximized window). Throws
// ECvException when the password cannot be protected.
void WriteMainSettings(TCvIniFile& VFile, const TMainSettings& ASettings, bool AWithGeometry);
