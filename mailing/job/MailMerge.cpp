#include "mailing/job/MailMerge.h"

#include "coders/CvEMailAddress.h"
#include "coders/CvMailbox.h"
#include "mailing/job/ListHeaders.h"
#include "mailing/job/MergeTemplate.h"
#include "mailing/text/TextHelpers.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

const QString SubjectName = QStringLiteral("subject");
const QString AttachmentName = QStringLiteral("attachment");

bool HasTags(const QString& AText)
{
    return AText.contains(QStringLiteral("{{"));
}

bool IsBuiltIn(const QString& AName)
{
    for (const char* builtIn : {"email", "name", "entry", "unsubscribe_url", "unsubscribe_mailto"})
        if (AName.compare(QLatin1String(builtIn), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The names a value can be looked up by: "." (inside a section, its value) is none.
bool IsFieldName(const TTemplateTag& ATag)
{
    return (ATag.Kind == TTemplateTagKind::Value || ATag.Kind == TTemplateTagKind::Section ||
            ATag.Kind == TTemplateTagKind::InvertedSection) &&
           !ATag.Name.isEmpty() && ATag.Name != u'.';
}

// What one recipient gives the names of the templates: the built-in names first, then the
// columns, letter case ignored. The entry is parsed once, when a built-in needs it.
class TRecipientValues {
public:
    TRecipientValues(const QString& AEntry, const TRecipientFields& AFields)
        : FEntry(AEntry), FFields(AFields)
    {
    }

    bool Knows(const QString& AName) const { return IsBuiltIn(AName) || FFields.HasColumn(AName); }

    // The unsubscribe link (filled for this recipient) and mailto, as the header has them.
    QString Link;
    QString Mailto;

    QString Value(const QString& AName) const
    {
        if (AName.compare(QLatin1String("entry"), Qt::CaseInsensitive) == 0)
            return FEntry;
        if (AName.compare(QLatin1String("unsubscribe_url"), Qt::CaseInsensitive) == 0)
            return Link;
        if (AName.compare(QLatin1String("unsubscribe_mailto"), Qt::CaseInsensitive) == 0)
            return Mailto;
        if (AName.compare(QLatin1String("email"), Qt::CaseInsensitive) == 0)
            return Mailbox().Address();
        if (AName.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0 &&
            !Mailbox().Name().isEmpty())
            return Mailbox().Name();
        return FFields.Value(AName);
    }

private:
    // The entry's first address with its display name, as a delivery reads the entry; empty
    // for an entry that is no valid address (a run skips it).
    const TCvEMailAddressItem& Mailbox() const
    {
        if (!FMailbox) {
            FMailbox.emplace();
            TCvEMailAddressList list;
            if (CvParseMailboxList(FEntry, list) && list.Count() > 0)
                FMailbox->Assign(list[0]);
        }
        return *FMailbox;
    }

    const QString& FEntry;
    const TRecipientFields& FFields;
    mutable std::optional<TCvEMailAddressItem> FMailbox;
};

// A rendered subject on one line: CR LF, CR and LF each become one space.
QString OneLine(const QString& AText)
{
    QString line;
    line.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
            ++i;
        line += AText[i] == u'\r' || AText[i] == u'\n' ? QChar(u' ') : AText[i];
    }
    return line;
}

// Body lines of a rendered body: split at CR LF, LF and CR (a value's line breaks are line
// breaks of the body, never a bare CR inside a line), keeping a last empty line.
QStringList Lines(const QString& AText)
{
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i] != u'\r' && AText[i] != u'\n')
            continue;
        lines << AText.mid(from, i - from);
        if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    lines << AText.mid(from);
    return lines;
}

// An attachment template that is exactly one {{x}} takes a whole path from the list; elsewhere
// in a path a value is one file name, so that a list cannot point the path at another folder.
TMergeEscape AttachmentEscape(const QString& APath)
{
    const QList<TTemplateTag> tags = CvTemplateTags(APath);
    const bool wholePath =
        tags.size() == 1 && tags[0].Kind == TTemplateTagKind::Value && tags[0].Source == APath;
    return wholePath ? TMergeEscape::None : TMergeEscape::PathComponent;
}

QString ColumnsText(const QStringList& AColumns)
{
    return AColumns.isEmpty() ? QStringLiteral("it has no columns")
                              : QStringLiteral("its columns: %1").arg(AColumns.join(u", "));
}

