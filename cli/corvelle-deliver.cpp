// corvelle-deliver: the mailing run without a window, on the same engine as the window.
//
//   corvelle-deliver [--route smtp|mapi] --host H --port P [--user U] [--password-file F] [--tls]
//                    --job JOBFILE [--body BODYFILE] [--format plain|markdown|html]
//                    [--recipients FILE [--delay SECONDS] [--journal DIR [--new-run]] | --count N]
//                    [--no-reuse] [--messages-per-connection N] [--retry-intervals S1,S2,S3]
//                    [--per-minute N] [--per-hour N] [--per-day N] [--start-at "YYYY-MM-DD HH:MM"]
//   corvelle-deliver --settings [SETTINGSFILE] --job JOBFILE ... (the same from --body on)
//   corvelle-deliver ... --recipients FILE --dry-run DIR
//   corvelle-deliver ... --recipients FILE --test-to ADDRESS [--test-entry N]
//   corvelle-deliver --help
//
// JOBFILE holds MailJob lines (name=value: sender, subject, to, attachment0, ..., reply_to,
// unsubscribe_mail, unsubscribe_url: ListHeaders.h); BODYFILE is
// text, split into body lines as the window splits its body field; --format (else the job's
// "format=" line, else plain text) says whether it is plain text, Markdown or HTML. The job's
// "html_folder=" line names the folder the HTML's relative paths are read against; without it
// that is BODYFILE's folder. With
// --recipients the run goes to each entry of FILE (one entry per line, as a recipient list file;
// empty lines and entries already listed, ignoring letter case, are left out as the window's "Load
// from file" does; a FILE named *.csv or *.tsv is a table whose rows are the entries with their
// fields, TableRecipients.h), with --delay seconds between two deliveries (default 0), recorded in
// a run folder under DIR when --journal is given; while it is under way a second run over the same
// list and message into DIR is refused (status 1). Without it the run goes N times (--count,
// default 1) to the job's "to" entry, as benchmarks do: N deliveries of one run.
//
// Resuming: a run of the same message (sender, subject, attachments, body) over the same list
// (its entries in order) that DIR holds without an end record (the tool or the window was killed
// or crashed during it) is resumed instead of started anew, as the window resumes it: one line
// "The mailing run "<subject>" started <time> was interrupted after <k> of <n> recipients.
// Resuming it.", then the run goes on in its folder, with its recorded job and list and this
// command's route and delay, from the recipients without an outcome (and the one a stop on a
// failure that fails every recipient left, which is tried again); those delivered are not sent
// again, nor those that may have been (each logged
// "<entry> skipped. It may have been delivered before; it is not sent again."), and deferred ones
// keep their deferrals. The exit status counts the whole run. Such a run whose folder cannot be
// read whole (a damaged job.ini or list, whose message is then unknown, or journal) is not
// resumed, and no new run starts either (status 1, "The interrupted run of <time> cannot be
// resumed: <reason>."): move its folder out of DIR, or give --new-run. --new-run starts a new run
// over the whole list anyway and ends those runs for good ("not resumed"): every recipient gets
// the message again, also those they reached. Unfinished runs of another message or list are
// left alone. A run that ended is never resumed: the same command after it sends again.
//
// Mail merge: the subject, the body and the attachment paths may hold placeholders
// ({{Column}}, {{email}}, {{name}}, {{entry}}, sections; MailMerge.h), filled for each recipient
// from its fields. A template that does not parse, or names a field the list has no column
// for, is refused before anything is sent (a usage error, status 1). A recipient whose own
// attachment file (a path with a placeholder) is missing fails with "Attachment not found:
// <path>" and the run goes on; five such recipients in a row stop it (status 3).
//
// The SMTP connection stays open from one delivery to the next (at most N messages over one,
// --messages-per-connection, default 100, or as the settings file says); --no-reuse opens a new
// connection for every message.
//
// Deferrals: a recipient the server answered 450, 451 or 452 (greylisting, a full mailbox) is
// logged "<entry> deferred. <reply>. Trying again at <time>." and tried again after the retry
// intervals (--retry-intervals S1,S2,S3 in seconds, default 300,900,1800, or the settings file's
// retry_intervals with --settings); the tool ends only when none is left.
//
// Sending limits: --per-minute, --per-hour, --per-day N (0: none; with --settings the file's for
// the account unless given) hold each delivery back while the account sent N messages in that
// time, counted from the journals of every run under --journal DIR and this run's own; the run
// logs "Waiting until <time>: at most <N> messages per <minute|hour|day>." once and waits.
//
// Scheduled start: --start-at "YYYY-MM-DD HH:MM" (local time) logs "Starting at <time>." and
// sends nothing before then.
//
// Output: one line per recipient as the window's log writes it ("<time>> <entry> ok." or
// "<time>> <entry> failed. <reason>"), then the closing lines, oldest first; before them, as in
// the window, "<time>> Attachment not found, sent without it: <path>" for each attachment of the
// SMTP route whose file is not there. A failure that would
// fail every further recipient too (a refused login, a certificate that does not verify, a server
// that cannot be reached) logs "Paused: <reason>" and stops the run there instead of waiting.
// Exit status: 0 when every recipient was delivered, 1 when any was not (or on a usage error),
// 3 when the run stopped on such a failure; with --journal that run is left unfinished, so the
// same command, once the failure is mended, resumes it.
//
// --dry-run DIR writes the message each recipient would get, exactly as it would be sent
// (MessageFile.h), as DIR/<n>.eml, n counting the list's entries from 1, and sends nothing: no
// connection is made and no route is needed. One line per recipient ("<entry> written to
// <file>." or "<entry> failed. <reason>", which removes a file of that name an earlier dry run
// left), then "<k> / <n> was written."; status 0 when every file was written, else 1.
// --test-to ADDRESS sends the N-th recipient's message (--test-entry, from 1, default 1),
// personalised and otherwise unchanged, once to ADDRESS (envelope and To) over the route, as the
// window's Send Test does (TestSend.h): not journaled, no run. It prints "Test message for
// <entry> sent to <address>." (status 0) or "... to <address> failed. <reason>" (status 1).
//
// The password is read from the first line of a file only, never from the command line, where
// other users of the machine could see it. --tls is the "Explicit TLS" switch: STARTTLS, the
// server verified against the system's trusted roots (SSL_CERT_FILE / SSL_CERT_DIR apply).
//
// --settings takes the route, host, port, TLS and the account (password, or the OAuth 2.0
// sign-in) from a settings file of the window, by default the window's own (CvSettingsFilePath
// of "corvelle"), instead of the options above, which it excludes. With OAuth 2.0 the stored
// refresh token gets the access tokens as in the window; a refresh token the provider replaced
// (rotation) is stored back into the file, through the secret store, when the run ends. The tool
// never opens a browser: without a stored sign-in it fails before sending anything.

