// Settings file: any file reads into the window's settings without fault, and those settings,
// written into the same file and read again, are the same: nothing the user typed or chose is
// lost (the password passes through the protected store, which lives in a scratch folder).
#include "FuzzSupport.h"

#include "mailing/settings/SettingsFile.h"
#include "platform/CvIniFile.h"

#include <QFile>

namespace {

bool Same(const TOAuthSettings& A, const TOAuthSettings& B)
{
    return A.Provider == B.Provider && A.AuthorizationUrl == B.AuthorizationUrl &&
           A.TokenUrl == B.TokenUrl && A.ClientId == B.ClientId &&
           A.ClientSecret == B.ClientSecret && A.Scope == B.Scope &&
           A.RefreshToken == B.RefreshToken;
}

bool Same(const TMainSettings& A, const TMainSettings& B)
{
    return A.Geometry == B.Geometry && A.Sender == B.Sender && A.Subject == B.Subject &&
           A.Body == B.Body && A.Attachments == B.Attachments && A.Recipients == B.Recipients &&
           A.SendIntervalSec == B.SendIntervalSec && A.UseMapi == B.UseMapi &&
           A.UseSmtp == B.UseSmtp && A.SmtpHost == B.SmtpHost && A.SmtpPort == B.SmtpPort &&
           A.SmtpExplicitTls == B.SmtpExplicitTls && A.SmtpUser == B.SmtpUser &&
           A.SmtpPass == B.SmtpPass && A.SmtpAuthentication == B.SmtpAuthentication &&
           Same(A.OAuth, B.OAuth);
}

// The secrets here are the fuzzer's own; shown in hex, so that an invisible character shows.
QString Hex(const QString& ASecret)
{
    return QString::fromLatin1(ASecret.toUtf8().toHex());
}

QString Describe(const TMainSettings& A)
{
    return QStringLiteral("%1,%2,%3,%4 ")
               .arg(A.Geometry.left())
               .arg(A.Geometry.top())
               .arg(A.Geometry.width())
               .arg(A.Geometry.height()) +
           A.Sender + u'|' + A.Subject + u'|' + A.Body.join(u'/') + u'|' +
           A.Attachments.join(u'/') + u'|' + A.Recipients.join(u'/') + u'|' +
           QString::number(A.SendIntervalSec) + u'|' + QString::number(A.UseMapi) +
           QString::number(A.UseSmtp) + QString::number(A.SmtpExplicitTls) + u'|' + A.SmtpHost +
           u'|' + A.SmtpPort + u'|' + A.SmtpUser + u'|' + Hex(A.SmtpPass) + u'|' +
           QString::number(int(A.SmtpAuthentication)) + u'|' + A.OAuth.Provider + u'|' +
           A.OAuth.AuthorizationUrl + u'|' + A.OAuth.TokenUrl + u'|' + A.OAuth.ClientId + u'|' +
           Hex(A.OAuth.ClientSecret) + u'|' + A.OAuth.Scope + u'|' + Hex(A.OAuth.RefreshToken);
}

TMainSettings Read(const QString& AFileName)
{
    TMainSettings settings;
    settings.Geometry = QRect(0, 0, 635, 355);
    ReadMainSettings(TCvIniFile(AFileName), settings);
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*AArgc*/, char*** /*AArgv*/)
{
    // The protected store keeps its key under the configuration folder.
    FuzzKeepUserFoldersInScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString fileName = FuzzScratchDir() + QStringLiteral("/corvellesettings.ini");
    {
        QFile file(fileName);
        const QByteArray input = FuzzBytes(AData, ASize);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(input) != input.size())
            FuzzFail("cannot write the input file");
    }
    const TMainSettings loaded = Read(fileName);
    {
        TCvIniFile file(fileName);
        WriteMainSettings(file, loaded, true);
        file.UpdateFile();
    }
    const TMainSettings again = Read(fileName);
    FuzzCheck(Same(loaded, again), "settings written and read again differ",
              Describe(loaded) + QStringLiteral("\n--\n") + Describe(again));
    QFile::remove(fileName);
    return 0;
}
