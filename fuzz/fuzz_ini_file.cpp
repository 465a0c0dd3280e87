// INI file: any file reads without fault. Values written into it (the file's own lines, with
// their blanks and quotes, under the file's own names and under new ones) read back identically
// after the file is written and read again, and every value the writes did not touch reads as
// before: nothing typed may be lost.
#include "FuzzSupport.h"

#include "platform/CvIniFile.h"
#include "platform/CvTextFile.h"

#include <QFile>

#include <map>

namespace {

struct TName {
    QString Section;
    QString Key;
    bool operator<(const TName& AOther) const
    {
        const int s = Section.toCaseFolded().compare(AOther.Section.toCaseFolded());
        return s != 0 ? s < 0 : Key.toCaseFolded() < AOther.Key.toCaseFolded();
    }
};

const QString Missing = QStringLiteral("\x01missing");

// Section and key names as the file shows them (a rough reading is enough: the class decides
// what they mean, this only picks names to ask for).
std::vector<TName> NamesIn(const QStringList& ALines)
{
    std::vector<TName> names;
    QString section;
    for (const QString& line : ALines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            section = trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !section.isEmpty())
            names.push_back({section, line.left(equals).trimmed()});
    }
    return names;
}

void Write(TCvIniFile& AFile, std::map<TName, QString>& VWritten, const TName& AName,
           const QString& AValue)
{
    try {
        AFile.WriteString(AName.Section, AName.Key, AValue);
    } catch (const ECvIniFileError&) {
        return; // a name the format cannot hold; the program's own names never are
    }
    QString stored = AValue;
    VWritten[AName] = stored.replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString fileName = FuzzScratchDir() + QStringLiteral("/settings.ini");
    const QByteArray input = FuzzBytes(AData, ASize);
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(input) != input.size())
            FuzzFail("cannot write the input file");
    }
    const QStringList lines = CvSplitLines(CvDecodeText(input));
    const std::vector<TName> names = NamesIn(lines);

    TCvIniFile before(fileName);
    std::map<TName, QString> readBefore;
    for (const TName& name : names) {
        readBefore[name] = before.ReadString(name.Section, name.Key, Missing);
        before.ReadInteger(name.Section, name.Key, 7);
        before.ReadBool(name.Section, name.Key, true);
    }

    // Every other name of the file gets one of the file's lines as its new value; each line
    // also goes into a section of the program's own, as a list of body lines would.
    TCvIniFile file(fileName);
    std::map<TName, QString> written;
    for (size_t i = 0; i < names.size(); i += 2)
        Write(file, written, names[i], lines.value(qsizetype(i * 7 % size_t(lines.size()))));
    for (qsizetype i = 0; i < lines.size() && i < 64; ++i)
        Write(file, written, {QStringLiteral("eMail"), QStringLiteral("body%1").arg(i)}, lines[i]);
    const TName count{QStringLiteral("eMail"), QStringLiteral("bodyCount")};
    file.WriteInteger(count.Section, count.Key, int(lines.size()));
    written[count] = QString::number(lines.size());
    const TName flag{QStringLiteral("settings"), QStringLiteral("use_smtp")};
    file.WriteBool(flag.Section, flag.Key, true);
    written[flag] = QStringLiteral("1");
    file.UpdateFile();

    TCvIniFile after(fileName);
    for (const auto& [name, value] : written)
        FuzzCheck(after.ReadString(name.Section, name.Key, Missing) == value,
                  "a written value reads back changed",
                  name.Section + u'/' + name.Key + u'=' + value + u'\n' +
                      after.ReadString(name.Section, name.Key, Missing));
    for (const auto& [name, value] : readBefore)
        if (written.find(name) == written.end())
            FuzzCheck(after.ReadString(name.Section, name.Key, Missing) == value,
                      "a value no write touched reads differently",
                      name.Section + u'/' + name.Key + u'=' + value + u'\n' +
                          after.ReadString(name.Section, name.Key, Missing));
    FuzzCheck(after.ReadInteger(QStringLiteral("eMail"), QStringLiteral("bodyCount"), -1) ==
                  int(lines.size()),
              "an integer reads back changed");
    FuzzCheck(after.ReadBool(QStringLiteral("settings"), QStringLiteral("use_smtp"), false),
              "a Boolean reads back changed");
    QFile::remove(fileName);
    return 0;
}
