#pragma once
// What a mail program writes on its standard error, kept for the reason of a failure.
//
// The program may write any amount and any bytes (untrusted): only the first Limit bytes are
// kept, the rest is counted as dropped, so memory stays bounded however much it writes. Text()
// reads them as UTF-8 (invalid sequences become U+FFFD), turns control characters into spaces
// and collapses runs of white space, so the words fit on one log line; "…" marks a cut.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class TCvMailProgramErrorOutput {
public:
    static constexpr qsizetype Limit = 4096;

    void Add(QByteArrayView ABytes);
    bool Full() const { return FBytes.size() >= Limit; }
    QString Text() const;

private:
    QByteArray FBytes;
    bool FCut = false;
};
