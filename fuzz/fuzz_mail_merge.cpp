// Mail merge over any templates and values: the input's pieces (split at a bare LF) are the
// subject, an attachment path, a column's value, then the body's lines. Nothing faults; a text
// without "{{" is used exactly as composed; the filled subject holds no line break; a filled
// attachment path holds no "/" that its template did not have; and a copy fills alike.
#include "FuzzSupport.h"

#include "mailing/job/MailMerge.h"
#include "mailing/job/TemplateTags.h"

namespace {

QString Piece(const QStringList& APieces, qsizetype AIndex)
{
    return APieces.value(AIndex);
}

// Whether a value may bring its "/" into the path: the path is one {{x}}, or has a raw tag.
bool TakesValuesWhole(const QString& APath)
{
    const QList<TTemplateTag> tags = CvTemplateTags(APath);
    if (tags.size() == 1 && tags[0].Source == APath)
        return true;
    for (const TTemplateTag& tag : tags)
        if (tag.Raw)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QStringList pieces = FuzzPieces(FuzzText(AData, ASize));
    const QString subject = Piece(pieces, 0);
    const QString path = Piece(pieces, 1);
    const TRecipientFields fields{{"Name", "Company", "Note"},
                                  {"Zoë", Piece(pieces, 2), Piece(pieces, 2)}};
    const QStringList body = pieces.mid(3);

    TMailJob job;
    job.SetValue(QStringLiteral("subject"), subject);
    job.SetValue(QStringLiteral("attachment0"), path);
    const TMailMerge merge(job, body);
    const QString problem = merge.Problem(fields.Columns);
    (void)merge.UsedFields();
    (void)merge.EmptyFields(QStringLiteral("Zoë <z@example.com>"), fields);
    const TMergedMessage message = merge.For(QStringLiteral("Zoë <z@example.com>"), fields);

    const QString filledSubject = message.Mail.Value(QStringLiteral("subject"));
    if (!subject.contains(QStringLiteral("{{")))
        FuzzCheck(filledSubject == job.Value(QStringLiteral("subject")),
                  "a subject without tags changed", filledSubject);
    else if (problem.isEmpty())
        FuzzCheck(!filledSubject.contains(u'\r') && !filledSubject.contains(u'\n'),
                  "the filled subject holds a line break", filledSubject);
    if (!body.join(u'\n').contains(QStringLiteral("{{")))
        FuzzCheck(message.Body == body, "a body without tags changed", body.join(u'\n'));
    const QStringList personal = message.PersonalAttachments;
    FuzzCheck(personal.size() == (path.contains(QStringLiteral("{{")) ? 1 : 0),
              "one personal attachment per path with tags", personal.join(u'|'));
    if (!personal.isEmpty() && problem.isEmpty() && !TakesValuesWhole(path))
        FuzzCheck(personal[0].count(u'/') <= path.count(u'/'),
                  "a value added a folder to an attachment path", personal[0]);

    const TMailMerge copy = merge;
    const TMergedMessage again = copy.For(QStringLiteral("Zoë <z@example.com>"), fields);
    FuzzCheck(again.Mail.Lines() == message.Mail.Lines() && again.Body == message.Body,
              "a copy fills differently");
    return 0;
}
