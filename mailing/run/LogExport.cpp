#include "mailing/run/LogExport.h"

#include "mailing/run/RunJournal.h"
#include "mailing/run/RunRecord.h"
#include "mailing/text/CsvRecord.h"
#include "platform/CvTextFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// The same file under another name (a link) counts too.
bool SameFile(const QString& AOne, const QString& AOther)
{
    struct stat one {
    }, other{};
    return ::stat(QFile::encodeName(AOne).constData(), &one) == 0 &&
           ::stat(QFile::encodeName(AOther).constData(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

QByteArray SafeCopy(const QString& AJournal)
{
    QString copy;
    for (qsizetype at = 0; at < AJournal.size();) {
        const TCsvRecordRead read = CvParseCsvRecord(AJournal, at);
        QStringList fields;
        for (const QString& field : read.Fields)
            fields << CvSpreadsheetSafeField(field);
        copy += CvCsvRecord(fields);
        at = read.End;
    }
    return copy.toUtf8();
}

} // namespace

QString CvSpreadsheetSafeField(const QString& AField)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !AField.isEmpty() && formulaStarts.contains(AField.front()) ? u'\'' + AField : AField;
}

void CvSaveLogCopy(const QString& ARunFolder, const QString& ATarget)
{
    const QString journal = QDir(ARunFolder).filePath(TRunJournal::FileName);
    if (SameFile(journal, ATarget))
        throw ECvFileError(
            QStringLiteral("The log cannot be saved over the run's own journal \"%1\".")
                .arg(QDir::toNativeSeparators(ATarget)));
    QByteArray bytes;
    try {
        bytes = SafeCopy(QString::fromUtf8(CvReadRunFile(ARunFolder, TRunJournal::FileName)));
    } catch (const ECvFileError& AError) {
        throw ECvFileError(QStringLiteral("The log cannot be saved: %1.").arg(AError.Message()));
    }
    QSaveFile file(ATarget);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ECvFileError(QStringLiteral("Cannot write file \"%1\". %2")
                               .arg(QDir::toNativeSeparators(ATarget), file.errorString()));
}
