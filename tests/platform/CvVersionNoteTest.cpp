/*
 * Checks CvReadVersionNote against the running test program, hand-made ELF files and damaged ones.
 * TElfShape holds the details a test may vary, TElfBuilder turns them into bytes, and the fixture
 * writes these to a file and gives the version found as text, or "none". Most tests therefore
 * change a well-formed file and compare one short string.
 */
#include "platform/CvVersionNote.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// What a hand-made ELF file carries; defaults give a well-formed file with version 1.2.3.4.
struct TElfShape {
    bool Is64 = true;
    bool BigEndian = false;
    QByteArray SectionName = ".note.corvelle.version";
    QByteArray Owner = QByteArray("Corvelle", 9); // with its NUL
    quint32 Type = 1;
    quint16 Version[4] = {1, 2, 3, 4};
    quint32 DescSize = 8;
    bool ExtendedNumbering = false;
};

// Builds a minimal ELF file: header, a foreign note section, our note section (a foreign note
// first, then ours), the section-name table and the section header table.
class TElfBuilder {
public:
    explicit TElfBuilder(const TElfShape& AShape) : F(AShape) {}

    QByteArray Build()
    {
        // The name offsets passed to Section below come from this layout: ".shstrtab" starts at 1,
        // ".note.gnu.build-id" at 11 and SectionName at 30. Changing a name here moves the offsets
        // behind it.
        const QByteArray names = QByteArray("\0.shstrtab\0.note.gnu.build-id\0", 30) +
                                 F.SectionName + QByteArray(1, '\0');
        QByteArray gnuNote = Note(QByteArray("GNU", 4), 3, QByteArray(20, 'g'));
        QByteArray ours = Note(QByteArray("XYZ", 4), 1, QByteArray(8, 'z'));
        QByteArray desc;
        for (quint16 v : F.Version)
            Put(desc, v, 2);
        // Four 2-byte numbers fill the default 8 bytes exactly; a DescSize of 6 cuts off the last
        // one.
        desc.resize(F.DescSize, '\0');
        ours += Note(F.Owner, F.Type, desc);

        const int headerSize = F.Is64 ? 64 : 52;
        // With the default shape the parts start at 64, 100 and 156, and the table at 209. The
        // header stores the table offset, so the parts are sized before the header is made.
        const quint64 gnuAt = headerSize, oursAt = gnuAt + gnuNote.size(),
                      namesAt = oursAt + ours.size(), tableAt = namesAt + names.size();
        QByteArray file = Header(tableAt);
        file += gnuNote + ours + names;
        // Section 0 is normally all zeros. With extended numbering the header holds 0 and 0xFFFF
        // instead, and this entry carries the real section count 4 in its size and the name
        // table's index 1 in its link.
        file += Section(0, 0, 0, F.ExtendedNumbering ? 4 : 0, F.ExtendedNumbering ? 1 : 0);
        file += Section(1, 3, namesAt, quint64(names.size()), 0);
        file += Section(11, 7, gnuAt, quint64(gnuNote.size()), 0);
        file += Section(30, 7, oursAt, quint64(ours.size()), 0);
        return file;
    }

private:
    // Writes the low ASize bytes in the file's byte order, whatever the host's is. For 0x0102 and
    // two bytes, little-endian gives 02 01 and big-endian 01 02.
    void Put(QByteArray& VOut, quint64 AValue, int ASize) const
    {
        for (int i = 0; i < ASize; ++i) {
            const int shift = 8 * (F.BigEndian ? ASize - 1 - i : i);
            VOut += char((AValue >> shift) & 0xFF);
        }
    }
    void Word(QByteArray& VOut, quint64 AValue) const { Put(VOut, AValue, F.Is64 ? 8 : 4); }

    QByteArray Note(const QByteArray& AName, quint32 AType, const QByteArray& ADesc) const
    {
        QByteArray n;
        // Both sizes are stored without padding, though name and descriptor are each filled up to
        // a multiple of 4. A 9-byte owner ends at 12 + 9 = 21, so the descriptor starts at 24.
        Put(n, quint64(AName.size()), 4);
        Put(n, quint64(ADesc.size()), 4);
        Put(n, AType, 4);
        n += AName;
        n.resize((n.size() + 3) / 4 * 4, '\0');
        n += ADesc;
        n.resize((n.size() + 3) / 4 * 4, '\0');
        return n;
    }

    QByteArray Header(quint64 ATableAt) const
    {
        QByteArray h("\x7F"
                     "ELF");
        h += char(F.Is64 ? 2 : 1);
        h += char(F.BigEndian ? 2 : 1);
        h += char(1);
        h.resize(16, '\0');
        Put(h, 2, 2);                                // e_type: executable
        Put(h, F.Is64 ? 62 : 3, 2);                  // e_machine
        Put(h, 1, 4);                                // e_version
        Word(h, 0);                                  // e_entry
        Word(h, 0);                                  // e_phoff
        Word(h, ATableAt);                           // e_shoff
        Put(h, 0, 4);                                // e_flags
        Put(h, F.Is64 ? 64 : 52, 2);                 // e_ehsize
        Put(h, 0, 2);                                // e_phentsize
        Put(h, 0, 2);                                // e_phnum
        Put(h, F.Is64 ? 64 : 40, 2);                 // e_shentsize
        Put(h, F.ExtendedNumbering ? 0 : 4, 2);      // e_shnum
        Put(h, F.ExtendedNumbering ? 0xFFFF : 1, 2); // e_shstrndx
        return h;
    }

