// The mailing session below the window: what it holds, what it tells, what a run and the
// settings file get from it.
#include "mailing/session/MailingSession.h"
#include "mailing/run/RunRecord.h"
#include "mailing/settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// How often a signal was sent.
struct TCount {
    template <typename TSignal> TCount(const TMailingSession& ASession, TSignal ASignal)
    {
        QObject::connect(&ASession, ASignal, [this] { ++Value; });
    }
    int count() const { return Value; }
    void clear() { Value = 0; }
    int Value = 0;
};

TEST(MailingSessionTest, EachRealChangeIsToldOnceAndARepeatedValueNotAtAll)
{
    TMailingSession session;
    TCount changed(session, &TMailingSession::Changed);
    TCount email(session, &TMailingSession::EMailChanged);
    TCount route(session, &TMailingSession::RouteChanged);
    TCount delay(session, &TMailingSession::DelayChanged);
    struct {
        const char* What;
        std::function<void()> Change;
        TCount* Aspect;
    } rows[] = {
        {"sender", [&] { session.SetSender("a@example.org"); }, &email},
        {"subject", [&] { session.SetSubject("News"); }, &email},
        {"body", [&] { session.SetBody("Hello"); }, &email},
        {"host", [&] { session.SetHost("smtp.example.org"); }, &route},
        {"port", [&] { session.SetPort(2525); }, &route},
        {"TLS", [&] { session.SetExplicitTls(false); }, &route},
        {"user", [&] { session.SetUser("alice"); }, &route},
        {"password", [&] { session.SetPassword("pw"); }, &route},
        {"route", [&] { session.SetRouteChoice(false, true); }, &route},
        {"authentication", [&] { session.SetAuthentication(TSmtpAuthentication::OAuth2); }, &route},
        {"delay", [&] { session.SetDelaySeconds(5); }, &delay},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        changed.clear();
        row.Aspect->clear();
        row.Change();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(row.Aspect->count(), 1);
        row.Change();
        EXPECT_EQ(changed.count(), 1) << "the same value again is no change";
    }
    changed.clear();
    session.Recipients().Add("bob@example.org");
    EXPECT_GE(changed.count(), 1) << "an edit of the list is a change of the session";
}

