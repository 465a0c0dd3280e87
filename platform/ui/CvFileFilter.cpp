#include "platform/ui/CvFileFilter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString QtPatterns(const QString& APatterns)
{
    QStringList Result;
    for (const QString& Pattern : APatterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString Trimmed = Pattern.trimmed();
        Result << (Trimmed == QLatin1String("*.*") ? QStringLiteral("*") : Trimmed);
    }
    return Result.join(QLatin1Char(' '));
}

// The description usually repeats its patterns in parentheses; Qt reads the patterns from
// there, so that part is replaced by the converted patterns.
QString WithoutPatternSuffix(const QString& ADescription)
{
    static const QRegularExpression Suffix(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    return QString(ADescription).remove(Suffix).trimmed();
}

} // namespace

QString CvQtFileFilter(const QString& AFilter)
{
    const QStringList Parts = AFilter.split(QLatin1Char('|'));
    QStringList Filters;
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2)
        Filters << WithoutPatternSuffix(Parts[I]) + QStringLiteral(" (") +
                       QtPatterns(Parts[I + 1]) + QLatin1Char(')');
    return Filters.join(QStringLiteral(";;"));
}

QString CvWithFilterExtension(const QString& AFileName, const QString& AFilter)
{
    static const QRegularExpression Extension(QStringLiteral("^\\*\\.([^.*?;]+)$"));
    const QString FirstPattern =
        AFilter.section(QLatin1Char('|'), 1, 1).section(QLatin1Char(';'), 0, 0).trimmed();
    const QRegularExpressionMatch Match = Extension.match(FirstPattern);
    const QString Name = QFileInfo(AFileName).fileName();
    if (!Match.hasMatch() || Name.isEmpty() || Name.contains(QLatin1Char('.')))
        return AFileName;
    return AFileName + QLatin1Char('.') + Match.captured(1);
}