    // The field order is the same in both classes and only the word width differs, giving 64 or 40
    // bytes, which must match e_shentsize.
    QByteArray Section(quint32 AName, quint32 AType, quint64 AOffset, quint64 ASize,
                       quint32 ALink) const
    {
        QByteArray s;
        Put(s, AName, 4);
        Put(s, AType, 4);
        Word(s, AType == 7 ? 2 : 0); // flags: allocated notes
        Word(s, 0);                  // address
        Word(s, AOffset);
        Word(s, ASize);
        Put(s, ALink, 4);
        Put(s, 0, 4); // info
        Word(s, 4);   // alignment
        Word(s, 0);   // entry size
        return s;
    }

    TElfShape F;
};

class VersionNoteTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& ABytes)
    {
        const QString path = FDir.filePath(QStringLiteral("exe%1").arg(FCount++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
        return path;
    }

    QString VersionText(const QByteArray& ABytes)
    {
        const std::optional<TCvVersionNote> note = CvReadVersionNote(Write(ABytes));
        if (!note)
            return QStringLiteral("none");
        return QStringLiteral("%1.%2.%3.%4")
            .arg(note->Major)
            .arg(note->Minor)
            .arg(note->Release)
            .arg(note->Build);
    }

    QTemporaryDir FDir;
    int FCount = 0;
};

TEST_F(VersionNoteTest, ReadsItsOwnExecutable)
{
    // On Linux this path leads to the running program, so the note read here was not made by
    // TElfBuilder.
    const std::optional<TCvVersionNote> note = CvReadVersionNote(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(note);
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4")
                  .arg(note->Major)
                  .arg(note->Minor)
                  .arg(note->Release)
                  .arg(note->Build),
              QStringLiteral(CORVELLE_VERSION_TEXT));
}

TEST_F(VersionNoteTest, ReadsEveryElfClassAndByteOrder)
{
    for (bool is64 : {true, false})
        for (bool bigEndian : {false, true})
            for (bool extended : {false, true}) {
                TElfShape shape;
                shape.Is64 = is64;
                shape.BigEndian = bigEndian;
                shape.ExtendedNumbering = extended;
                // 65535 needs all 16 bits, which a signed read would get wrong; the 2, 3 and 4
                // behind it would show a wrong byte order.
                shape.Version[0] = 65535;
                EXPECT_EQ(VersionText(TElfBuilder(shape).Build()), "65535.2.3.4")
                    << "64-bit " << is64 << ", big-endian " << bigEndian << ", extended "
                    << extended;
            }
}

TEST_F(VersionNoteTest, FilesWithoutOurNoteHaveNoVersion)
{
    struct TCase {
        const char* Why;
        void (*Change)(TElfShape&);
    };
    // Section name and owner have to match exactly, the owner with its NUL, and a 6-byte
    // descriptor holds only three of the four numbers.
    const TCase cases[] = {
        {"other section name", [](TElfShape& s) { s.SectionName = ".note.corvelle.versio"; }},
        {"longer section name", [](TElfShape& s) { s.SectionName += "x"; }},
        {"other owner", [](TElfShape& s) { s.Owner = QByteArray("Corvellx", 9); }},
        {"owner without NUL", [](TElfShape& s) { s.Owner = "Corvelle"; }},
        {"other note type", [](TElfShape& s) { s.Type = 2; }},
        {"short descriptor", [](TElfShape& s) { s.DescSize = 6; }},
    };
    for (const TCase& c : cases) {
        TElfShape shape;
        c.Change(shape);
        EXPECT_EQ(VersionText(TElfBuilder(shape).Build()), "none") << c.Why;
    }
    EXPECT_EQ(VersionText("#!/bin/sh\necho hello\n"), "none");
    EXPECT_EQ(VersionText(QByteArray()), "none");
    EXPECT_FALSE(CvReadVersionNote(FDir.filePath("missing")));
    EXPECT_FALSE(CvReadVersionNote(FDir.path()));
}

TEST_F(VersionNoteTest, DamagedFilesNeverReadOutsideTheFile)
{
    const QByteArray good = TElfBuilder(TElfShape()).Build();
    ASSERT_EQ(VersionText(good), "1.2.3.4");
    // The section table ends the file and our section's entry is its last, so even a cut of one
    // byte damages it.
    for (qsizetype length = 0; length < good.size(); ++length)
        EXPECT_EQ(VersionText(good.left(length)), "none") << "cut at " << length;

    // Random damage may or may not destroy the note; it must never crash or hang.
    std::mt19937 random(20240601);
    // The fixed seed repeats the same damage on each run. One to four bytes are overwritten per
    // round, and the result is ignored, since getting through all rounds is the test.
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        for (int flips = 1 + int(random() % 4); flips > 0; --flips)
            bad[qsizetype(random() % quint32(bad.size()))] = char(random());
        VersionText(bad);
    }
}

} // namespace
