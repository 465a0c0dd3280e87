#pragma once
// Mail merge: the subject, the body and the attachment paths of a message are Mustache
// templates, filled for each recipient from the entry and its fields. Names: a column of the
// list (letter case ignored), "email" (the entry's address), "name" (the display name of the
// entry, else the value of a column named "name"), "entry" (the whole entry). Sections
// {{#Column}}...{{/Column}} and inverted sections {{^Column}}...{{/Column}} depend on whether a
// value is empty. Nothing is escaped (plain text); line breaks in what lands in the subject
// become spaces, so that a value can never add a header line. A text without "{{" is used
// exactly as given.
//
// Input: templates and fields are the user's text; rendering never runs or opens anything.
// Thread: an object is used by one thread at a time; copies are independent.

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
    // The field names the templates use, as first written, built-in names included.
    QStringList UsedFields() const;
    // The used fields that are empty for this recipient (for the start's confirmation).
    QStringList EmptyFields(const QString& AEntry, const TRecipientFields& AFields) const;
    // The message for AEntry. A template with a Problem is used as given.
    TMergedMessage For(const QString& AEntry, const TRecipientFields& AFields) const;

private:
    struct TTemplates;
    TMailJob FMail;
    QStringList FBody;
    std::unique_ptr<TTemplates> FTemplates;
};
