#pragma once
// Mail merge: the subject, the body and the attachment paths of a message are Mustache
// templates, filled for each recipient from the entry and its fields. Names: "email" (the
// entry's first address, as typed), "name" (the display name of the entry, else the value of a
// column named "name"), "entry" (the whole entry), then the columns of the list; all compared
// ignoring letter case, a name holding a dot taken whole. Sections {{#Column}}...{{/Column}}
// and inverted sections {{^Column}}...{{/Column}} depend on whether a value is empty (has no
// characters); inside a section {{.}} is its value; comments {{!...}} leave nothing; lines
// holding only a section tag or a comment leave no line, as Mustache's standalone lines do.
// "unsubscribe_url" (the job's "unsubscribe_url" link, itself filled, see below) and
// "unsubscribe_mailto" ("mailto:<unsubscribe_mail>?subject=unsubscribe") put the unsubscribe
// targets in as the List-Unsubscribe header has them (ListHeaders.h); both are empty when not set.
// In the unsubscribe link a {{x}} value is percent-encoded ({{{x}}} and {{&x}} take it whole),
// and the filled link replaces the job's "unsubscribe_url" line.
// Nothing is escaped in the subject and the body (plain text); line breaks (CR LF, CR, LF) in the
// filled subject each become one space, so that a value can never add a header line; the
// filled body is split into lines at CR LF, LF and CR. In an attachment path a {{x}} value is
// one file name: its "/" become "_", and a value "." or ".." all "_", so that a list cannot
// point a path into another folder; a path that is exactly one {{x}}, and {{{x}}} or {{&x}}
// anywhere, take the value whole (a column of paths). A text without "{{" is used exactly as
// given. Values are never read as templates themselves.
//
// Problems (Problem), each one sentence, several separated by "\n":
//   <place> cannot be used as a template: <the library's reason>.
//   <place> uses the field "<the tag as written>", but the recipient list has no column
//     "<name>" (its columns: <A, B, C>).      -- or "(it has no columns)."
//   <place> changes the placeholder delimiters with "<tag>"; only {{ and }} can be used.
//   <place> includes another template with "<tag>"; a message cannot include templates.
// where <place> is "The subject", "The body", "The unsubscribe link" or "The attachment
// \"<path as composed>\"", and
// the library's reasons read "Unclosed tag at 4", "Unclosed section \"x\" at 2", "Unopened
// section \"x\" at 1" (positions count UTF-8 bytes of the subject, of the body's lines joined
// with LF, or of the path); a template with sections nested more than 32 deep is not given to
// the library (its recursion would overflow the stack): "Sections are nested more than 32 deep".
//
// Input: templates and fields are the user's text; rendering never runs or opens anything.
// Thread: an object is used by one thread at a time; copies are independent (each holds its
// own parsed templates, as the library's renderer is not const). Nothing here throws.

#include "mailing/job/MailJob.h"
#include "mailing/text/RecipientFields.h"

#include <QString>
#include <QStringList>

#include <memory>

// The message of one recipient.
struct TMergedMessage {
    // The composed job with its subject and attachment paths filled and "to" set to the entry.
    TMailJob Mail;
    QStringList Body;
    // The filled attachment paths whose template had a placeholder: the recipient fails when
    // one of these files is missing ("Attachment not found: <path>"), unlike a fixed path.
    QStringList PersonalAttachments;
};

class TMailMerge {
public:
    // AMail: the composed job (sender, subject, attachmentN lines); ABody: its body lines.
    TMailMerge(const TMailJob& AMail, const QStringList& ABody);
    ~TMailMerge();
    TMailMerge(const TMailMerge& AOther);
    TMailMerge& operator=(const TMailMerge& AOther);

    // Whether any of the templates holds "{{".
    bool Personal() const;
    // Why the message cannot go out over a list with AColumns: a template that does not parse
    // (naming the subject, the body or the attachment, and the library's reason) or a field
    // that no column has and that is not one of the names above (naming it); empty when none.
    QString Problem(const QStringList& AColumns) const;
    // The field names the templates use (values and sections), as first written, built-in
    // names included, in the order subject, body, attachments.
    QStringList UsedFields() const;
    // The used fields that are empty for this recipient (for the start's confirmation): names
    // the recipient has whose value would be put in empty. A value put in only inside a
    // section on its own name, and a name used only for sections, do not count.
    QStringList EmptyFields(const QString& AEntry, const TRecipientFields& AFields) const;
    // The message for AEntry. A template with a Problem for AFields' columns is used as given.
    // Attachment lines are renumbered without the paths that filled empty; those stay in
    // PersonalAttachments (no such file: the recipient fails).
    TMergedMessage For(const QString& AEntry, const TRecipientFields& AFields) const;

private:
    struct TTemplates;
    TMailJob FMail;
    QStringList FBody;
    std::unique_ptr<TTemplates> FTemplates;
};
