#include "mailing/job/MailJob.h"

#include "mailing/text/TextHelpers.h"

namespace {

const QString AttachmentName = QStringLiteral("attachment");

// The name of a line is the text before its first "="; a line without "=" has no value.
bool HasName(const QString& ALine, const QString& AName)
{
    return ALine.size() > AName.size() && ALine.at(AName.size()) == QLatin1Char('=') &&
           QStringView(ALine).left(AName.size()).compare(AName, Qt::CaseInsensitive) == 0 &&
           !AName.contains(QLatin1Char('='));
}

} // namespace

qsizetype TMailJob::IndexOf(const QString& AName) const
{
    for (qsizetype I = 0; I < FLines.size(); ++I) {
        if (HasName(FLines[I], AName))
            return I;
    }
    return -1;
}

QString TMailJob::Value(const QString& AName) const
{
    const qsizetype Index = IndexOf(AName);
    return Index < 0 ? QString() : FLines[Index].mid(AName.size() + 1);
}

void TMailJob::SetValue(const QString& AName, const QString& AValue)
{
    const qsizetype Index = IndexOf(AName);
    if (AValue.isEmpty()) {
        if (Index >= 0)
            FLines.removeAt(Index);
        return;
    }
    const QString Line = AName + QLatin1Char('=') + AValue;
    if (Index >= 0)
        FLines[Index] = Line;
    else
        FLines << Line;
}

QStringList TMailJob::Attachments() const
{
    QStringList Result;
    for (int I = 0;; ++I) {
        const QString Path = Value(AttachmentName + IntToStrPadded(0, I));
        if (Path.isEmpty())
            return Result;
        Result << Path;
    }
}
