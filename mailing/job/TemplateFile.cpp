#include "mailing/job/TemplateFile.h"

#include "mailing/job/ListHeaders.h"
#include "mailing/text/TextHelpers.h"
#include "platform/CvTextFile.h"

#include <QHash>

namespace {

const QString AttachmentPrefix = QStringLiteral("att");

// As a text file holds it (CvEncodeText), so Decoded keeps a leading U+FEFF.
QString Encoded(const QString& AText)
{
    return QString::fromLatin1(ByteStringToBase64(CvEncodeText(AText)));
}

// Bytes that are not UTF-8 come from a template written on an older system: windows-1252.
QString Decoded(const QString& AValue)
{
    return CvDecodeText(Base64ToByteString(AValue.toUtf8()));
}

// First value of each name, names folded to ignore letter case.
QHash<QString, QString> ValuesByName(const QStringList& ALines)
{
    QHash<QString, QString> Result;
    for (const QString& Line : ALines) {
        const qsizetype Equals = Line.indexOf(QLatin1Char('='));
        if (Equals < 0)
            continue;
        const QString Name = Line.left(Equals).toCaseFolded();
        if (!Result.contains(Name))
            Result.insert(Name, Line.mid(Equals + 1));
    }
    return Result;
}

} // namespace

QStringList TemplateFileLines(const TEMailTemplate& ATemplate)
{
    QStringList Lines = {QStringLiteral("sender=") + ATemplate.Sender,
                         QStringLiteral("subject=") + ATemplate.Subject,
                         QStringLiteral("body=") + Encoded(ATemplate.Body)};
    // Only lines that are set: a template without them reads as before everywhere.
    for (const QString& name : CvListHeaderNames())
        if (const QString value = ATemplate.ListHeaders.Value(name); !value.isEmpty())
            Lines.insert(2, name + QLatin1Char('=') + value);
    if (ATemplate.Format != TBodyFormat::PlainText)
        Lines << QStringLiteral("format=") + CvBodyFormatName(ATemplate.Format);
    if (!ATemplate.HtmlFolder.isEmpty())
        Lines << QStringLiteral("html_folder=") + Encoded(ATemplate.HtmlFolder);
    for (qsizetype I = 0; I < ATemplate.Attachments.size(); ++I)
        Lines << AttachmentPrefix + IntToStrPadded(0, I) + QLatin1Char('=') +
                     Encoded(ATemplate.Attachments[I]);
    return Lines;
}

TEMailTemplate TemplateFromLines(const QStringList& ALines)
{
    const QHash<QString, QString> Values = ValuesByName(ALines);
    TEMailTemplate Result;
    Result.Sender = Values.value(QStringLiteral("sender"));
    Result.Subject = Values.value(QStringLiteral("subject"));
    for (const QString& name : CvListHeaderNames())
        Result.ListHeaders.SetValue(name, Values.value(name));
    Result.Body = Decoded(Values.value(QStringLiteral("body")));
    Result.Format = CvBodyFormatFromName(Values.value(QStringLiteral("format")));
    Result.HtmlFolder = Decoded(Values.value(QStringLiteral("html_folder")));
    for (int I = 0;; ++I) {
        const QString Value = Values.value(AttachmentPrefix + IntToStrPadded(0, I));
        if (Value.isEmpty())
            break;
        Result.Attachments << Decoded(Value);
    }
    return Result;
}

void SaveTemplateFile(const QString& AFileName, const TEMailTemplate& ATemplate)
{
    CvSaveTextLines(AFileName, TemplateFileLines(ATemplate));
}

TEMailTemplate LoadTemplateFile(const QString& AFileName)
{
    return TemplateFromLines(CvLoadTextLines(AFileName));
}