#include "mailing/delivery/Deliverer.h"
#include "mailing/job/ListHeaders.h"
#include "mailing/job/MessageFile.h"
#include "mailing/oauth/OAuthTokenStore.h"
#include "mailing/run/ActiveRunLock.h"
#include "mailing/run/InterruptedRun.h"
#include "mailing/run/MailingRun.h"
#include "mailing/run/RecipientSource.h"
#include "mailing/run/RunConfirmation.h"
#include "mailing/run/RunPlanner.h"
#include "mailing/session/DoNotSendList.h"
#include "mailing/session/ListMerge.h"
#include "mailing/session/MailingSession.h"
#include "mailing/session/RecipientMessage.h"
#include "mailing/session/TableRecipients.h"
#include "mailing/session/TestSend.h"
#include "mailing/settings/SettingsFile.h"
#include "mailing/text/DateTimeText.h"
#include "mailing/text/DelimitedTable.h"
#include "mapi/CvSendmailMapi.h"
#include "platform/CvIniFile.h"
#include "platform/CvTextFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

const char* const Usage =
    "usage: corvelle-deliver [--route smtp|mapi] --host H --port P [--user U]\n"
    "                        [--password-file F] [--tls] --job JOBFILE [--body BODYFILE]\n"
    "                        [--format plain|markdown|html]\n"
    "                        [--recipients FILE [--delay SECONDS] [--journal DIR [--new-run]]\n"
    "                         | --count N] [--no-reuse] [--messages-per-connection N]\n"
    "                        [--do-not-send FILE] [--retry-intervals S1,S2,S3]\n"
    "                        [--per-minute N] [--per-hour N] [--per-day N]\n"
    "                        [--start-at \"YYYY-MM-DD HH:MM\"]\n"
    "       corvelle-deliver --settings [SETTINGSFILE] --job JOBFILE [--body BODYFILE]\n"
    "                        [--recipients FILE [--delay SECONDS] [--journal DIR [--new-run]]\n"
    "                         | --count N] [--do-not-send FILE]\n"
    "       corvelle-deliver ... --recipients FILE --dry-run DIR\n"
    "       corvelle-deliver ... --recipients FILE --test-to ADDRESS [--test-entry N]\n"
    "--settings takes route, server, TLS and account (password or OAuth 2.0 sign-in) from the\n"
    "window's settings file, or from SETTINGSFILE; it never opens a browser.\n"
    "--recipients FILE: one entry per line, or a table (FILE ending in .csv or .tsv) whose\n"
    "first row names the columns; subject, body and attachment paths may then hold\n"
    "{{Column}}, {{email}}, {{name}} and {{entry}}, filled for each recipient. A placeholder\n"
    "the list cannot fill is refused before anything is sent.\n"
    "--format markdown|html (else the job's format= line): the body goes out as HTML with a\n"
    "plain-text part, over either route. JOBFILE's html_folder= line names the folder the\n"
    "HTML's relative paths are read against (default: the folder of BODYFILE).\n"
    "JOBFILE lines reply_to=, unsubscribe_mail= and unsubscribe_url= (https, placeholders\n"
    "allowed) add Reply-To and List-Unsubscribe (one-click with a link); {{unsubscribe_url}}\n"
    "and {{unsubscribe_mailto}} put them into the body.\n"
    "--dry-run writes each recipient's message as DIR/<n>.eml (n from 1) and sends nothing.\n"
    "--test-to sends the N-th recipient's message (default the first) once to ADDRESS; it is\n"
    "not journaled.\n"
    "--journal DIR: the run is recorded in a folder under DIR. A run of the same message over\n"
    "the same list that DIR holds unfinished (the tool was killed) is resumed: recipients it\n"
    "reached, or may have reached, are not sent to again. When such a run's folder cannot be\n"
    "read whole, nothing is sent: move the folder away, or give --new-run.\n"
    "--new-run: a new run over the whole list even so; the unfinished runs of this message and\n"
    "list are ended, and the recipients they reached get the message a second time.\n"
    "--retry-intervals S1,S2,S3: a recipient the server answered 450, 451 or 452 is deferred\n"
    "and tried again S1 seconds later, then S2, S3 (default 300,900,1800, or the settings\n"
    "file's retry_intervals); deferred once more after the last, it has failed.\n"
    "--per-minute N, --per-hour N, --per-day N: at most N messages of the account in that time\n"
    "(0: no limit; else as the settings file keeps them for the account), counted from the\n"
    "journals under --journal DIR; at the limit the run waits and says until when.\n"
    "--start-at \"YYYY-MM-DD HH:MM\": nothing is sent before that local time; the run says\n"
    "\"Starting at <time>.\" and waits (Ctrl-C ends it).\n"
    "--do-not-send FILE: addresses (one per line) that get no message, instead of the\n"
    "window's do-not-send list (corvelle/do-not-send.txt in the data folder); a list that\n"
    "cannot be read stops the tool before anything is sent.\n";