TEST(MailingSessionTest, TheBodyKeepsOneKindOfLineBreak)
{
    TMailingSession session;
    session.SetBody("one\r\ntwo\rthree\nfour");
    EXPECT_EQ(session.Body(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(session.BodyLines(), (QStringList{"one", "two", "three", "four"}));
}

// A refresh token is valid for the token URL and client ID it was issued for.
TEST(MailingSessionTest, TheSignInGoesWithTheFieldsItWasIssuedFor)
{
    TMailingSession session;
    TOAuthSettings fields = CvOAuthPreset("Custom");
    fields.TokenUrl = "https://login.example.org/token";
    fields.ClientId = "client-1";
    session.SetOAuthFields(fields);
    session.SetSignIn("refresh-1", session.CurrentSignInFor());
    EXPECT_EQ(session.Route().Smtp.OAuth.RefreshToken, "refresh-1");

    fields.ClientId = "client-2";
    session.SetOAuthFields(fields);
    EXPECT_TRUE(session.SignInOutdated());
    EXPECT_TRUE(session.Route().Smtp.OAuth.RefreshToken.isEmpty());
    TMainSettings settings;
    session.WriteTo(settings);
    EXPECT_TRUE(settings.OAuth.RefreshToken.isEmpty()) << "a token is saved only while valid";

    fields.ClientId = "client-1";
    session.SetOAuthFields(fields);
    EXPECT_FALSE(session.SignInOutdated());
    EXPECT_EQ(session.Route().Smtp.OAuth.RefreshToken, "refresh-1");
}

TEST(MailingSessionTest, StartIsRefusedForWhatWouldFailEveryMessage)
{
    struct {
        const char* Sender;
        QStringList Recipients;
        bool UseMapi;
        quint16 Port;
        const char* Problem;
    } rows[] = {
        {"a@example.org", {}, true, 587, "No recipients listed."},
        {"not an address",
         {"b@example.org"},
         true,
         587,
         "The sender is not a valid e-mail address."},
        {"a@example.org",
         {"b@example.org"},
         false,
         0,
         "The SMTP port must be a number from 1 to 65535."},
        {"a@example.org", {"b@example.org"}, true, 0, ""}, // the mail program needs no port
        // No sender at all would go out as the null sender, which receivers take for a bounce.
        {"", {"b@example.org"}, false, 587, "The sender is not a valid e-mail address."},
        {"Alice Example",
         {"b@example.org"},
         false,
         587,
         "The sender is not a valid e-mail address."},
        {"Alice Example <>",
         {"b@example.org"},
         false,
         587,
         "The sender is not a valid e-mail address."},
        {"Alice Example <a@example.org>", {"b@example.org"}, false, 587, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Problem);
        TMailingSession session;
        session.SetSender(row.Sender);
        session.Recipients().Assign(row.Recipients);
        session.SetRouteChoice(row.UseMapi, !row.UseMapi);
        session.SetPort(row.Port);
        EXPECT_EQ(session.StartProblem(), QString::fromUtf8(row.Problem));
    }
}

// Placeholders the list cannot fill refuse the start with the mail merge's own reason (its
// texts: MailMerge.h); a path with a placeholder is looked for per recipient, not before.
TEST(MailingSessionTest, StartIsRefusedForPlaceholdersTheListCannotFill)
{
    const QStringList columns{"Name", "Email", "Certificate"};
    const struct {
        const char* Where;
        const char* Subject;
        QStringList Columns;
        const char* Problem;
    } rows[] = {
        {"columns the list has, any letter case", "Your certificate, {{name}} {{CERTIFICATE}}",
         columns, ""},
        {"the built-in names need no column", "For {{email}} ({{entry}})", {}, ""},
        {"no placeholder at all", "News {not one}", {}, ""},
        {"a column the list lacks", "Hello {{Company}}", columns,
         "The subject uses the field \"{{Company}}\", but the recipient list has no column "
         "\"Company\" (its columns: Name, Email, Certificate)."},
        {"a list without columns",
         "Hello {{Company}}",
         {},
         "The subject uses the field \"{{Company}}\", but the recipient list has no column "
         "\"Company\" (it has no columns)."},
        {"an unclosed section", "{{#Name}}Hello", columns,
         "The subject cannot be used as a template: Unclosed section \"Name\" at 0."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Where);
        TMailingSession session;
        session.SetSender("a@example.org");
        session.SetSubject(row.Subject);
        session.Attachments().Assign({"/nowhere/{{email}}.pdf"});
        if (row.Columns.isEmpty())
            session.Recipients().Assign({"b@example.org"});
        else
            session.Recipients().AssignTable(row.Columns, {"b@example.org"},
                                             {{"Bob", "b@example.org", "b.pdf"}});
        EXPECT_EQ(session.TemplateProblem(), QString::fromUtf8(row.Problem));
        EXPECT_EQ(session.StartProblem(), QString::fromUtf8(row.Problem));
        EXPECT_TRUE(session.CheckAttachments().Missing.isEmpty()) << "filled per recipient";
    }
}

TEST(MailingSessionTest, TheSettingsComeBackAsTheyWereWritten)
{
    TMailingSession session;
    session.SetSender("Alice <a@example.org>");
    session.SetSubject("Meeting");
    session.SetBody("Line 1\nLine 2");
    session.Attachments().Assign({"/tmp/a.pdf"});
    session.Recipients().Assign({"b@example.org", "c@example.org"});
    session.SetRouteChoice(false, true);
    session.SetHost("smtp.example.org");
    session.SetPort(465);
    session.SetExplicitTls(false);
    session.SetUser("alice");
    session.SetPassword("secret");
    session.SetDelaySeconds(600);
    TMainSettings settings;
    session.WriteTo(settings);

    TMailingSession again;
    again.ReadFrom(settings);
    EXPECT_EQ(again.Sender(), session.Sender());
    EXPECT_EQ(again.Subject(), session.Subject());
    EXPECT_EQ(again.Body(), session.Body());
    EXPECT_EQ(again.Attachments().Entries(), session.Attachments().Entries());
    EXPECT_EQ(again.Recipients().Entries(), session.Recipients().Entries());
    EXPECT_EQ(again.Route(), session.Route());
    EXPECT_EQ(again.DelaySeconds(), 600);
    EXPECT_TRUE(again.Recipients().Columns().isEmpty());
}

TEST(MailingSessionTest, TheRecipientsFieldsComeBackWithTheirEntries)
{
    TMailingSession session;
    session.Recipients().AssignTable({"Email", "Name"}, {"b@example.org", "a@example.org"},
                                     {{"b@example.org", "Bea"}, {"a@example.org", "Al"}});
    session.Recipients().SwitchSortedOn();
    session.Recipients().Add("typed@example.org");
    TMainSettings settings;
    session.WriteTo(settings);

    TMailingSession again;
    again.ReadFrom(settings);
    EXPECT_EQ(again.Recipients().Entries(), session.Recipients().Entries());
    EXPECT_EQ(again.Recipients().Columns(), QStringList({"Email", "Name"}));
    for (int Row = 0; Row < session.Recipients().Count(); ++Row)
        EXPECT_EQ(again.Recipients().Fields(Row), session.Recipients().Fields(Row)) << Row;
}

// A resumed run goes out as it was recorded: the record's e-mail, list, route and delay, with
// the session's own secrets (the record has none).
TEST(MailingSessionTest, ARunRecordBecomesTheSession)
{
    TRunRecord record;
    record.Mail.SetValue("sender", "a@example.org");
    record.Mail.SetValue("subject", "Recorded");
    record.Mail.SetValue("attachment0", "/tmp/x.pdf");
    record.Body = {"Recorded body"};
    record.Recipients = {"r1@example.org", "r2@example.org"};
    record.Route.UseMapi = false;
    record.Route.Smtp.Host = "smtp.example.org";
    record.Route.Smtp.Port = 2525;
    record.Route.Smtp.ExplicitTLS = true;
    record.Route.Smtp.Username = "alice";
    record.DelaySeconds = 3;

    TMailingSession session; // the window's defaults after a restart: the mail program, 30 s
    session.SetHost("SMTP.example.org");
    session.SetUser("alice");
    session.SetPassword("secret");
    session.ReadFrom(record);
    EXPECT_EQ(session.Sender(), "a@example.org");
    EXPECT_EQ(session.Subject(), "Recorded");
    EXPECT_EQ(session.Body(), "Recorded body");
    EXPECT_EQ(session.Attachments().Entries(), QStringList{"/tmp/x.pdf"});
    EXPECT_EQ(session.Recipients().Entries(), record.Recipients);
    const TRouteSettings route = session.Route();
    EXPECT_FALSE(route.UseMapi);
    EXPECT_EQ(route.Smtp.Host, "smtp.example.org");
    EXPECT_EQ(route.Smtp.Port, 2525);
    EXPECT_EQ(route.Smtp.Username, "alice");
    EXPECT_EQ(route.Smtp.Password, "secret");
    EXPECT_EQ(session.DelaySeconds(), 3);

    // A password typed for another account never goes to the recorded server.
    TMailingSession other;
    other.SetHost("smtp.elsewhere.org");
    other.SetUser("alice");
    other.SetPassword("secret");
    other.ReadFrom(record);
    EXPECT_EQ(other.Route().Smtp.Host, "smtp.example.org");
    EXPECT_TRUE(other.Password().isEmpty());

    // A list with fields comes back with them: its message can be filled again.
    record.Columns = {"Name", "Company"};
    record.Fields = {{"Ann", "Acme"}, {"Bob", ""}};
    session.ReadFrom(record);
    EXPECT_EQ(session.Recipients().Entries(), record.Recipients);
    EXPECT_EQ(session.Recipients().Columns(), record.Columns);
    EXPECT_EQ(session.Recipients().FieldValues(), record.Fields);
}

} // namespace
