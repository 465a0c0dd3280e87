#include "mailing/delivery/DeliveryOutcome.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TOutcomeKind, const char*>, 6> Names = {{
    {TOutcomeKind::Delivered, "delivered"},
    {TOutcomeKind::Failed, "failed"},
    {TOutcomeKind::Skipped, "skipped"},
    {TOutcomeKind::Unknown, "unknown"},
    {TOutcomeKind::Aborted, "aborted"},
    {TOutcomeKind::Deferred, "deferred"},
}};

QString WithReason(const QString& AText, const QString& AReason)
{
    return AReason.isEmpty() ? AText : AText + u' ' + AReason;
}

} // namespace

QString CvOutcomeName(TOutcomeKind AKind)
{
    for (const auto& [kind, name] : Names)
        if (kind == AKind)
            return QString::fromLatin1(name);
    return QStringLiteral("unknown");
}

TOutcomeKind CvOutcomeKindNamed(const QString& AName)
{
    for (const auto& [kind, name] : Names)
        if (AName == QLatin1String(name))
            return kind;
    return TOutcomeKind::Unknown;
}

QString CvOutcomeLogText(const TDeliveryOutcome& AOutcome)
{
    switch (AOutcome.Kind) {
    case TOutcomeKind::Delivered:
        return QStringLiteral(" ok.");
    case TOutcomeKind::Failed:
        return WithReason(QStringLiteral(" failed."), AOutcome.Reason);
    case TOutcomeKind::Skipped:
        return WithReason(QStringLiteral(" skipped."), AOutcome.Reason);
    case TOutcomeKind::Unknown:
        return WithReason(QStringLiteral(" may have been delivered."), AOutcome.Reason);
    case TOutcomeKind::Aborted:
        return WithReason(QStringLiteral(" aborted."), AOutcome.Reason);
    case TOutcomeKind::Deferred:
        return WithReason(QStringLiteral(" deferred."), AOutcome.Reason);
    }
    return QString();
}