// A template of the message: only texts holding "{{" are parsed; the others are used as given.
struct TMergePart {
    QString Place; // "The subject", "The body", "The attachment \"<path>\""
    TMergeTemplate Template;
};

} // namespace

struct TMailMerge::TTemplates {
    std::optional<TMergePart> Subject;
    std::optional<TMergePart> Body;
    std::optional<TMergePart> Link; // the unsubscribe link
    // One per attachment path of the job, in order; empty for a fixed path.
    std::vector<std::optional<TMergePart>> Attachments;

    std::vector<const TMergePart*> Parts() const
    {
        std::vector<const TMergePart*> parts;
        for (const std::optional<TMergePart>* part : {&Subject, &Body, &Link})
            if (*part)
                parts.push_back(&**part);
        for (const std::optional<TMergePart>& part : Attachments)
            if (part)
                parts.push_back(&*part);
        return parts;
    }
};

namespace {

// Why APart cannot be filled when AKnows tells the names a recipient has: full sentences.
template <typename TKnows>
QStringList PartProblems(const TMergePart& APart, const TKnows& AKnows, const QStringList& AColumns)
{
    const QString error = APart.Template.Error();
    if (!error.isEmpty())
        return {QStringLiteral("%1 cannot be used as a template: %2.").arg(APart.Place, error)};
    QStringList problems;
    QStringList unknown;
    for (const TTemplateTag& tag : APart.Template.Tags()) {
        if (tag.Kind == TTemplateTagKind::Delimiters)
            problems << QStringLiteral("%1 changes the placeholder delimiters with \"%2\"; only "
                                       "{{ and }} can be used.")
                            .arg(APart.Place, tag.Source);
        else if (tag.Kind == TTemplateTagKind::Partial)
            problems << QStringLiteral("%1 includes another template with \"%2\"; a message "
                                       "cannot include templates.")
                            .arg(APart.Place, tag.Source);
        else if (IsFieldName(tag) && !AKnows(tag.Name) &&
                 !unknown.contains(tag.Name, Qt::CaseInsensitive)) {
            unknown << tag.Name;
            problems << QStringLiteral("%1 uses the field \"%2\", but the recipient list has no "
                                       "column \"%3\" (%4).")
                            .arg(APart.Place, tag.Source, tag.Name, ColumnsText(AColumns));
        }
    }
    return problems;
}

} // namespace

TMailMerge::TMailMerge(const TMailJob& AMail, const QStringList& ABody)
    : FMail(AMail), FBody(ABody), FTemplates(std::make_unique<TTemplates>())
{
    const QString subject = AMail.Value(SubjectName);
    if (HasTags(subject))
        FTemplates->Subject.emplace(
            TMergePart{QStringLiteral("The subject"), {subject, TMergeEscape::None}});
    const QString body = ABody.join(u'\n');
    if (HasTags(body))
        FTemplates->Body.emplace(
            TMergePart{QStringLiteral("The body"), {body, TMergeEscape::None}});
    const QString link = AMail.Value(ListHeaderNames::UnsubscribeUrl);
    if (HasTags(link))
        FTemplates->Link.emplace(
            TMergePart{QStringLiteral("The unsubscribe link"), {link, TMergeEscape::UrlComponent}});
    for (const QString& path : AMail.Attachments()) {
        std::optional<TMergePart>& part = FTemplates->Attachments.emplace_back();
        if (HasTags(path))
            part.emplace(TMergePart{QStringLiteral("The attachment \"%1\"").arg(path),
                                    {path, AttachmentEscape(path)}});
    }
}

TMailMerge::~TMailMerge() = default;

TMailMerge::TMailMerge(const TMailMerge& AOther)
    : FMail(AOther.FMail), FBody(AOther.FBody),
      FTemplates(std::make_unique<TTemplates>(*AOther.FTemplates))
{
}

TMailMerge& TMailMerge::operator=(const TMailMerge& AOther)
{
    if (this != &AOther) {
        FMail = AOther.FMail;
        FBody = AOther.FBody;
        FTemplates = std::make_unique<TTemplates>(*AOther.FTemplates);
    }
    return *this;
}

bool TMailMerge::Personal() const
{
    return !FTemplates->Parts().empty();
}

