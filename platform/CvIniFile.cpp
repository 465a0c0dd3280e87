#include "platform/CvIniFile.h"

#include "platform/CvRegularFile.h"
#include "platform/CvTextFile.h"
#include "platform/CvUtf8Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <typename TChar> bool IsBlank(TChar AChar)
{
    return AChar == u' ' || AChar == u'\t';
}

// Works on text (QStringView) and on UTF-8 bytes (QByteArrayView) alike: every character the
// format looks at is ASCII, and no byte of a longer UTF-8 sequence is.
template <typename TView> TView TrimBlanks(TView AText)
{
    qsizetype first = 0, last = AText.size();
    while (first < last && IsBlank(AText[first]))
        ++first;
    while (last > first && IsBlank(AText[last - 1]))
        --last;
    return AText.sliced(first, last - first);
}

template <typename TView> bool IsQuoted(TView AText)
{
    return AText.size() >= 2 && AText.front() == u'"' && AText.back() == u'"';
}

template <typename TView> TView ValueAsRead(TView ARaw)
{
    const TView value = TrimBlanks(ARaw);
    return IsQuoted(value) ? value.sliced(1, value.size() - 2) : value;
}

// The text to write so that ValueAsRead gives AValue (without line breaks) back.
QString ValueToWrite(const QString& AValue)
{
    const bool changedByReading =
        !AValue.isEmpty() &&
        (IsBlank(AValue.front()) || IsBlank(AValue.back()) || IsQuoted(QStringView(AValue)));
    return changedByReading ? u'"' + AValue + u'"' : AValue;
}

QString Folded(const QString& AName)
{
    return AName.toCaseFolded();
}

// Seeded, so a file made to collide cannot slow the reading down.
size_t KeyHash(QStringView AFoldedName)
{
    return qHash(AFoldedName, QHashSeed::globalSeed());
}

bool IsAscii(QByteArrayView AText)
{
    return std::all_of(AText.begin(), AText.end(), [](char c) { return uchar(c) < 0x80; });
}

char16_t FoldedAscii(char AChar)
{
    return AChar >= 'A' && AChar <= 'Z' ? char16_t(AChar - 'A' + 'a') : char16_t(AChar);
}

// A name of the file (UTF-8) folded, in VBuffer. Names are nearly always ASCII, where folding is
// lowering A to Z: that path reuses the buffer instead of making new strings for each line.
QStringView FoldedName(QByteArrayView AName, QString& VBuffer)
{
    if (!IsAscii(AName)) {
        VBuffer = Folded(CvUtf8Text(AName));
        return VBuffer;
    }
    VBuffer.resize(AName.size());
    std::transform(AName.begin(), AName.end(), VBuffer.begin(), FoldedAscii);
    return VBuffer;
}

bool HasLineBreak(const QString& AText)
{
    return AText.contains(u'\r') || AText.contains(u'\n');
}

void CheckName(const QString& AName, bool AIsSection)
{
    const bool valid =
        !AName.isEmpty() && TrimBlanks(QStringView(AName)) == AName && !HasLineBreak(AName) &&
        (AIsSection ? !AName.contains(u']') : !AName.contains(u'=') && !AName.startsWith(u'['));
    if (!valid)
        throw ECvIniFileError(
            QStringLiteral("\"%1\" cannot be a %2 name in a settings file.")
                .arg(AName, AIsSection ? QStringLiteral("section") : QStringLiteral("key")));
}