enum ExitStatus { AllDelivered = 0, SomeNotDelivered = 1, StoppedOnFatalFailure = 3 };

// What the options say: the session as the window would hold it (e-mail, list, route, delay)
// and what a run needs besides.
struct TOptions {
    TMailingSession Session;
    // With --settings: the file and what it says, for a rotated refresh token to go back there.
    QString SettingsFile;
    TMainSettings Settings;
    // With --count: the job's "to" entry this many times, which no list would take twice.
    QStringList Repeated;
    QString JournalFolder;
    // --new-run: no unfinished run of the same message and list is resumed.
    bool NewRun = false;
    // --dry-run: the folder of the messages; --test-to: the address and the entry (from 0).
    bool DryRun = false;
    QString DryRunFolder;
    bool TestSend = false;
    QString TestAddress;
    int TestEntry = 0;
    // --start-at: no delivery before it; invalid: at once.
    QDateTime StartAt;
    TDoNotSendList DoNotSend;

    QStringList Recipients() const
    {
        return Repeated.isEmpty() ? Session.Recipients().Entries() : Repeated;
    }
    // The run's list with the fields of its entries (none with --count).
    TFixedRecipients RunRecipients() const
    {
        if (!Repeated.isEmpty())
            return TFixedRecipients(Repeated);
        const TEntryList& list = Session.Recipients();
        return TFixedRecipients(list.Entries(), list.Columns(), list.FieldValues());
    }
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
    std::fflush(AStream);
}

