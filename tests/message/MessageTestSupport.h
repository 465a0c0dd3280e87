#pragma once
// Helpers shared by the message tests: the mailer's way of filling a message, fixed encoded-word
// settings, files in a temporary folder, and line views of written messages.

#include "message/CvAttachmentFile.h"
#include "message/CvMessage.h"
#include "tests/support/CvQtPrinters.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

inline QString U(const char16_t* AText)
{
    return QString::fromUtf16(AText);
}

// Encoded-words with "B" and UTF-8, whatever the language of the machine running the tests.
inline void UseUtf8Headers(TCvMessage& AMsg)
{
    AMsg.SetOnInitializeISO([](QChar& VEncoding, QString& VCharSet) {
        VEncoding = u'B';
        VCharSet = QStringLiteral("UTF-8");
    });
}

// What the mailer sets: recipient text, sender address, subject, body and attachment files.
inline void FillLikeTheMailer(TCvMessage& AMsg, const QString& ATo, const QString& AFrom,
                              const QString& ASubject, const QStringList& ABody,
                              const QStringList& AAttachments = {})
{
    AMsg.Clear();
    AMsg.Recipients().SetEMailAddresses(ATo);
    AMsg.From().SetAddress(AFrom);
    AMsg.SetSubject(ASubject);
    AMsg.SetBody(ABody);
    for (const QString& path : AAttachments)
        AMsg.MessageParts().AddPart<TCvAttachmentFile>(path);
}

inline QString WriteFile(const QTemporaryDir& ADir, const QString& AName, const QByteArray& AData)
{
    const QString path = ADir.filePath(AName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(AData) != AData.size())
        return {};
    return path;
}

// Names of the header lines (continuation lines left out).
inline QStringList HeaderNames(const TCvHeaderList& AList)
{
    QStringList names;
    for (int i = 0; i < AList.Count(); ++i)
        if (!AList[i].startsWith(u' ') && !AList[i].startsWith(u'\t'))
            names += AList.Names(i);
    return names;
}

// The lines of written text; the text must end with CR LF, which ends the last line.
inline QList<QByteArray> WireLines(const QByteArray& AText)
{
    QList<QByteArray> lines = AText.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1); // the CR of CR LF
    return lines;
}

// True when every CR is followed by LF and every LF follows a CR, and the text ends in CR LF.
inline bool OnlyCrLfLineEnds(const QByteArray& AText)
{
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r' && (i + 1 >= AText.size() || AText[i + 1] != '\n'))
            return false;
        if (AText[i] == '\n' && (i == 0 || AText[i - 1] != '\r'))
            return false;
    }
    return AText.isEmpty() || AText.endsWith("\r\n");
}

} // namespace testsupport
