// Mail merge: Mustache templates in the subject, the body and the attachment paths, filled from
// a recipient's entry and fields. Expected texts follow the Mustache rules (sections, inverted
// sections, standalone lines, no escaping in plain text) and the merge's own rules in
// MailMerge.h.
#include "mailing/job/MailMerge.h"

#include "mailing/text/DelimitedTable.h"
#include "tests/support/CvQtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TMailJob Job(const QString& ASubject, const QStringList& AAttachments = {})
{
    TMailJob job;
    job.SetValue("sender", "Corvelle Test <sender@example.com>");
    job.SetValue("subject", ASubject);
    for (qsizetype i = 0; i < AAttachments.size(); ++i)
        job.SetValue("attachment" + QString::number(i), AAttachments[i]);
    return job;
}

TRecipientFields Fields(const QString& AName, const QString& ACompany, const QString& ANote = {})
{
    return {{"Name", "Email", "Company", "Note", "first.name"},
            {AName, "zoe@example.com", ACompany, ANote, "Zoë"}};
}

const QString ZoeEntry = QStringLiteral("Zoë Müller <Zoe@Example.com>");

struct TBodyCase {
    const char* Why;
    QString Body; // lines joined with "\n"
    QString Entry;
    TRecipientFields Fields;
    QString Expected;
};

TEST(MailMerge, FillsTheBodyAsMustacheDoes)
{
    const TRecipientFields acme = Fields("Zoë", "Acme");
    const TRecipientFields none = Fields("Zoë", "");
    const TBodyCase cases[] = {
        {"a column, letter case ignored", "{{company}}/{{COMPANY}}", ZoeEntry, acme, "Acme/Acme"},
        {"names are trimmed of spaces, as the library does", "{{ Company }}", ZoeEntry, acme,
         "Acme"},
        {"an empty value puts in nothing", "[{{Company}}]", ZoeEntry, none, "[]"},
        {"section on a value", "{{#Company}}at {{Company}}{{/Company}}", ZoeEntry, acme, "at Acme"},
        {"section on an empty value is left out", "x{{#Company}}at {{Company}}{{/Company}}y",
         ZoeEntry, none, "xy"},
        {"inverted section on an empty value", "{{^Company}}no company{{/Company}}", ZoeEntry, none,
         "no company"},
        {"inverted section on a value is left out", "{{^Company}}no company{{/Company}}", ZoeEntry,
         acme, ""},
        {"Mustache standalone lines: section tags alone on a line leave no line",
         "A\n{{#Company}}\nat {{Company}}\n{{/Company}}\nB", ZoeEntry, acme, "A\nat Acme\nB"},
        {"Mustache standalone lines, section left out",
         "A\n{{#Company}}\nat {{Company}}\n{{/Company}}\nB", ZoeEntry, none, "A\nB"},
        {"Mustache's shared test suite, sections 'Standalone Lines'",
         "| This Is\n{{#Company}}\n|\n{{/Company}}\n| A Line\n", ZoeEntry, acme,
         "| This Is\n|\n| A Line\n"},
        {"the same with the section left out: no empty line where {{/Company}} stood",
         "| This Is\n{{#Company}}\n|\n{{/Company}}\n| A Line\n", ZoeEntry, none,
         "| This Is\n| A Line\n"},
        {"Mustache's shared test suite, sections 'Indented Standalone Lines'",
         "| This Is\n  {{#Company}}\n|\n  {{/Company}}\n| A Line\n", ZoeEntry, acme,
         "| This Is\n|\n| A Line\n"},
        {"Mustache's shared test suite, inverted 'Standalone Lines'",
         "| This Is\n{{^Company}}\n|\n{{/Company}}\n| A Line\n", ZoeEntry, none,
         "| This Is\n|\n| A Line\n"},
        {"inverted section left out", "| This Is\n\t{{^Company}} \n|\n{{/Company}}\t\n| A Line",
         ZoeEntry, acme, "| This Is\n| A Line"},
        {"Mustache's shared test suite, sections 'Standalone Without Newline'",
         "#{{#Company}}\n/\n  {{/Company}}", ZoeEntry, acme, "#\n/\n"},
        {"Mustache's shared test suite, comments 'Standalone'",
         "Begin.\n{{! Comment Block! }}\nEnd.", ZoeEntry, acme, "Begin.\nEnd."},
        {"a section tag with text on its line is no standalone line",
         "A\n{{#Company}}at {{Company}}\n{{/Company}} end\nB", ZoeEntry, none, "A\n end\nB"},
        {"nested sections",
         "{{#Company}}{{#Note}}both{{/Note}}{{^Note}}company only{{/Note}}{{/Company}}", ZoeEntry,
         acme, "company only"},
        {"{{.}} in a section is the section's value", "{{#Company}}[{{.}}]{{/Company}}", ZoeEntry,
         acme, "[Acme]"},
        {"built-ins: the entry's address (as typed), display name and whole entry",
         "{{email}}|{{Name}}|{{ENTRY}}", ZoeEntry, acme,
         "Zoe@Example.com|Zoë Müller|Zoë Müller <Zoe@Example.com>"},
        {"name from the name column when the entry has no display name", "Dear {{name}},",
         "bo@example.com", Fields("Bo", ""), "Dear Bo,"},
        {"a whole name holding a dot is a column's name", "{{first.name}}", ZoeEntry, acme, "Zoë"},
        {"unicode values", "{{Company}}", ZoeEntry, Fields("", "日本 — Ñandú 🎉"), "日本 — Ñandú 🎉"},
        {"plain text: HTML characters are not escaped", "{{Company}}", ZoeEntry,
         Fields("", "A&B <x> \"q\" 'y'"), "A&B <x> \"q\" 'y'"},
        {"raw forms {{&x}} and {{{x}}} alike", "{{&Company}} {{{Company}}}", ZoeEntry, acme,
         "Acme Acme"},
        {"a value holding a tag is not rendered again", "{{Note}}", ZoeEntry,
         Fields("", "Acme", "{{Company}} {{#Name}}x{{/Name}}"), "{{Company}} {{#Name}}x{{/Name}}"},
        {"a comment leaves nothing", "a{{! a note for the writer }}b", ZoeEntry, acme, "ab"},
        {"line breaks of a value are lines of the body", "x {{Note}}.", ZoeEntry,
         Fields("", "", "l1\r\nl2\nl3\rl4"), "x l1\nl2\nl3\nl4."},
    };
    for (const TBodyCase& c : cases) {
        const TMailMerge merge(Job("Hello"), c.Body.split(u'\n'));
        EXPECT_EQ(merge.Problem(c.Fields.Columns), "") << c.Why;
        EXPECT_EQ(merge.For(c.Entry, c.Fields).Body.join(u'\n'), c.Expected) << c.Why;
    }
}