// Reads "--name value" and "--flag" arguments, and "--settings" with or without a value; every
// name at most once.
QMap<QString, QString> ParseArguments(const QStringList& AArguments)
{
    static const QStringList Flags{QStringLiteral("--tls"), QStringLiteral("--no-reuse"),
                                   QStringLiteral("--new-run")};
    static const QString OptionalValue = QStringLiteral("--settings");
    static const QStringList Valued{QStringLiteral("--host"),
                                    QStringLiteral("--port"),
                                    QStringLiteral("--user"),
                                    QStringLiteral("--password-file"),
                                    QStringLiteral("--route"),
                                    QStringLiteral("--job"),
                                    QStringLiteral("--body"),
                                    QStringLiteral("--count"),
                                    QStringLiteral("--recipients"),
                                    QStringLiteral("--delay"),
                                    QStringLiteral("--journal"),
                                    QStringLiteral("--messages-per-connection"),
                                    QStringLiteral("--format"),
                                    QStringLiteral("--dry-run"),
                                    QStringLiteral("--test-to"),
                                    QStringLiteral("--test-entry"),
                                    QStringLiteral("--retry-intervals"),
                                    QStringLiteral("--per-minute"),
                                    QStringLiteral("--per-hour"),
                                    QStringLiteral("--per-day"),
                                    QStringLiteral("--start-at"),
                                    QStringLiteral("--do-not-send")};
    QMap<QString, QString> values;
    for (qsizetype i = 1; i < AArguments.size(); ++i) {
        const QString& name = AArguments[i];
        if (values.contains(name))
            throw EUsage(name + QStringLiteral(" is given twice."));
        if (Flags.contains(name)) {
            values.insert(name, QString());
        } else if (name == OptionalValue) {
            const bool valued = i + 1 < AArguments.size() && !AArguments[i + 1].startsWith("--");
            values.insert(name, valued ? AArguments[++i] : QString());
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

int ReadNumber(const QString& AName, const QString& AText, int AMinimum)
{
    bool ok = false;
    const int number = AText.toInt(&ok);
    if (!ok || number < AMinimum)
        throw EUsage(AName + QStringLiteral(" needs a whole number of at least %1.").arg(AMinimum));
    return number;
}

// The job's sender, subject, Reply-To, unsubscribe lines and attachments, and the body, as the
// window's eMail tab holds them. The HTML's folder is the job's, else that of ABodyFile (when
// given), as the window takes the folder of the HTML file it loads.
void ReadEMail(const TMailJob& AMail, const QStringList& ABody, const QString& ABodyFile,
               TMailingSession& VSession)
{
    VSession.SetSender(AMail.Value(QStringLiteral("sender")));
    VSession.SetSubject(AMail.Value(QStringLiteral("subject")));
    for (const QString& name : CvListHeaderNames())
        VSession.SetListHeader(name, AMail.Value(name));
    VSession.Attachments().Assign(AMail.Attachments());
    VSession.SetBody(ABody.join(u'\n'));
    VSession.SetBodyFormat(CvBodyFormatFromName(AMail.Value(QStringLiteral("format"))));
    QString folder = AMail.Value(QStringLiteral("html_folder"));
    if (folder.isEmpty() && !ABodyFile.isEmpty())
        folder = QFileInfo(ABodyFile).absolutePath();
    VSession.SetHtmlFolder(folder);
}

// The route and account of a settings file of the window; VOptions keeps the file and what it
// says. Throws ECvException when the file cannot give them.
void ReadSettingsFile(const QString& AFileName, TOptions& VOptions)
{
    VOptions.SettingsFile =
        AFileName.isEmpty() ? CvSettingsFilePath(QStringLiteral("corvelle")) : AFileName;
    const QString& name = VOptions.SettingsFile;
    if (!QFileInfo::exists(name))
        throw ECvException(QStringLiteral("The settings file %1 does not exist.").arg(name));
    const TCvIniFile file(name);
    if (!file.ReadProblem().isEmpty())
        throw ECvException(file.ReadProblem());
    ReadMainSettings(file, VOptions.Settings);
    VOptions.Session.ReadRouteFrom(VOptions.Settings);
    const TRouteSettings route = VOptions.Session.Route();
    const TSmtpSettings& smtp = route.Smtp;
    if (route.UseMapi)
        return;
    SmtpPortFromText(VOptions.Settings.SmtpPort); // refused before anything is sent
    const QString& problem = VOptions.Settings.PasswordProblem;
    if (smtp.Authentication == TSmtpAuthentication::OAuth2 && smtp.OAuth.RefreshToken.isEmpty())
        throw ECvException(
            QStringLiteral("No OAuth 2.0 sign-in is stored in %1: sign in on the Settings tab of "
                           "Corvelle first (this tool never opens a browser).")
                .arg(name) +
            (problem.isEmpty() ? QString() : u' ' + problem));
    if (!problem.isEmpty())
        Print(stderr, QStringLiteral("corvelle-deliver: ") + problem);
}

void ReadRoute(const QMap<QString, QString>& AValues, TMailingSession& VSession)
{
    const QString route = AValues.value(QStringLiteral("--route"), QStringLiteral("smtp"));
    if (route != QLatin1String("smtp") && route != QLatin1String("mapi"))
        throw EUsage(QStringLiteral("--route is smtp or mapi."));
    const bool useMapi = route == QLatin1String("mapi");
    VSession.SetRouteChoice(useMapi, !useMapi);
    if (!useMapi) {
        VSession.SetHost(Required(AValues, QStringLiteral("--host")));
        // Refused before anything is sent.
        VSession.SetPort(SmtpPortFromText(Required(AValues, QStringLiteral("--port"))));
    }
    VSession.SetUser(AValues.value(QStringLiteral("--user")));
    if (AValues.contains(QStringLiteral("--password-file")))
        VSession.SetPassword(ReadPassword(AValues.value(QStringLiteral("--password-file"))));
    VSession.SetExplicitTls(AValues.contains(QStringLiteral("--tls")));
}

// As the window's "Load from file": a table (".csv", ".tsv") gives its rows as entries with
// their fields, any other file one entry per line; no empty entries, none listed twice. A table
// without a column of addresses throws EListError naming its columns; rows without an address
// are said on standard error, so that nobody is left out silently.
void ReadRecipients(const QString& AFileName, TEntryList& VList)
{
    if (!CvIsTableFileName(AFileName)) {
        VList.AddNew(CvLoadTextLines(AFileName));
        return;
    }
    const TListMerge merge =
        CvMergeIntoList(VList, CvTableRecipients(CvReadDelimitedTable(CvLoadFileBytes(AFileName))));
    if (merge.WithoutAddress > 0)
        Print(stderr, QStringLiteral("corvelle-deliver: ") + CvListMergeText(merge));
}

// --dry-run and --test-to: each needs a recipient list and no journal, and excludes the other.
// A dry run needs no route: without one it is left at the session's default, which connects
// nowhere either.
void ReadTryOuts(const QMap<QString, QString>& AValues, TOptions& VOptions)
{
    const bool dryRun = AValues.contains(QStringLiteral("--dry-run"));
    const bool testTo = AValues.contains(QStringLiteral("--test-to"));
    if (AValues.contains(QStringLiteral("--test-entry")) && !testTo)
        throw EUsage(QStringLiteral("--test-entry goes with --test-to."));
    if (!dryRun && !testTo)
        return;
    const QString name = dryRun ? QStringLiteral("--dry-run") : QStringLiteral("--test-to");
    if (dryRun && testTo)
        throw EUsage(QStringLiteral("--dry-run and --test-to exclude each other."));
    if (!AValues.contains(QStringLiteral("--recipients")))
        throw EUsage(name + QStringLiteral(" goes with --recipients."));
    if (AValues.contains(QStringLiteral("--journal")))
        throw EUsage(name + QStringLiteral(" and --journal exclude each other."));
    VOptions.DryRun = dryRun;
    VOptions.DryRunFolder = AValues.value(QStringLiteral("--dry-run"));
    if (dryRun && VOptions.DryRunFolder.isEmpty())
        throw EUsage(QStringLiteral("--dry-run needs a folder."));
    VOptions.TestSend = testTo;
    VOptions.TestAddress = AValues.value(QStringLiteral("--test-to")).trimmed();
    if (!testTo)
        return;
    if (const QString problem = TTestSend::AddressProblem(VOptions.TestAddress); !problem.isEmpty())
        throw EUsage(problem);
    VOptions.TestEntry =
        ReadNumber(QStringLiteral("--test-entry"),
                   AValues.value(QStringLiteral("--test-entry"), QStringLiteral("1")), 1) -
        1;
}

// A dry run without any route option: the session's default route, which needs no server.
bool RouteLeftOut(const QMap<QString, QString>& AValues)
{
    if (!AValues.contains(QStringLiteral("--dry-run")))
        return false;
    for (const char* name : {"--route", "--host", "--port"})
        if (AValues.contains(QLatin1String(name)))
            return false;
    return true;
}

// --per-minute, --per-hour, --per-day: each given one replaces the settings file's for the account.
void ReadLimits(const QMap<QString, QString>& AValues, TMailingSession& VSession)
{
    TSendingLimits limits = VSession.Limits();
    const std::pair<const char*, int*> options[] = {{"--per-minute", &limits.PerMinute},
                                                    {"--per-hour", &limits.PerHour},
                                                    {"--per-day", &limits.PerDay}};
    for (const auto& [name, value] : options)
        if (AValues.contains(QLatin1String(name)))
            *value = ReadNumber(QLatin1String(name), AValues.value(QLatin1String(name)), 0);
    VSession.SetLimits(limits);
}

// The window's list, or the file named: one that cannot be read leaves unknown who must get no
// message, so nothing is sent (a missing default file is an empty list, a missing named one a
// mistake).
void ReadDoNotSend(const QMap<QString, QString>& AValues, TDoNotSendList& VList)
{
    const QString option = QStringLiteral("--do-not-send");
    const QString file =
        AValues.contains(option) ? AValues.value(option) : CvDefaultDoNotSendFile();
    if (file.isEmpty())
        return;
    if (AValues.contains(option) && !QFileInfo::exists(file))
        throw EUsage(QStringLiteral("The do-not-send list \"%1\" is missing.").arg(file));
    if (const QString problem = VList.Load(file); !problem.isEmpty())
        throw EUsage(problem);
}

// Fills VOptions (a session cannot be copied).
void ReadOptions(const QStringList& AArguments, TOptions& VOptions)
{
    const QMap<QString, QString> values = ParseArguments(AArguments);
    TOptions& options = VOptions;
    ReadTryOuts(values, options);
    if (RouteLeftOut(values)) {
        // Nothing is sent: no route is read.
    } else if (values.contains(QStringLiteral("--settings"))) {
        for (const char* name :
             {"--route", "--host", "--port", "--user", "--password-file", "--tls"})
            if (values.contains(QLatin1String(name)))
                throw EUsage(QLatin1String(name) +
                             QStringLiteral(" and --settings exclude each other."));
        ReadSettingsFile(values.value(QStringLiteral("--settings")), options);
    } else {
        ReadRoute(values, options.Session);
    }
    if (values.contains(QStringLiteral("--no-reuse")))
        options.Session.SetReuseConnection(false);
    if (values.contains(QStringLiteral("--messages-per-connection")))
        options.Session.SetMessagesPerConnection(
            ReadNumber(QStringLiteral("--messages-per-connection"),
                       values.value(QStringLiteral("--messages-per-connection")), 1));
    if (values.contains(QStringLiteral("--retry-intervals"))) {
        const auto intervals =
            CvRetryIntervalsFromText(values.value(QStringLiteral("--retry-intervals")));
        if (!intervals)
            throw EUsage(QStringLiteral("--retry-intervals needs seconds such as 300,900,1800."));
        options.Session.SetRetryIntervals(*intervals);
    }
    ReadLimits(values, options.Session);
    if (values.contains(QStringLiteral("--start-at"))) {
        options.StartAt = QDateTime::fromString(values.value(QStringLiteral("--start-at")),
                                                QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!options.StartAt.isValid())
            throw EUsage(QStringLiteral("--start-at needs a local time as \"YYYY-MM-DD HH:MM\"."));
    }
    const TMailJob mail = ReadMailJob(Required(values, QStringLiteral("--job")));
    const QString bodyFile = values.value(QStringLiteral("--body"));
    const QStringList body =
        values.contains(QStringLiteral("--body")) ? CvLoadTextLines(bodyFile) : QStringList();
    ReadEMail(mail, body, bodyFile, options.Session);
    if (values.contains(QStringLiteral("--format"))) {
        const QString format = values.value(QStringLiteral("--format"));
        if (!CvIsBodyFormatName(format))
            throw EUsage(QStringLiteral("--format takes plain, markdown or html."));
        options.Session.SetBodyFormat(CvBodyFormatFromName(format));
    }
    if (const QString problem = options.Session.ComposeProblem(); !problem.isEmpty())
        throw EUsage(problem);
    options.Session.SetDelaySeconds(0);
    if (values.contains(QStringLiteral("--recipients"))) {
        if (values.contains(QStringLiteral("--count")))
            throw EUsage(QStringLiteral("--recipients and --count exclude each other."));
        ReadRecipients(values.value(QStringLiteral("--recipients")), options.Session.Recipients());
        options.Session.SetDelaySeconds(
            ReadNumber(QStringLiteral("--delay"), values.value(QStringLiteral("--delay"), "0"), 0));
        options.JournalFolder = values.value(QStringLiteral("--journal"));
        options.NewRun = values.contains(QStringLiteral("--new-run"));
        if (options.NewRun && options.JournalFolder.isEmpty())
            throw EUsage(QStringLiteral("--new-run goes with --journal."));
    } else {
        for (const char* name : {"--delay", "--journal", "--new-run"})
            if (values.contains(QLatin1String(name)))
                throw EUsage(QLatin1String(name) + QStringLiteral(" goes with --recipients."));
        const int count =
            ReadNumber(QStringLiteral("--count"), values.value(QStringLiteral("--count"), "1"), 1);
        for (int i = 0; i < count; ++i)
            options.Repeated << mail.Value(QStringLiteral("to"));
    }
    // Placeholders that cannot be filled from the list's columns: nothing is sent.
    if (const QString problem = options.Session.TemplateProblem(); !problem.isEmpty())
        throw EUsage(problem);
    const int count = options.Session.Recipients().Count();
    if (options.TestSend && options.TestEntry >= count)
        throw EUsage(QStringLiteral("--test-entry %1 is beyond the list of %2 recipients.")
                         .arg(options.TestEntry + 1)
                         .arg(count));
    ReadDoNotSend(values, options.DoNotSend);
}

// The run as the window plans it: a new one with the same record (without secrets) and the same
// lines before the first delivery (an attachment that is not there), or AResumed resumed in its
// folder; both with the tool's retry intervals, start time, sending limits and do-not-send list.
TRunPlan PlanOf(const TOptions& AOptions, const std::optional<TRunHistory>& AResumed,
                const TRunClock& AClock)
{
    const TMailingSession& session = AOptions.Session;
    TRunPlan plan;
    if (AResumed) {
        plan = CvPlanResumedRun(*AResumed).Plan;
    } else {
        const TFixedRecipients recipients = AOptions.RunRecipients();
        TNewRun run{session.MailJob(),    session.BodyLines(),    session.Route(),
                    recipients.Entries(), session.DelaySeconds(), std::nullopt,
                    recipients.Columns(), recipients.Fields()};
        if (!AOptions.JournalFolder.isEmpty())
            run.RunsFolder = AOptions.JournalFolder;
        plan = CvPlanNewRun(run, AClock).Plan;
    }
    // --count repeats one entry on purpose (a load test): each repetition is sent.
    plan.OneMessagePerAddress = AOptions.Repeated.isEmpty();
    plan.RetryIntervalsSeconds = session.RetryIntervals();
    // Recorded with the run (job.ini), as the window records its "Start At...".
    CvScheduleStart(plan, AOptions.StartAt);
    // Counted from the journals under --journal: a restart or a second run does not reset them.
    CvPlanSendingLimits(plan, session.Limits(), session.Route(), AOptions.JournalFolder, AClock);
    plan.DoNotSend = AOptions.DoNotSend.Addresses();
    return plan;
}

// The unfinished run of this message and list under --journal that the same command resumes
// after a kill; none: a new run. The older ones end for good, and with --new-run all of them:
// resumed later, they would send again to whom the run started after them reached. Throws
// ECvFileError (status 1, nothing sent) when the newest cannot be read whole, or a run that can
// be read cannot be ended.
std::optional<TRunHistory> RunToResume(const TOptions& AOptions)
{
    if (AOptions.JournalFolder.isEmpty())
        return std::nullopt;
    const TMailingSession& session = AOptions.Session;
    QList<TRunHistory> runs = CvUnfinishedRunsOf(AOptions.JournalFolder, session.MailJob(),
                                                 session.BodyLines(), AOptions.Recipients());
    if (runs.isEmpty())
        return std::nullopt;
    if (!AOptions.NewRun && !runs.first().Unreadable.isEmpty())
        throw ECvFileError(
            CvCannotResumeText(runs.first()) +
            QStringLiteral(" Nothing is sent: it may be this mailing's, and who got it is not "
                           "known. Move the folder %1 out of %2, or give --new-run to send to "
                           "the whole list anyway.")
                .arg(runs.first().Folder, AOptions.JournalFolder));
    std::optional<TRunHistory> resumed;
    if (!AOptions.NewRun)
        resumed = runs.takeFirst();
    for (const TRunHistory& run : runs) {
        try {
            CvEndWithoutResuming(run);
        } catch (const ECvFileError&) {
            // One that cannot be read is never resumed; a later run refuses it again.
            if (run.Unreadable.isEmpty())
                throw;
        }
    }
    return resumed;
}

// The entries of ARecipients on the do-not-send list: left out on purpose, they are no failure.
int DoNotSendCount(const TOptions& AOptions, const TFixedRecipients& ARecipients)
{
    const QStringList entries = ARecipients.Entries();
    return int(std::count_if(entries.begin(), entries.end(), [&AOptions](const QString& AEntry) {
        return AOptions.DoNotSend.Holds(AEntry);
    }));
}

// A refresh token the provider replaced during the run goes back into the settings file as soon
// as it arrives (and once more after the run): the one read may no longer be accepted, and the
// tool may be ended (Ctrl-C) at any moment. Only a rotated token is written, so that one a window
// stored meanwhile is not replaced by the older one this run read.
void StoreNewestRefreshToken(const TOptions& AOptions)
{
    if (AOptions.SettingsFile.isEmpty() ||
        AOptions.Session.Authentication() != TSmtpAuthentication::OAuth2)
        return;
    TMainSettings settings = AOptions.Settings;
    settings.OAuth.RefreshToken =
        TOAuthTokenStore::Instance().NewestRefreshToken(AOptions.Settings.OAuth.RefreshToken);
    if (settings.OAuth.RefreshToken == AOptions.Settings.OAuth.RefreshToken)
        return;
    try {
        TCvIniFile file(AOptions.SettingsFile);
        const QString problem = WriteOAuthRefreshToken(file, settings);
        file.UpdateFile();
        if (!problem.isEmpty())
            Print(stderr, QStringLiteral("corvelle-deliver: ") + problem);
    } catch (const std::exception& E) {
        Print(stderr, QStringLiteral("corvelle-deliver: the new sign-in could not be stored: ") +
                          CvErrorText(E));
    }
}

// Where the system mail route looks for its program. The copy of this tool that the integration
// tests build names msmtp itself (a definition no product build has), so that the tests need no
// mail program installed as the system's and never hand a message to a user's mail server.
QStringList MailProgramPaths()
{
#ifdef CORVELLE_TEST_MAIL_PROGRAM
    return {QStringLiteral(CORVELLE_TEST_MAIL_PROGRAM)};
#else
    return TCvSendmailMapi::SystemProgramPaths();
#endif
}

int Run(TOptions& VOptions)
{
    // Read only, but for a resumed run's record going into the session.
    const TOptions& options = VOptions;
    // A second run over the same list and message into the same runs folder is refused while
    // this one is under way (ECvFileError: status 1); so is a second resumption.
    std::optional<TActiveRunLock> active;
    if (!options.JournalFolder.isEmpty())
        active.emplace(options.JournalFolder, options.Session.MailJob(),
                       options.Session.BodyLines(), options.Recipients());
    const std::optional<TRunHistory> resumed = RunToResume(options);
    if (resumed) {
        Print(stdout, CvInterruptedRunText(*resumed) + QStringLiteral(" Resuming it."));
        // Its recorded message and list with fields; the route and delay stay this command's,
        // since a mended server, port or password is often why the command is given again.
        VOptions.Session.ReadMessageFrom(resumed->Record);
    }
    TCvSendmailMapi mapi(MailProgramPaths());
    TRouteDeliverer deliverer(mapi);
    const TFixedRecipients recipients = options.RunRecipients();
    const TMailingSession& session = options.Session;
    TMailingRun run(
        deliverer, recipients,
        {[&session] { return session.DelaySeconds(); }, [&session] { return session.Route(); }});
    int status = AllDelivered;
    QObject::connect(&run, &TMailingRun::LogLine,
                     [](const QString& AText) { Print(stdout, AText); });
    QObject::connect(&run, &TMailingRun::StateChanged, [&run, &status] {
        if (run.PausedOnFailure()) {
            status = StoppedOnFatalFailure;
            // Left unfinished, not ended: the same command resumes it once the failure is
            // mended, instead of sending again to whom it reached.
            run.Interrupt();
        }
    });
    QObject::connect(&run, &TMailingRun::RunError, [&status](const QString& AMessage) {
        Print(stderr, QStringLiteral("corvelle-deliver: ") + AMessage);
        status = SomeNotDelivered;
    });
    QObject::connect(&run, &TMailingRun::Ended, &QCoreApplication::quit);
    // Told on the delivery's worker; stored on this thread, where the keyring answers.
    TOAuthTokenStore::Instance().SetRotatedListener([&options] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&options] { StoreNewestRefreshToken(options); },
            Qt::QueuedConnection);
    });
    TRunPlan plan = PlanOf(options, resumed, run.Clock());
    // As the window's question says it, for the recipients still to go.
    if (const int left = CvPreviewRun(plan, recipients).DoNotSend; left > 0)
        Print(stdout, CvDoNotSendText(left));
    // The whole list counts, a resumed run's earlier part too.
    const int doNotSend = DoNotSendCount(options, recipients);
    run.Start(std::move(plan));
    if (run.Active())
        QCoreApplication::exec();
    TOAuthTokenStore::Instance().SetRotatedListener({});
    if (status == AllDelivered && run.Delivered() < recipients.Count() - doNotSend)
        status = SomeNotDelivered;
    StoreNewestRefreshToken(options);
    return status;
}

