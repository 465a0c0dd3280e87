#pragma once
// One message on its way to a delivery: an ordered list of name=value lines ("sender",
// "subject", "to", "attachment0", "attachment1", ...). Names compare ignoring letter case and
// the first matching line wins; an empty value is the same as an absent name. Values are the
// user's own text and are never interpreted here.

#include <QString>
#include <QStringList>

class TMailJob {
public:
    // Empty when the name is absent.
    QString Value(const QString& AName) const;
    // A non-empty value replaces the line's value or appends a line; an empty one removes it.
    void SetValue(const QString& AName, const QString& AValue);
    void Clear() { FLines.clear(); }
    // Paths of "attachment0", "attachment1", ... up to the first empty one.
    QStringList Attachments() const;
    const QStringList& Lines() const { return FLines; }

private:
    qsizetype IndexOf(const QString& AName) const;

    QStringList FLines;
};