TEST(MailMerge, AMessageWithoutPlaceholdersIsTheComposedJob)
{
    const TMailJob job = Job("Price: {50} } {", {"/a.pdf", "/b/{x}.txt"});
    const QStringList body{"Dear all,", "", "  indented {not a tag} }}", "\tlast line ", ""};
    const TMailMerge merge(job, body);
    EXPECT_FALSE(merge.Personal());
    EXPECT_EQ(merge.Problem({}), "");
    EXPECT_TRUE(merge.UsedFields().isEmpty());

    const TMergedMessage message = merge.For("x@example.com", Fields("X", "Y"));
    TMailJob expected = job;
    expected.SetValue("to", "x@example.com");
    EXPECT_EQ(message.Mail.Lines(), expected.Lines());
    EXPECT_EQ(message.Body, body);
    EXPECT_TRUE(message.PersonalAttachments.isEmpty());
}

TEST(MailMerge, TextAroundTagsIsKeptExactly)
{
    // Only the body holds a tag: the subject and the attachments stay as composed, and the
    // body's text, blanks and empty lines around the tag come back unchanged.
    const TMailJob job = Job("Plain { subject }", {"/a.pdf"});
    const QStringList body{"  Dear {{Name}},  ", "", "\tline\twith tabs", "", ""};
    const TMergedMessage message = TMailMerge(job, body).For("z@example.com", Fields("Zoë", ""));
    EXPECT_EQ(message.Body, QStringList({"  Dear Zoë,  ", "", "\tline\twith tabs", "", ""}));
    EXPECT_EQ(message.Mail.Value("subject"), "Plain { subject }");
    EXPECT_EQ(message.Mail.Attachments(), QStringList({"/a.pdf"}));
    EXPECT_EQ(message.Mail.Value("to"), "z@example.com");
}