// --dry-run: every recipient's message as a file, nothing sent.
int DryRun(const TOptions& AOptions)
{
    const QDir folder(AOptions.DryRunFolder);
    if (!folder.mkpath(QStringLiteral(".")))
        throw ECvFileError(
            QStringLiteral("Cannot make the folder \"%1\".").arg(AOptions.DryRunFolder));
    const auto stamp = [] { return LogTimeStamp(QDateTime::currentDateTime()) + "> "; };
    const int count = AOptions.Session.Recipients().Count();
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const TRecipientMessage message = CvRecipientMessage(AOptions.Session, i);
        const QString path = folder.filePath(QString::number(i + 1) + QStringLiteral(".eml"));
        QString problem = message.Problem;
        if (problem.isEmpty()) {
            try {
                CvSaveMessageFile(path, message.Message.Mail, message.Message.Body);
            } catch (const ECvException& E) {
                problem = E.Message();
            }
        }
        if (problem.isEmpty()) {
            ++written;
            Print(stdout, stamp() + message.Entry + QStringLiteral(" written to ") + path + u'.');
        } else {
            // What an earlier dry run wrote there is not this recipient's message now.
            QFile::remove(path);
            Print(stdout, stamp() + message.Entry + QStringLiteral(" failed. ") + problem);
        }
    }
    Print(stdout, stamp() + QString::number(written) + QStringLiteral(" / ") +
                      QString::number(count) + QStringLiteral(" was written."));
    return written == count ? AllDelivered : SomeNotDelivered;
}

