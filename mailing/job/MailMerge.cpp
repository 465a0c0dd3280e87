#include "mailing/job/MailMerge.h"

// Built by the mail-merge work; until then every message is used as composed.
struct TMailMerge::TTemplates {};

TMailMerge::TMailMerge(const TMailJob& AMail, const QStringList& ABody)
    : FMail(AMail), FBody(ABody), FTemplates(std::make_unique<TTemplates>())
{
}

TMailMerge::~TMailMerge() = default;

TMailMerge::TMailMerge(const TMailMerge& AOther)
    : FMail(AOther.FMail), FBody(AOther.FBody), FTemplates(std::make_unique<TTemplates>())
{
}

TMailMerge& TMailMerge::operator=(const TMailMerge& AOther)
{
    FMail = AOther.FMail;
    FBody = AOther.FBody;
    FTemplates = std::make_unique<TTemplates>();
    return *this;
}

bool TMailMerge::Personal() const
{
    return false;
}

QString TMailMerge::Problem(const QStringList& AColumns) const
{
    (void)AColumns;
    return QString();
}

QStringList TMailMerge::UsedFields() const
{
    return {};
}

QStringList TMailMerge::EmptyFields(const QString& AEntry, const TRecipientFields& AFields) const
{
    (void)AEntry;
    (void)AFields;
    return {};
}

TMergedMessage TMailMerge::For(const QString& AEntry, const TRecipientFields& AFields) const
{
    (void)AFields;
    TMergedMessage message{FMail, FBody, {}};
    message.Mail.SetValue(QStringLiteral("to"), AEntry);
    return message;
}