QString TMailMerge::Problem(const QStringList& AColumns) const
{
    const auto knows = [&AColumns](const QString& AName) {
        return IsBuiltIn(AName) || AColumns.contains(AName, Qt::CaseInsensitive);
    };
    QStringList problems;
    for (const TMergePart* part : FTemplates->Parts())
        problems << PartProblems(*part, knows, AColumns);
    return problems.join(u'\n');
}

QStringList TMailMerge::UsedFields() const
{
    QStringList fields;
    for (const TMergePart* part : FTemplates->Parts())
        for (const TTemplateTag& tag : part->Template.Tags())
            if (IsFieldName(tag) && !fields.contains(tag.Name, Qt::CaseInsensitive))
                fields << tag.Name;
    return fields;
}

QStringList TMailMerge::EmptyFields(const QString& AEntry, const TRecipientFields& AFields) const
{
    const TRecipientValues values(AEntry, AFields);
    QStringList empty;
    for (const TMergePart* part : FTemplates->Parts()) {
        // A value put in inside a section on its own name is never put in empty.
        QStringList sections;
        for (const TTemplateTag& tag : part->Template.Tags()) {
            if (tag.Kind == TTemplateTagKind::Section ||
                tag.Kind == TTemplateTagKind::InvertedSection)
                sections << (tag.Kind == TTemplateTagKind::Section ? tag.Name : QString());
            else if (tag.Kind == TTemplateTagKind::SectionEnd && !sections.isEmpty())
                sections.removeLast();
            else if (tag.Kind == TTemplateTagKind::Value && IsFieldName(tag) &&
                     !sections.contains(tag.Name, Qt::CaseInsensitive) && values.Knows(tag.Name) &&
                     values.Value(tag.Name).isEmpty() &&
                     !empty.contains(tag.Name, Qt::CaseInsensitive))
                empty << tag.Name;
        }
    }
    return empty;
}

TMergedMessage TMailMerge::For(const QString& AEntry, const TRecipientFields& AFields) const
{
    TMergedMessage message{FMail, FBody, {}};
    message.Mail.SetValue(QStringLiteral("to"), AEntry);
    if (!Personal())
        return message;
    TRecipientValues values(AEntry, AFields);
    const auto knows = [&values](const QString& AName) { return values.Knows(AName); };
    const TMergeTemplate::TValueOf valueOf = [&values](const QString& AName) {
        return values.Value(AName);
    };
    // A template with a problem is used as given: Start refuses such a message anyway.
    const auto filled = [&](const std::optional<TMergePart>& APart) -> std::optional<QString> {
        if (!APart || !PartProblems(*APart, knows, AFields.Columns).isEmpty())
            return std::nullopt;
        return APart->Template.Render(valueOf);
    };
    const auto fillAttachments = [&] {
        const QStringList composed = FMail.Attachments();
        QStringList paths;
        for (size_t i = 0; i < FTemplates->Attachments.size(); ++i) {
            const std::optional<TMergePart>& part = FTemplates->Attachments[i];
            const QString path = filled(part).value_or(composed[qsizetype(i)]);
            if (part)
                message.PersonalAttachments << path;
            if (!path.isEmpty())
                paths << path;
        }
        // Renumbered in place: an empty filled path would end the attachment lines early (it
        // stays in PersonalAttachments, where a missing file fails the recipient).
        for (qsizetype i = 0; i < composed.size(); ++i)
            message.Mail.SetValue(AttachmentName + IntToStrPadded(0, int(i)), paths.value(i));
    };
    // The link first: the subject and the body may put it in.
    if (const std::optional<QString> link = filled(FTemplates->Link))
        message.Mail.SetValue(ListHeaderNames::UnsubscribeUrl, *link);
    values.Link = CvUnsubscribeLink(message.Mail.Value(ListHeaderNames::UnsubscribeUrl));
    values.Mailto =
        CvUnsubscribeMailto(message.Mail.Value(ListHeaderNames::UnsubscribeMail).trimmed());
    if (const std::optional<QString> subject = filled(FTemplates->Subject))
        message.Mail.SetValue(SubjectName, OneLine(*subject));
    if (const std::optional<QString> body = filled(FTemplates->Body))
        message.Body = Lines(*body);

    if (std::any_of(FTemplates->Attachments.begin(), FTemplates->Attachments.end(),
                    [](const std::optional<TMergePart>& APart) { return APart.has_value(); }))
        fillAttachments();
    return message;
}
