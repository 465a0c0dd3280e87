#include "platform/CvIniFile.h"

#include "platform/CvTextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(QChar AChar)
{
    return AChar == u' ' || AChar == u'\t';
}

QString TrimBlanks(const QString& AText)
{
    qsizetype first = 0, last = AText.size();
    while (first < last && IsBlank(AText[first]))
        ++first;
    while (last > first && IsBlank(AText[last - 1]))
        --last;
    return AText.mid(first, last - first);
}

bool IsQuoted(const QString& AText)
{
    return AText.size() >= 2 && AText.front() == u'"' && AText.back() == u'"';
}

QString ValueAsRead(const QString& ARaw)
{
    const QString value = TrimBlanks(ARaw);
    return IsQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

// The text to write so that ValueAsRead gives AValue back (line breaks aside).
QString ValueToWrite(const QString& AValue)
{
    QString value = AValue;
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    const bool changedByReading =
        !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
    return changedByReading ? u'"' + value + u'"' : value;
}

QString Folded(const QString& AName)
{
    return AName.toCaseFolded();
}

bool HasLineBreak(const QString& AText)
{
    return AText.contains(u'\r') || AText.contains(u'\n');
}

void CheckName(const QString& AName, bool AIsSection)
{
    const bool valid =
        !AName.isEmpty() && TrimBlanks(AName) == AName && !HasLineBreak(AName) &&
        (AIsSection ? !AName.contains(u']') : !AName.contains(u'=') && !AName.startsWith(u'['));
    if (!valid)
        throw ECvIniFileError(
            QStringLiteral("\"%1\" cannot be a %2 name in a settings file.")
                .arg(AName, AIsSection ? QStringLiteral("section") : QStringLiteral("key")));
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

bool WriteAll(int AFd, const QByteArray& ABytes)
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

[[noreturn]] void ThrowWriteError(const QString& AFileName)
{
    throw ECvIniFileError(QStringLiteral("Cannot write settings file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(AFileName), qt_error_string(errno)));
}

} // namespace

TCvIniFile::TCvIniFile(const QString& AFileName) : FFileName(AFileName)
{
    QFile file(AFileName);
    Parse(file.open(QIODevice::ReadOnly) ? CvDecodeText(file.readAll()) : QString());
}

void TCvIniFile::Parse(const QString& AText)
{
    FSections.clear();
    FSectionIndex.clear();
    FSections.emplace_back();
    for (const QString& line : CvSplitLines(AText)) {
        const QString trimmed = TrimBlanks(line);
        if (!trimmed.startsWith(u'[')) {
            AddLine(FSections.back(), line);
            continue;
        }
        const qsizetype close = trimmed.indexOf(u']');
        const QString name = TrimBlanks(trimmed.mid(1, close < 0 ? -1 : close - 1));
        // A repeated section keeps its lines in the file, but only the first one is read.
        const QString folded = Folded(name);
        if (!FSectionIndex.contains(folded))
            FSectionIndex.insert(folded, qsizetype(FSections.size()));
        FSections.emplace_back();
        FSections.back().Header = line;
    }
}

void TCvIniFile::AddLine(TSection& ASection, const QString& ALine)
{
    const qsizetype equals = ALine.indexOf(u'=');
    const QString key = equals < 0 ? QString() : TrimBlanks(ALine.left(equals));
    if (key.isEmpty()) {
        ASection.Tail.push_back(ALine);
        return;
    }
    for (QString& pending : ASection.Tail)
        ASection.Lines.push_back(TLine{std::move(pending), QString(), QString()});
    ASection.Tail.clear();
    const QString folded = Folded(key);
    if (!ASection.Keys.contains(folded)) // the first of equal keys counts
        ASection.Keys.insert(folded, qsizetype(ASection.Lines.size()));
    ASection.Lines.push_back(TLine{ALine, key, ValueAsRead(ALine.mid(equals + 1))});
}

const TCvIniFile::TLine* TCvIniFile::Find(const QString& ASection, const QString& AKey) const
{
    const qsizetype section = FSectionIndex.value(Folded(ASection), -1);
    if (section < 0)
        return nullptr;
    const TSection& s = FSections[size_t(section)];
    const qsizetype line = s.Keys.value(Folded(AKey), -1);
    return line < 0 ? nullptr : &s.Lines[size_t(line)];
}

QString TCvIniFile::ReadString(const QString& ASection, const QString& AKey,
                               const QString& ADefault) const
{
    const TLine* line = Find(ASection, AKey);
    return line ? line->Value : ADefault;
}

int TCvIniFile::ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const
{
    const TLine* line = Find(ASection, AKey);
    int value = 0;
    return line && ParseInteger(line->Value, value) ? value : ADefault;
}

bool TCvIniFile::ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const
{
    const TLine* line = Find(ASection, AKey);
    int value = 0;
    return line && ParseInteger(line->Value, value) ? value != 0 : ADefault;
}

int TCvIniFile::KeyCount(const QString& ASection) const
{
    const qsizetype section = FSectionIndex.value(Folded(ASection), -1);
    return section < 0 ? 0 : int(FSections[size_t(section)].Keys.size());
}

TCvIniFile::TSection& TCvIniFile::SectionFor(const QString& ASection)
{
    CheckName(ASection, true);
    const QString folded = Folded(ASection);
    const qsizetype index = FSectionIndex.value(folded, -1);
    if (index >= 0)
        return FSections[size_t(index)];
    // A blank line sets a new section apart from what comes before it.
    TSection& previous = FSections.back();
    if ((!previous.Header.isEmpty() || !previous.Lines.empty() || !previous.Tail.empty()) &&
        (previous.Tail.empty() || !TrimBlanks(previous.Tail.back()).isEmpty()))
        previous.Tail.push_back(QString());
    FSectionIndex.insert(folded, qsizetype(FSections.size()));
    FSections.emplace_back();
    FSections.back().Header = u'[' + ASection + u']';
    return FSections.back();
}

void TCvIniFile::WriteString(const QString& ASection, const QString& AKey, const QString& AValue)
{
    CheckName(AKey, false);
    TSection& section = SectionFor(ASection);
    QString value = AValue;
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString folded = Folded(AKey);
    const qsizetype index = section.Keys.value(folded, -1);
    if (index < 0) {
        section.Keys.insert(folded, qsizetype(section.Lines.size()));
        section.Lines.push_back(TLine{QString(), AKey, QString()});
    }
    TLine& line = section.Lines[size_t(section.Keys.value(folded))];
    line.Text = line.Key + u'=' + ValueToWrite(value);
    line.Value = value;
}

void TCvIniFile::WriteInteger(const QString& ASection, const QString& AKey, int AValue)
{
    WriteString(ASection, AKey, QString::number(AValue));
}

void TCvIniFile::WriteBool(const QString& ASection, const QString& AKey, bool AValue)
{
    WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray TCvIniFile::Contents() const
{
    QString text;
    auto add = [&text](const QString& ALine) {
        text += ALine;
        text += u'\n';
    };
    for (const TSection& section : FSections) {
        if (!section.Header.isEmpty())
            add(section.Header);
        for (const TLine& line : section.Lines)
            add(line.Text);
        for (const QString& line : section.Tail)
            add(line);
    }
    return CvEncodeText(text);
}

void TCvIniFile::UpdateFile()
{
    const QByteArray contents = Contents();
    const QFileInfo info(FFileName);
    QByteArray tempPath = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                            info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        ThrowWriteError(FFileName);
    TTempFile temp(fd, tempPath);
    // 0600 whatever the umask: the file may hold a protected password.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !WriteAll(fd, contents) || ::fsync(fd) != 0 ||
        !temp.Close() || ::rename(tempPath.constData(), QFile::encodeName(FFileName)) != 0)
        ThrowWriteError(FFileName);
    temp.Keep();
}

QString TCvIniFile::FileName() const
{
    return FFileName;
}