// Calls ALine(begin, length) for each line of AText, split at CR LF, lone LF and lone CR; a
// break at the very end adds no empty line (as CvSplitLines).
template <typename F> void ForEachLine(QByteArrayView AText, F&& ALine)
{
    const qsizetype n = AText.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = AText[i];
        if (c != '\r' && c != '\n')
            continue;
        ALine(start, i - start);
        if (c == '\r' && i + 1 < n && AText[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        ALine(start, n - start);
}

bool ParseDigits(const QString& ADigits, int ABase, quint64 ALimit, quint64& VValue)
{
    if (ADigits.isEmpty())
        return false;
    quint64 value = 0;
    for (QChar c : ADigits) {
        const char16_t u = c.unicode();
        const int v = (u >= u'0' && u <= u'9')                  ? u - u'0'
                      : (ABase == 16 && u >= u'a' && u <= u'f') ? u - u'a' + 10
                      : (ABase == 16 && u >= u'A' && u <= u'F') ? u - u'A' + 10
                                                                : -1;
        if (v < 0)
            return false;
        value = value * quint64(ABase) + quint64(v);
        if (value > ALimit)
            return false;
    }
    VValue = value;
    return true;
}

// Decimal with an optional sign, or "0x"/"0X" and up to 32 bits of hexadecimal (which wrap to
// negative numbers as a 32-bit value would).
bool ParseInteger(const QString& AText, int& VValue)
{
    quint64 value = 0;
    if (AText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        if (!ParseDigits(AText.mid(2), 16, 0xFFFFFFFFull, value))
            return false;
        VValue = int(quint32(value));
        return true;
    }
    const bool negative = AText.startsWith(u'-');
    const QString digits = (negative || AText.startsWith(u'+')) ? AText.mid(1) : AText;
    if (!ParseDigits(digits, 10, negative ? 0x80000000ull : 0x7FFFFFFFull, value))
        return false;
    VValue = negative ? int(-qint64(value)) : int(value);
    return true;
}

// Closes a descriptor and removes the temporary file unless the write went through.
class TTempFile {
public:
    TTempFile(int AFd, QByteArray APath) : FFd(AFd), FPath(std::move(APath)) {}
    ~TTempFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (!FPath.isEmpty())
            ::unlink(FPath.constData());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    int Fd() const { return FFd; }
    bool Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }
    void Keep() { FPath.clear(); }

private:
    int FFd;
    QByteArray FPath;
};

bool WriteAll(int AFd, QByteArrayView ABytes)
{
    const char* p = ABytes.constData();
    qsizetype left = ABytes.size();
    while (left > 0) {
        const ssize_t n = ::write(AFd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Collects the file's lines and hands them to the descriptor in large writes.
class TBufferedWriter {
public:
    explicit TBufferedWriter(int AFd) : FFd(AFd) { FBuffer.reserve(BufferSize); }
    bool Add(QByteArrayView ABytes)
    {
        if (FBuffer.size() + ABytes.size() > BufferSize && !Flush())
            return false;
        if (ABytes.size() >= BufferSize)
            return WriteAll(FFd, ABytes);
        FBuffer.append(ABytes);
        return true;
    }
    bool Flush()
    {
        const bool written = WriteAll(FFd, FBuffer);
        FBuffer.clear();
        return written;
    }

private:
    static constexpr qsizetype BufferSize = 1 << 20;
    int FFd;
    QByteArray FBuffer;
};

[[noreturn]] void ThrowWriteError(const QString& AFileName)
{
    throw ECvIniFileError(QStringLiteral("Cannot write settings file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(AFileName), qt_error_string(errno)));
}

QString NotReadText(const QString& AFileName, const QString& AReason)
{
    return QStringLiteral("The settings file \"%1\" %2, so it was not read.")
        .arg(QDir::toNativeSeparators(AFileName), AReason);
}

// When this process started, near enough: taken while the program's statics are made.
const QDateTime& ProcessStart()
{
    static const QDateTime Start = QDateTime::currentDateTimeUtc();
    return Start;
}
[[maybe_unused]] const QDateTime& ProcessStartTaken = ProcessStart();

// UpdateFile's temporary file for AFileName: "." + AFileName + "." + mkostemp's six characters.
bool IsTemporaryName(const QString& AName, const QString& AFileName)
{
    const qsizetype prefix = AFileName.size() + 2;
    return AName.size() == prefix + 6 && AName.startsWith(u'.') &&
           QStringView(AName).sliced(1, AFileName.size()) == AFileName &&
           AName[prefix - 1] == u'.' &&
           std::all_of(AName.begin() + prefix, AName.end(), [](QChar c) {
               return c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
           });
}

// A save killed before its rename leaves its temporary file behind. Such files of this settings
// file that are the user's own and were last written before this process started belong to no
// save under way (a writer keeps writing its file until the rename), so they go.
void RemoveStaleTemporaryFiles(const QFileInfo& AInfo)
{
    const QDir folder(AInfo.absolutePath());
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsTemporaryName(name, AInfo.fileName()))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() &&
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000 <
                ProcessStart().toMSecsSinceEpoch())
            ::unlink(path.constData());
    }
}

} // namespace

TCvIniFile::TCvIniFile(const QString& AFileName) : FFileName(AFileName)
{
    Read();
    Parse();
}

// A FIFO would block the start, a device such as /dev/zero would never end: CvReadRegularFile.
void TCvIniFile::Read()
{
    TCvRegularFile file = CvReadRegularFile(FFileName, MaxFileSize);
    if (file.Result == TCvRegularFileResult::NotRegular ||
        file.Result == TCvRegularFileResult::TooLarge)
        FReadProblem = NotReadText(FFileName, CvRegularFileProblem(file, MaxFileSize));
    if (file.Result != TCvRegularFileResult::Read)
        return; // a file that cannot be read counts as missing
    FText = CvDecodeTextToUtf8(std::move(file.Bytes));
}

bool TCvIniFile::IsHeader(QByteArrayView ALine)
{
    return TrimBlanks(ALine).startsWith('[');
}

void TCvIniFile::Parse()
{
    FSections.clear();
    FSectionIndex.clear();
    FLines.clear();
    // A first pass counts the lines of each section, so that nothing grows while reading.
    std::vector<qsizetype> sizes{0};
    ForEachLine(FText, [this, &sizes](qsizetype ABegin, qsizetype ALength) {
        if (IsHeader(QByteArrayView(FText).sliced(ABegin, ALength)))
            sizes.push_back(0);
        ++sizes.back();
    });
    // Room for some new keys, so that the first ones a save adds do not move every line.
    const qsizetype lines = std::accumulate(sizes.begin(), sizes.end(), qsizetype(0));
    FLines.reserve(size_t(lines + lines / 16 + 64));
    FSections.reserve(sizes.size());
    const auto addSection = [this, &sizes] {
        FSections.emplace_back();
        const qsizetype size = sizes[FSections.size() - 1];
        FSections.back().Lines.reserve(size_t(size));
        FSections.back().ReadKeys.reserve(size_t(size));
    };
    addSection();
    ForEachLine(FText, [this, &addSection](qsizetype ABegin, qsizetype ALength) {
        FLines.push_back(TLine{ABegin, qint32(ALength)});
        const TLineIndex index = TLineIndex(FLines.size() - 1);
        const QByteArrayView trimmed = TrimBlanks(LineText(FLines.back()));
        if (!trimmed.startsWith('[')) {
            AddLine(qsizetype(FSections.size() - 1), index);
            return;
        }
        const qsizetype close = trimmed.indexOf(']');
        const QString name =
            CvUtf8Text(TrimBlanks(trimmed.sliced(1, (close < 0 ? trimmed.size() : close) - 1)));
        // A repeated section keeps its lines in the file, but only the first one is read.
        const QString folded = Folded(name);
        if (!FSectionIndex.contains(folded))
            FSectionIndex.insert(folded, qsizetype(FSections.size()));
        addSection();
        FSections.back().Header = index;
    });
    for (TSection& section : FSections)
        IndexReadKeys(section);
}

TCvIniFile::TLineIndex TCvIniFile::AddLineText(QByteArrayView AText)
{
    if (FLines.size() >= size_t(INT_MAX))
        throw ECvIniFileError(QStringLiteral("Too many lines for a settings file."));
    FLines.emplace_back();
    SetLineText(FLines.back(), AText);
    return TLineIndex(FLines.size() - 1);
}

// The old text stays behind in FText unused: lines are rewritten once per save at most.
void TCvIniFile::SetLineText(TLine& VLine, QByteArrayView AText)
{
    if (AText.size() > INT_MAX)
        throw ECvIniFileError(QStringLiteral("A value is too long for a settings file."));
    VLine.Begin = FText.size();
    VLine.Length = qint32(AText.size());
    FText.append(AText);
}

QByteArrayView TCvIniFile::LineText(const TLine& ALine) const
{
    return QByteArrayView(FText).sliced(ALine.Begin, ALine.Length);
}

QByteArrayView TCvIniFile::KeyText(const TLine& ALine) const
{
    return LineText(ALine).sliced(ALine.KeyBegin, ALine.KeyLength);
}

// Sets the key and value ranges of an entry line; false for a line that is not an entry.
bool TCvIniFile::SetEntryRanges(TLine& VLine) const
{
    const QByteArrayView text = LineText(VLine);
    const qsizetype equals = text.indexOf('=');
    const QByteArrayView key = equals < 0 ? QByteArrayView() : TrimBlanks(text.first(equals));
    if (key.isEmpty())
        return false;
    const QByteArrayView value = ValueAsRead(text.sliced(equals + 1));
    VLine.KeyBegin = qint32(key.data() - text.data());
    VLine.KeyLength = qint32(key.size());
    VLine.ValueBegin = qint32(value.data() - text.data());
    VLine.ValueLength = qint32(value.size());
    return true;
}

void TCvIniFile::AddLine(qsizetype ASection, TLineIndex ALine)
{
    TSection& section = FSections[size_t(ASection)];
    TLine& line = FLines[size_t(ALine)];
    if (!SetEntryRanges(line)) {
        section.Tail.push_back(ALine);
        return;
    }
    section.Lines.insert(section.Lines.end(), section.Tail.begin(), section.Tail.end());
    section.Tail.clear();
    // Taken for the entry its key reads from until IndexReadKeys finds an earlier one.
    line.Order = qint32(section.Lines.size());
    section.ReadKeys.push_back({KeyHash(FoldedName(KeyText(line), FNameBuffer)), ALine});
    section.Lines.push_back(ALine);
}

// Sorts the keys read by hash, and keeps the first line of each: a later line with a key
// already seen is in the file but never read.
void TCvIniFile::IndexReadKeys(TSection& VSection)
{
    std::vector<TKey>& keys = VSection.ReadKeys;
    std::sort(keys.begin(), keys.end(), [](const TKey& A, const TKey& B) {
        return A.Hash != B.Hash ? A.Hash < B.Hash : A.Line < B.Line;
    });
    size_t kept = 0;
    size_t sameHash = 0; // first kept key with the current hash
    for (const TKey& key : keys) {
        if (kept == 0 || keys[kept - 1].Hash != key.Hash)
            sameHash = kept;
        // Nearly every hash is a key's own; only then are names compared.
        bool seen = false;
        if (kept > sameHash) {
            const QStringView folded = FoldedName(KeyText(FLines[size_t(key.Line)]), FNameBuffer);
            seen = std::any_of(keys.begin() + qsizetype(sameHash), keys.begin() + qsizetype(kept),
                               [&](const TKey& AKept) { return SameKey(AKept.Line, folded); });
        }
        if (seen)
            FLines[size_t(key.Line)].Order = -1;
        else
            keys[kept++] = key;
    }
    keys.resize(kept);
    VSection.KeyCount = int(kept);
}

bool TCvIniFile::SameKey(TLineIndex ALine, QStringView AFoldedKey) const
{
    const QByteArrayView key = KeyText(FLines[size_t(ALine)]);
    if (!IsAscii(key))
        return Folded(CvUtf8Text(key)) == AFoldedKey;
    return key.size() == AFoldedKey.size() &&
           std::equal(key.begin(), key.end(), AFoldedKey.begin(),
                      [](char AByte, QChar AFolded) { return FoldedAscii(AByte) == AFolded; });
}

TCvIniFile::TLineIndex TCvIniFile::FindKey(qsizetype ASection, QStringView AFoldedKey,
                                           size_t* VHash) const
{
    const TSection& section = FSections[size_t(ASection)];
    // Lists are read and written key after key in the order of the file: the entry after the
    // one found last is tried first, which spares a look into the index far away in memory.
    if (FLastFound.Section == ASection && size_t(FLastFound.Order) + 1 < section.Lines.size()) {
        const TLineIndex next = section.Lines[size_t(FLastFound.Order) + 1];
        if (FLines[size_t(next)].Order == FLastFound.Order + 1 && SameKey(next, AFoldedKey)) {
            ++FLastFound.Order;
            return next;
        }
    }
    const size_t hash = KeyHash(AFoldedKey);
    if (VHash)
        *VHash = hash;
    TLineIndex line = -1;
    const auto [first, last] =
        std::equal_range(section.ReadKeys.begin(), section.ReadKeys.end(), TKey{hash, 0},
                         [](const TKey& A, const TKey& B) { return A.Hash < B.Hash; });
    for (auto it = first; line < 0 && it != last; ++it)
        if (SameKey(it->Line, AFoldedKey))
            line = it->Line;
    for (auto it = section.WrittenKeys.constFind(hash);
         line < 0 && it != section.WrittenKeys.cend() && it.key() == hash; ++it)
        if (SameKey(*it, AFoldedKey))
            line = *it;
    if (line >= 0)
        FLastFound = {ASection, FLines[size_t(line)].Order};
    return line;
}

void TCvIniFile::AddWrittenKey(TSection& VSection, size_t AHash, TLineIndex ALine)
{
    // Its place in the section's lines, which is where the caller puts it next.
    FLines[size_t(ALine)].Order = qint32(VSection.Lines.size());
    VSection.WrittenKeys.insert(AHash, ALine);
    ++VSection.KeyCount;
}

qsizetype TCvIniFile::FindSection(const QString& ASection) const
{
    // The same few names are asked for over and over; a name once found keeps its section.
    if (ASection == FLastSection.Name)
        return FLastSection.Index;
    const qsizetype index = FSectionIndex.value(Folded(ASection), -1);
    if (index >= 0)
        FLastSection = {ASection, index};
    return index;
}

const TCvIniFile::TLine* TCvIniFile::Find(const QString& ASection, const QString& AKey) const
{
    const qsizetype section = FindSection(ASection);
    if (section < 0)
        return nullptr;
    const TLineIndex line = FindKey(section, Folded(AKey));
    return line < 0 ? nullptr : &FLines[size_t(line)];
}

QString TCvIniFile::ValueOf(const TLine& ALine) const
{
    return CvUtf8Text(LineText(ALine).sliced(ALine.ValueBegin, ALine.ValueLength));
}

QString TCvIniFile::ReadString(const QString& ASection, const QString& AKey,
                               const QString& ADefault) const
{
    const TLine* line = Find(ASection, AKey);
    return line ? ValueOf(*line) : ADefault;
}

int TCvIniFile::ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const
{
    const TLine* line = Find(ASection, AKey);
    int value = 0;
    return line && ParseInteger(ValueOf(*line), value) ? value : ADefault;
}

bool TCvIniFile::ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const
{
    const TLine* line = Find(ASection, AKey);
    int value = 0;
    return line && ParseInteger(ValueOf(*line), value) ? value != 0 : ADefault;
}

bool TCvIniFile::HasKey(const QString& ASection, const QString& AKey) const
{
    return Find(ASection, AKey) != nullptr;
}

int TCvIniFile::KeyCount(const QString& ASection) const
{
    const qsizetype section = FindSection(ASection);
    return section < 0 ? 0 : FSections[size_t(section)].KeyCount;
}

qsizetype TCvIniFile::SectionFor(const QString& ASection)
{
    CheckName(ASection, true);
    const qsizetype index = FindSection(ASection);
    if (index >= 0)
        return index;
    const QString folded = Folded(ASection);
    // A blank line sets a new section apart from what comes before it.
    TSection& previous = FSections.back();
    if ((previous.Header >= 0 || !previous.Lines.empty() || !previous.Tail.empty()) &&
        (previous.Tail.empty() ||
         !TrimBlanks(LineText(FLines[size_t(previous.Tail.back())])).isEmpty()))
        previous.Tail.push_back(AddLineText(QByteArrayView()));
    const TLineIndex headerLine = AddLineText((u'[' + ASection + u']').toUtf8());
    FSectionIndex.insert(folded, qsizetype(FSections.size()));
    FSections.emplace_back();
    FSections.back().Header = headerLine;
    return qsizetype(FSections.size() - 1);
}

void TCvIniFile::WriteString(const QString& ASection, const QString& AKey, const QString& AValue)
{
    CheckName(AKey, false);
    const qsizetype sectionIndex = SectionFor(ASection);
    TSection& section = FSections[size_t(sectionIndex)];
    QString value = AValue;
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    size_t hash = 0;
    const TLineIndex index = FindKey(sectionIndex, Folded(AKey), &hash);
    if (index < 0) {
        const TLineIndex line = AddLineText((AKey + u'=' + ValueToWrite(value)).toUtf8());
        SetEntryRanges(FLines[size_t(line)]);
        AddWrittenKey(section, hash, line);
        section.Lines.push_back(line);
        return;
    }
    // An existing entry keeps its key as the file spells it, and its place.
    TLine& line = FLines[size_t(index)];
    const QString written = ValueToWrite(value);
    if (IsWrittenAs(line, written))
        return; // the same line again: nothing new to hold
    SetLineText(line, KeyText(line).toByteArray() + '=' + written.toUtf8());
    SetEntryRanges(line);
}

// Whether the line is already "key=AValueText" (as a write would make it), without making the
// text of the new line: a save rewrites every list entry, and most have not changed.
bool TCvIniFile::IsWrittenAs(const TLine& ALine, const QString& AValueText) const
{
    const QByteArrayView text = LineText(ALine);
    if (ALine.KeyBegin != 0 || text.size() <= ALine.KeyLength || text[ALine.KeyLength] != '=')
        return false;
    const QByteArrayView value = text.sliced(ALine.KeyLength + 1);
    if (!IsAscii(value))
        return CvUtf8Text(value) == AValueText;
    return value.size() == AValueText.size() &&
           std::equal(value.begin(), value.end(), AValueText.begin(),
                      [](char AByte, QChar AChar) { return AChar == QLatin1Char(AByte); });
}

void TCvIniFile::WriteInteger(const QString& ASection, const QString& AKey, int AValue)
{
    WriteString(ASection, AKey, QString::number(AValue));
}

void TCvIniFile::WriteBool(const QString& ASection, const QString& AKey, bool AValue)
{
    WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

// Line by line through a buffer: the file is never held a second time in memory.
bool TCvIniFile::WriteContents(int AFd) const
{
    TBufferedWriter writer(AFd);
    bool first = true;
    const auto add = [&](TLineIndex AIndex) {
        const QByteArrayView text = LineText(FLines[size_t(AIndex)]);
        // A reader takes a leading U+FEFF for a byte-order mark and drops it; behind a mark of
        // its own it is kept (as CvEncodeText does).
        if (first && text.startsWith("\xEF\xBB\xBF") && !writer.Add("\xEF\xBB\xBF"))
            return false;
        first = false;
        return writer.Add(text) && writer.Add("\n");
    };
    for (const TSection& section : FSections) {
        if (section.Header >= 0 && !add(section.Header))
            return false;
        for (const TLineIndex line : section.Lines)
            if (!add(line))
                return false;
        for (const TLineIndex line : section.Tail)
            if (!add(line))
                return false;
    }
    return writer.Flush();
}

void TCvIniFile::UpdateFile()
{
    const QFileInfo info(FFileName);
    QByteArray tempPath = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                            info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        ThrowWriteError(FFileName);
    TTempFile temp(fd, tempPath);
    // 0600 whatever the umask: the file may hold a protected password.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !WriteContents(fd) || ::fsync(fd) != 0 ||
        !temp.Close() || ::rename(tempPath.constData(), QFile::encodeName(FFileName)) != 0)
        ThrowWriteError(FFileName);
    temp.Keep();
    RemoveStaleTemporaryFiles(info);
}

QString TCvIniFile::FileName() const
{
    return FFileName;
}