TEST(MailMerge, TheSubjectStaysOneLine)
{
    const struct {
        const char* Why;
        QString Note;
        QString Subject;
    } cases[] = {
        {"CR LF, LF and CR each become one space", "a\r\nb\nc\rd", "Your certificate, a b c d"},
        {"two line breaks give two spaces", "a\n\nb", "Your certificate, a  b"},
        {"a value without line breaks", "Zoë", "Your certificate, Zoë"},
    };
    const TMailMerge merge(Job("Your certificate, {{Note}}"), {"Body"});
    for (const auto& c : cases)
        EXPECT_EQ(merge.For(ZoeEntry, Fields("", "", c.Note)).Mail.Value("subject"), c.Subject)
            << c.Why;
}

TEST(MailMerge, FillsAttachmentPaths)
{
    const TMailJob job = Job("S", {"/certs/{{Certificate}}", "/fixed.pdf", "{{Path}}",
                                   "/certs/{{Group}}/{{Certificate}}", "/raw/{{{Path}}}"});
    const TMailMerge merge(job, {"Body"});
    const struct {
        const char* Why;
        QString Certificate, Group, Path;
        QStringList Personal;
        QStringList Attachments;
    } cases[] = {
        {"file names from the list",
         "zoe.pdf",
         "2027",
         "/home/u/zoe.pdf",
         {"/certs/zoe.pdf", "/home/u/zoe.pdf", "/certs/2027/zoe.pdf", "/raw//home/u/zoe.pdf"},
         {"/certs/zoe.pdf", "/fixed.pdf", "/home/u/zoe.pdf", "/certs/2027/zoe.pdf",
          "/raw//home/u/zoe.pdf"}},
        {"a value cannot lead into another folder: '/' becomes '_', '..' '__'",
         "../../.ssh/id_rsa",
         "..",
         "/etc/passwd",
         {"/certs/.._.._.ssh_id_rsa", "/etc/passwd", "/certs/__/.._.._.ssh_id_rsa",
          "/raw//etc/passwd"},
         {"/certs/.._.._.ssh_id_rsa", "/fixed.pdf", "/etc/passwd", "/certs/__/.._.._.ssh_id_rsa",
          "/raw//etc/passwd"}},
        {"an empty filled path stays personal (no such file) and leaves the others numbered",
         "a.pdf",
         "g",
         "",
         {"/certs/a.pdf", "", "/certs/g/a.pdf", "/raw/"},
         {"/certs/a.pdf", "/fixed.pdf", "/certs/g/a.pdf", "/raw/"}},
    };
    for (const auto& c : cases) {
        const TRecipientFields fields{{"Certificate", "Group", "Path"},
                                      {c.Certificate, c.Group, c.Path}};
        const TMergedMessage message = merge.For("a@example.com", fields);
        EXPECT_EQ(message.PersonalAttachments, c.Personal) << c.Why;
        EXPECT_EQ(message.Mail.Attachments(), c.Attachments) << c.Why;
    }
}

struct TProblemCase {
    const char* Why;
    QString Subject;
    QString Body;
    QStringList Attachments;
    QStringList Columns;
    QString Problem;
};