// --test-to: one recipient's message, once, to the test address; no journal, no run.
int SendTest(const TOptions& AOptions)
{
    TCvSendmailMapi mapi(MailProgramPaths());
    TRouteDeliverer deliverer(mapi);
    TTestSend send(deliverer);
    bool delivered = false;
    QObject::connect(&send, &TTestSend::Ended, [&delivered](const QString& ALine, bool AOk) {
        Print(stdout, ALine);
        delivered = AOk;
        QCoreApplication::quit();
    });
    send.Start(AOptions.Session, AOptions.TestEntry, AOptions.TestAddress);
    if (send.Active())
        QCoreApplication::exec();
    StoreNewestRefreshToken(AOptions);
    return delivered ? AllDelivered : SomeNotDelivered;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--help"))) {
        std::fputs(Usage, stdout);
        return AllDelivered;
    }
    try {
        TOptions options;
        ReadOptions(QCoreApplication::arguments(), options);
        if (options.DryRun)
            return DryRun(options);
        if (options.TestSend)
            return SendTest(options);
        return Run(options);
    } catch (const EUsage& E) {
        Print(stderr, QStringLiteral("corvelle-deliver: ") + E.Text());
        std::fputs(Usage, stderr);
    } catch (const std::exception& E) {
        Print(stderr, QStringLiteral("corvelle-deliver: ") + CvErrorText(E));
    }
    return SomeNotDelivered;
}
