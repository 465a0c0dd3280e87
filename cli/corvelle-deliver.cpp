// corvelle-deliver: runs the main window's delivery code from the command line, for benchmarks
// and for checking a mail setup by hand.
//
//   corvelle-deliver --host H --port P [--user U] [--password-file F] [--tls]
//                    [--route smtp|mapi] --job JOBFILE [--body BODYFILE] [--count N]
//
// JOBFILE holds MailJob lines (name=value: sender, subject, to, attachment0, ...); BODYFILE is
// text, split into body lines as the mailing run splits the body field. Each of the N deliveries
// prints one line: the "to" value and " ok.", or " failed." and the error's message. The exit
// status is 0 when every delivery succeeded, 1 otherwise (also for a usage error).
//
// The password is read from the first line of a file only, never from the command line, where
// other users of the machine could see it. --tls is the "Explicit TLS" switch: STARTTLS, the
// server verified against the system's trusted roots (SSL_CERT_FILE / SSL_CERT_DIR apply).
// The files are read once; each delivery then does only what the window's delivery does.

#include "mailing/MailJob.h"
#include "mailing/MapiDelivery.h"
#include "mailing/SmtpDelivery.h"
#include "platform/CvTextFile.h"
#include "mapi/CvSendmailMapi.h"

#include <QCoreApplication>
#include <QMap>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>

namespace {

const char* const Usage =
    "usage: corvelle-deliver --host H --port P [--user U] [--password-file F] [--tls]\n"
    "                        [--route smtp|mapi] --job JOBFILE [--body BODYFILE] [--count N]\n";

struct TOptions {
    TSmtpSettings Smtp;
    bool Mapi = false;
    TMailJob Mail;
    QStringList Body;
    int Count = 1;
};

class EUsage : public std::exception {
public:
    explicit EUsage(QString AText) : FText(std::move(AText)) {}
    const QString& Text() const { return FText; }

private:
    QString FText;
};

void Print(FILE* AStream, const QString& AText)
{
    std::fputs(AText.toUtf8().constData(), AStream);
    std::fputc('\n', AStream);
}

// Reads "--name value" and "--flag" arguments; every name at most once.
QMap<QString, QString> ParseArguments(const QStringList& AArguments)
{
    static const QStringList Flags{QStringLiteral("--tls")};
    static const QStringList Valued{QStringLiteral("--host"),  QStringLiteral("--port"),
                                    QStringLiteral("--user"),  QStringLiteral("--password-file"),
                                    QStringLiteral("--route"), QStringLiteral("--job"),
                                    QStringLiteral("--body"),  QStringLiteral("--count")};
    QMap<QString, QString> values;
    for (qsizetype i = 1; i < AArguments.size(); ++i) {
        const QString& name = AArguments[i];
        if (values.contains(name))
            throw EUsage(name + QStringLiteral(" is given twice."));
        if (Flags.contains(name)) {
            values.insert(name, QString());
        } else if (Valued.contains(name) && i + 1 < AArguments.size()) {
            values.insert(name, AArguments[++i]);
        } else if (Valued.contains(name)) {
            throw EUsage(name + QStringLiteral(" needs a value."));
        } else {
            throw EUsage(QStringLiteral("Unknown argument: ") + name);
        }
    }
    return values;
}

QString Required(const QMap<QString, QString>& AValues, const QString& AName)
{
    if (!AValues.contains(AName))
        throw EUsage(AName + QStringLiteral(" is missing."));
    return AValues.value(AName);
}

// The MailJob lines of AFileName; the first line of a name wins, as in a MailJob itself.
TMailJob ReadMailJob(const QString& AFileName)
{
    TMailJob mail;
    for (const QString& line : CvLoadTextLines(AFileName)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && mail.Value(line.left(equals)).isEmpty())
            mail.SetValue(line.left(equals), line.mid(equals + 1));
    }
    return mail;
}

QString ReadPassword(const QString& AFileName)
{
    const QStringList lines = CvLoadTextLines(AFileName);
    return lines.isEmpty() ? QString() : lines.first();
}

int ReadCount(const QString& AText)
{
    bool ok = false;
    const int count = AText.toInt(&ok);
    if (!ok || count < 1)
        throw EUsage(QStringLiteral("--count needs a positive number."));
    return count;
}

TOptions ReadOptions(const QStringList& AArguments)
{
    const QMap<QString, QString> values = ParseArguments(AArguments);
    TOptions options;
    const QString route = values.value(QStringLiteral("--route"), QStringLiteral("smtp"));
    if (route != QLatin1String("smtp") && route != QLatin1String("mapi"))
        throw EUsage(QStringLiteral("--route is smtp or mapi."));
    options.Mapi = route == QLatin1String("mapi");
    if (!options.Mapi) {
        options.Smtp.Host = Required(values, QStringLiteral("--host"));
        options.Smtp.Port = Required(values, QStringLiteral("--port"));
    }
    options.Smtp.Username = values.value(QStringLiteral("--user"));
    if (values.contains(QStringLiteral("--password-file")))
        options.Smtp.Password = ReadPassword(values.value(QStringLiteral("--password-file")));
    options.Smtp.ExplicitTLS = values.contains(QStringLiteral("--tls"));
    options.Mail = ReadMailJob(Required(values, QStringLiteral("--job")));
    if (values.contains(QStringLiteral("--body")))
        options.Body = CvLoadTextLines(values.value(QStringLiteral("--body")));
    if (values.contains(QStringLiteral("--count")))
        options.Count = ReadCount(values.value(QStringLiteral("--count")));
    return options;
}

using TRoute = std::function<bool(QString& VError)>;

TRoute MakeRoute(const TOptions& AOptions, std::optional<TCvSendmailMapi>& VMapi)
{
    if (AOptions.Mapi) {
        VMapi.emplace();
        return [&AOptions, &VMapi](QString& VError) {
            return DeliverViaMapi(*VMapi, 0, AOptions.Mail, AOptions.Body, &VError);
        };
    }
    return [&AOptions](QString& VError) {
        return DeliverViaSmtp(AOptions.Smtp, AOptions.Mail, AOptions.Body, &VError);
    };
}

// One delivery and its line; an error that the route raises (a port that is not a number)
// fails this delivery.
bool DeliverOnce(const TRoute& ARoute, const QString& ATo)
{
    QString error;
    bool delivered = false;
    try {
        delivered = ARoute(error);
    } catch (const ECvException& E) {
        error = E.Message();
    } catch (const std::exception& E) {
        error = QString::fromUtf8(E.what());
    }
    // One line per delivery: the line breaks of multi-line messages (server replies) go.
    Print(stdout, delivered ? ATo + QStringLiteral(" ok.")
                            : ATo + QStringLiteral(" failed. ") + error.simplified());
    return delivered;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    try {
        const TOptions options = ReadOptions(QCoreApplication::arguments());
        std::optional<TCvSendmailMapi> mapi;
        const TRoute route = MakeRoute(options, mapi);
        const QString to = options.Mail.Value(QStringLiteral("to"));
        bool all = true;
        for (int i = 0; i < options.Count; ++i)
            all = DeliverOnce(route, to) && all;
        return all ? 0 : 1;
    } catch (const EUsage& E) {
        Print(stderr, QStringLiteral("corvelle-deliver: ") + E.Text());
        std::fputs(Usage, stderr);
    } catch (const ECvException& E) {
        Print(stderr, QStringLiteral("corvelle-deliver: ") + E.Message());
    }
    return 1;
}