TEST(MailMerge, NamesEachProblemInASentence)
{
    const QStringList columns{"Name", "Email"};
    const TProblemCase cases[] = {
        {"the library's reason for an unclosed tag (byte 4 of the subject)",
         "Hi, {{Name",
         "",
         {},
         columns,
         "The subject cannot be used as a template: Unclosed tag at 4."},
        {"the library's reason for an unclosed section",
         "S",
         "x\n{{#Name}}y",
         {},
         columns,
         "The body cannot be used as a template: Unclosed section \"Name\" at 2."},
        {"the library's reason for a section closed but not opened",
         "S",
         "x{{/Name}}",
         {},
         columns,
         "The body cannot be used as a template: Unopened section \"Name\" at 1."},
        {"an attachment path is named by its path",
         "S",
         "B",
         {"/p/{{#Email}}.pdf"},
         columns,
         "The attachment \"/p/{{#Email}}.pdf\" cannot be used as a template: Unclosed section "
         "\"Email\" at 3."},
        {"a field no column has, as written",
         "Dear {{ Nmae }}",
         "B",
         {},
         columns,
         "The subject uses the field \"{{ Nmae }}\", but the recipient list has no column "
         "\"Nmae\" (its columns: Name, Email)."},
        {"a section on a field no column has",
         "S",
         "{{#Vip}}x{{/Vip}}",
         {},
         columns,
         "The body uses the field \"{{#Vip}}\", but the recipient list has no column \"Vip\" "
         "(its columns: Name, Email)."},
        {"a list without columns",
         "S",
         "{{Company}}",
         {},
         {},
         "The body uses the field \"{{Company}}\", but the recipient list has no column "
         "\"Company\" (it has no columns)."},
        {"built-in names need no column",
         "{{EMAIL}} {{Name}} {{entry}} {{.}}",
         "{{name}}",
         {},
         {},
         ""},
        {"columns compare ignoring letter case",
         "{{EMAIL}} {{NAME}}",
         "{{email}}",
         {},
         {"name", "EMAIL"},
         ""},
        {"sections nested deeper than 32 are refused before the library (its recursion)",
         "S",
         QString("{{#Name}}").repeated(33) + "x" + QString("{{/Name}}").repeated(33),
         {},
         columns,
         "The body cannot be used as a template: Sections are nested more than 32 deep."},
        {"32 levels are used",
         "S",
         QString("{{#Name}}").repeated(32) + "x" + QString("{{/Name}}").repeated(32),
         {},
         columns,
         ""},
        {"a delimiter change is refused",
         "S",
         "{{=<% %>=}}<%Name%>",
         {},
         columns,
         "The body changes the placeholder delimiters with \"{{=<% %>=}}\"; only {{ and }} can "
         "be used."},
        {"a partial is refused",
         "S",
         "x\n{{> footer}}",
         {},
         columns,
         "The body includes another template with \"{{> footer}}\"; a message cannot include "
         "templates."},
        {"each problem once per place, one sentence a line",
         "{{A}} {{a}}",
         "{{A}} {{B",
         {"/{{C}}"},
         columns,
         "The subject uses the field \"{{A}}\", but the recipient list has no column \"A\" (its "
         "columns: Name, Email).\n"
         "The body cannot be used as a template: Unclosed tag at 6.\n"
         "The attachment \"/{{C}}\" uses the field \"{{C}}\", but the recipient list has no "
         "column \"C\" (its columns: Name, Email)."},
    };
    for (const TProblemCase& c : cases) {
        const TMailMerge merge(Job(c.Subject, c.Attachments), c.Body.split(u'\n'));
        EXPECT_EQ(merge.Problem(c.Columns), c.Problem) << c.Why;
    }
}

TEST(MailMerge, ATemplateWithAProblemIsUsedAsGiven)
{
    const TMailMerge merge(Job("Dear {{Nmae}}", {"/c/{{Company}}.pdf"}), {"{{#Company}}open"});
    const TMergedMessage message = merge.For(ZoeEntry, Fields("Zoë", "Acme"));
    EXPECT_EQ(message.Mail.Value("subject"), "Dear {{Nmae}}");
    EXPECT_EQ(message.Body, QStringList({"{{#Company}}open"}));
    EXPECT_EQ(message.PersonalAttachments, QStringList({"/c/Acme.pdf"}));
}

