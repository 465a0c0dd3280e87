#include "mailing/session/DoNotSendList.h"

#include "mailing/job/DeliveryAddresses.h"
#include "platform/CvRegularFile.h"
#include "platform/CvSpecialFolders.h"
#include "platform/CvTextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

QString CleanLine(const QString& ALine)
{
    return ALine.trimmed();
}

QString WriteErrorText(const QString& AFileName, const QString& AReason)
{
    return QStringLiteral("Cannot write file \"%1\". %2")
        .arg(QDir::toNativeSeparators(AFileName), AReason);
}

} // namespace

QString CvDefaultDoNotSendFile()
{
    const QString data = CvCommonAppDataFolder();
    return data.isEmpty() ? QString()
                          : QDir(data).filePath(QStringLiteral("corvelle/do-not-send.txt"));
}

bool TDoNotSendList::Holds(const QString& AEntry) const
{
    const std::optional<QStringList> addresses = CvEntryAddresses(AEntry);
    return addresses && std::any_of(addresses->begin(), addresses->end(),
                                    [this](const QString& A) { return FAddresses.contains(A); });
}

void TDoNotSendList::Append(const QString& ALine)
{
    FLines << ALine;
    if (const std::optional<QStringList> addresses = CvEntryAddresses(ALine))
        for (const QString& address : *addresses)
            FAddresses.insert(address);
}

int TDoNotSendList::Add(const QString& AEntry)
{
    const QString entry = CleanLine(AEntry);
    const std::optional<QStringList> addresses = CvEntryAddresses(entry);
    if (!addresses)
        return 0;
    // One bare address keeps the letters as typed; otherwise each address on a line of its own.
    const bool bare =
        addresses->size() == 1 && entry.compare(addresses->first(), Qt::CaseInsensitive) == 0;
    int added = 0;
    for (const QString& address : *addresses) {
        if (FAddresses.contains(address))
            continue;
        Append(bare ? entry : address);
        ++added;
    }
    return added;
}

void TDoNotSendList::RemoveAt(int AIndex)
{
    if (AIndex < 0 || AIndex >= FLines.size())
        return;
    QStringList lines = FLines;
    lines.removeAt(AIndex);
    SetLines(lines);
}

int TDoNotSendList::AddLines(const QStringList& ALines, int* VNoAddress)
{
    int added = 0;
    int noAddress = 0;
    for (const QString& line : ALines) {
        if (CleanLine(line).isEmpty())
            continue;
        if (!CvEntryAddresses(CleanLine(line)))
            ++noAddress;
        else
            added += Add(line);
    }
    if (VNoAddress)
        *VNoAddress = noAddress;
    return added;
}

void TDoNotSendList::SetLines(const QStringList& ALines)
{
    FLines.clear();
    FAddresses.clear();
    for (const QString& line : ALines)
        if (const QString clean = CleanLine(line); !clean.isEmpty())
            Append(clean);
}

QString TDoNotSendList::Load(const QString& AFileName)
{
    TCvRegularFile file = CvReadRegularFile(AFileName, MaxFileSize);
    if (file.Result == TCvRegularFileResult::Missing) {
        SetLines({});
        return {};
    }
    if (file.Result != TCvRegularFileResult::Read)
        return QStringLiteral("The do-not-send list \"%1\" %2, so it was not read.")
            .arg(QDir::toNativeSeparators(AFileName), CvRegularFileProblem(file, MaxFileSize));
    SetLines(CvSplitLines(CvDecodeText(file.Bytes)));
    return {};
}

void TDoNotSendList::Save(const QString& AFileName) const
{
    if (!QDir().mkpath(QFileInfo(AFileName).absolutePath()))
        throw ECvDoNotSendFileError(
            WriteErrorText(AFileName, QStringLiteral("Its folder cannot be made.")));
    QByteArray bytes;
    for (const QString& line : FLines)
        bytes += line.toUtf8() + '\n';
    // No direct-write fallback: whatever is under the name (a FIFO, say) is replaced, never
    // written into.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ECvDoNotSendFileError(WriteErrorText(AFileName, file.errorString()));
}