TEST(MailMerge, ListsTheFieldsUsedAndThoseEmptyForARecipient)
{
    const TMailMerge merge(Job("Your certificate, {{Name}}", {"/c/{{Certificate}}"}),
                           {"Dear {{name}} ({{email}}),", "{{#Company}}at {{Company}}{{/Company}}",
                            "{{^Note}}no note{{/Note}}{{! {{Ignored}} }}",
                            "{{#Name}}{{City}}{{/Name}}"});
    EXPECT_EQ(merge.UsedFields(),
              QStringList({"Name", "email", "Company", "Note", "City", "Certificate"}));

    const QStringList columns{"Name", "Email", "Company", "Note", "City", "Certificate"};
    const struct {
        const char* Why;
        QString Entry;
        QStringList Values;
        QStringList Empty;
    } cases[] = {
        {"all filled",
         "Zoë <z@example.com>",
         {"Zoë", "z@example.com", "Acme", "n", "Bern", "z.pdf"},
         {}},
        {"a section's own value and an inverted section's name do not count",
         "z@example.com",
         {"Zoë", "z@example.com", "", "", "Bern", "z.pdf"},
         {}},
        {"the name built-in falls back to the column; City and Certificate are empty",
         "z@example.com",
         {"", "z@example.com", "Acme", "", "", ""},
         {"Name", "City", "Certificate"}},
        {"an entry that is no address has no email",
         "not an address",
         {"Zoë", "", "", "", "Bern", "z.pdf"},
         {"email"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merge.EmptyFields(c.Entry, {columns, c.Values}), c.Empty) << c.Why;
}

// A list as a spreadsheet saves it (mark, semicolons, quoted commas and line breaks, non-ASCII
// names) read as a table, each row's message filled: subject, a section on Company, a file.
TEST(MailMerge, FillsEachRowOfATableFile)
{
    const TDelimitedTable table =
        CvReadDelimitedTable("\xEF\xBB\xBFName;Email;Company;Certificate\r\n"
                             "Zo\xC3\xAB M\xC3\xBCller;zoe@example.com;\"Acme, Inc.\";zoe.pdf\r\n"
                             "\"\xC3\x85sa\r\nBerg\";asa@example.com;;\"\xC3\xA5sa, 1.pdf\"\r\n");
    ASSERT_EQ(table.Rows.size(), 2);
    const TMailMerge merge(Job("Your certificate, {{Name}}", {"/path/{{Certificate}}"}),
                           {"Dear {{Name}},", "{{#Company}}", "thank you, {{Company}}.",
                            "{{/Company}}", "{{^Company}}", "thank you.", "{{/Company}}", "Bye"});
    ASSERT_EQ(merge.Problem(table.Columns), "");
    const struct {
        QString Subject;
        QStringList Body;
        QString Attachment;
    } expected[] = {
        {"Your certificate, Zoë Müller",
         {"Dear Zoë Müller,", "thank you, Acme, Inc..", "Bye"},
         "/path/zoe.pdf"},
        {"Your certificate, Åsa Berg",
         {"Dear Åsa", "Berg,", "thank you.", "Bye"},
         "/path/åsa, 1.pdf"},
    };
    for (qsizetype i = 0; i < table.Rows.size(); ++i) {
        const TRecipientFields fields{table.Columns, table.Rows[i]};
        const TMergedMessage message = merge.For(fields.Value("Email"), fields);
        EXPECT_EQ(message.Mail.Value("subject"), expected[i].Subject) << i;
        EXPECT_EQ(message.Body, expected[i].Body) << i;
        EXPECT_EQ(message.PersonalAttachments, QStringList({expected[i].Attachment})) << i;
        EXPECT_EQ(message.Mail.Value("to"), fields.Value("Email")) << i;
    }
}

TEST(MailMerge, CopiesAreIndependent)
{
    std::optional<TMailMerge> original(std::in_place, Job("Hi {{Name}}", {"/c/{{Name}}.pdf"}),
                                       QStringList{"Dear {{Name}}"});
    TMailMerge copy = *original;
    TMailMerge assigned(Job("other"), {});
    assigned = *original;
    original.reset();
    for (const TMailMerge* merge : {&copy, &assigned}) {
        const TMergedMessage message = merge->For("a@example.com", Fields("Ann", ""));
        EXPECT_EQ(message.Mail.Value("subject"), "Hi Ann");
        EXPECT_EQ(message.Body, QStringList({"Dear Ann"}));
        EXPECT_EQ(message.PersonalAttachments, QStringList({"/c/Ann.pdf"}));
        EXPECT_TRUE(merge->Personal());
    }
}

} // namespace
