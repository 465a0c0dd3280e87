/*
 * Reads four 16-bit version numbers from a note section of an ELF executable without running it.
 * The header leads to the section table, the table to the section names, and the matching name to
 * the note itself. TElfFile does the file reading for these steps and knows the word size and byte
 * order, so it has to be opened first. A step that fails ends the search with nullopt.
 */
#include "platform/CvVersionNote.h"

#include <QFile>

#include <cstring>

namespace {

constexpr char KSectionName[] = ".note.corvelle.version";
constexpr char KOwner[] = "Corvelle"; // with its NUL: the note's name size is 9
constexpr quint32 KNoteType = 1;
constexpr quint32 KSectionTypeNote = 7;
constexpr quint16 KExtendedIndex = 0xFFFF;
// Bounds on what is read from an untrusted file: a string table or note section larger than
// this is not one the build wrote.
constexpr quint64 KMaxStringTable = 64ull << 20;
constexpr quint64 KMaxNoteSection = 64ull << 10;
constexpr quint64 KMaxSectionTable = 16ull << 20;

// Offsets, sizes and alignment are held in 64 bits, so entries of ELF32 and ELF64 files share this
// form.
struct TSection {
    quint32 Name = 0;
    quint32 Type = 0;
    quint64 Offset = 0;
    quint64 Size = 0;
    quint32 Link = 0;
    quint64 Align = 0;
};

// Reads fixed-size fields of an ELF file in the file's own byte order, checking every range
// against the file's size.
class TElfFile {
public:
    explicit TElfFile(const QString& APath) : FFile(APath) {}

    bool Open()
    {
        if (!FFile.open(QIODevice::ReadOnly))
            return false;
        FSize = quint64(FFile.size());
        QByteArray ident;
        if (!Read(0, 16, ident) || !ident.startsWith("\x7F"
                                                     "ELF"))
            return false;
        // Byte 4 is 1 for 32-bit and 2 for 64-bit files; byte 5 is 1 for little-endian and 2 for
        // big-endian.
        const char elfClass = ident[4], data = ident[5];
        if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2))
            return false;
        F64 = elfClass == 2;
        FBigEndian = data == 2;
        return true;
    }

    bool Is64() const { return F64; }

    bool Read(quint64 AOffset, quint64 ALength, QByteArray& VBytes)
    {
        // Compares with the space left instead of adding, since offset plus length could wrap
        // around. In a file of 100 bytes, offset 90 with length 20 fails because only 10 are left.
        if (AOffset > FSize || ALength > FSize - AOffset || !FFile.seek(qint64(AOffset)))
            return false;
        VBytes = FFile.read(qint64(ALength));
        return quint64(VBytes.size()) == ALength;
    }

    // Unsigned value of ASize bytes at APos of ABytes; the caller has checked the range.
    quint64 Field(const QByteArray& ABytes, quint64 APos, int ASize) const
    {
        quint64 value = 0;
        for (int i = 0; i < ASize; ++i) {
            // Walks from the most significant byte down: the little-endian bytes 34 12 are taken
            // as 12, then 34, and give 0x1234.
            const int index = FBigEndian ? i : ASize - 1 - i;
            value = (value << 8) | static_cast<unsigned char>(ABytes[qsizetype(APos) + index]);
        }
        return value;
    }
    // A field that is 4 bytes in ELF32 and 8 bytes in ELF64.
    quint64 Word(const QByteArray& ABytes, quint64 APos) const
    {
        return Field(ABytes, APos, F64 ? 8 : 4);
    }

private:
    QFile FFile;
    quint64 FSize = 0;
    bool F64 = false;
    bool FBigEndian = false;
};

struct THeader {
    quint64 SectionTable = 0;
    quint64 EntrySize = 0;
    quint64 Count = 0;
    quint64 NamesIndex = 0;
};

bool ReadHeader(TElfFile& AElf, THeader& VHeader)
{
    QByteArray h;
    if (!AElf.Read(0, AElf.Is64() ? 64 : 52, h))
        return false;
    const quint64 base = AElf.Is64() ? 0x28 : 0x20; // e_shoff
    const quint64 tail = AElf.Is64() ? 0x3A : 0x2E; // e_shentsize, e_shnum, e_shstrndx
    VHeader.SectionTable = AElf.Word(h, base);
    VHeader.EntrySize = AElf.Field(h, tail, 2);
    VHeader.Count = AElf.Field(h, tail + 2, 2);
    VHeader.NamesIndex = AElf.Field(h, tail + 4, 2);
    // The smallest entry size covers the fields that TSectionTable::At reads, and keeps the
    // divisor in Load from being zero.
    return VHeader.SectionTable != 0 && VHeader.EntrySize >= (AElf.Is64() ? 64u : 40u);
}

// The section header table, read in one piece.
class TSectionTable {
public:
    bool Load(TElfFile& AElf, const THeader& AHeader)
    {
        FElf = &AElf;
        FEntrySize = AHeader.EntrySize;
        FCount = AHeader.Count;
        // Dividing first keeps the product from overflowing. With 64-byte entries at most 262144
        // sections pass.
        return FCount <= KMaxSectionTable / FEntrySize &&
               AElf.Read(AHeader.SectionTable, FCount * FEntrySize, FBytes);
    }

    quint64 Count() const { return FCount; }

    TSection At(quint64 AIndex) const
    {
        const bool is64 = FElf->Is64();
        // AIndex must be below Count(); it is not checked here.
        const QByteArray e = FBytes.mid(qsizetype(AIndex * FEntrySize), qsizetype(FEntrySize));
        TSection s;
        s.Name = quint32(FElf->Field(e, 0, 4));
        s.Type = quint32(FElf->Field(e, 4, 4));
        s.Offset = FElf->Word(e, is64 ? 24 : 16);
        s.Size = FElf->Word(e, is64 ? 32 : 20);
        s.Link = quint32(FElf->Field(e, is64 ? 40 : 24, 4));
        s.Align = FElf->Word(e, is64 ? 48 : 32);
        return s;
    }

private:
    const TElfFile* FElf = nullptr;
    quint64 FEntrySize = 0;
    quint64 FCount = 0;
    QByteArray FBytes;
};

// Section count and name-table index may be too large for the header and then live in
// section 0 (the ELF extended numbering).
bool LoadSectionTable(TElfFile& AElf, THeader& VHeader, TSectionTable& VTable)
{
    if (VHeader.Count == 0 || VHeader.NamesIndex == KExtendedIndex) {
        THeader first = VHeader;
        // Only section 0 is loaded, as the real count is still unknown. If the header says 0 and
        // section 0 has size 70000, the count becomes 70000.
        first.Count = 1;
        TSectionTable head;
        if (!head.Load(AElf, first))
            return false;
        const TSection zero = head.At(0);
        if (VHeader.Count == 0)
            VHeader.Count = zero.Size;
        if (VHeader.NamesIndex == KExtendedIndex)
            VHeader.NamesIndex = zero.Link;
    }
    return VTable.Load(AElf, VHeader);
}

bool ReadContent(TElfFile& AElf, const TSection& ASection, quint64 ALimit, QByteArray& VBytes)
{
    // The limit is tested before the read, so a huge size in the file does not cause a huge
    // allocation.
    return ASection.Size <= ALimit && AElf.Read(ASection.Offset, ASection.Size, VBytes);
}

bool HasName(const QByteArray& ANames, quint32 AOffset)
{
    const quint64 length = sizeof(KSectionName); // with the terminating NUL
    // Comparing the NUL as well rejects a longer name that merely begins with this one.
    return AOffset <= quint64(ANames.size()) && length <= quint64(ANames.size()) - AOffset &&
           std::memcmp(ANames.constData() + AOffset, KSectionName, length) == 0;
}

quint64 AlignUp(quint64 AValue, quint64 AAlign)
{
    // AAlign must not be zero. For example, 21 aligned to 4 gives 24.
    return (AValue + AAlign - 1) / AAlign * AAlign;
}

std::optional<TCvVersionNote> FindNote(const TElfFile& AElf, const QByteArray& ANotes,
                                       quint64 AAlign)
{
    const quint64 size = quint64(ANotes.size());
    quint64 pos = 0;
    // pos never exceeds size, so the subtraction cannot wrap; 12 bytes are the three fields before
    // the name.
    while (size - pos >= 12) {
        const quint64 nameSize = AElf.Field(ANotes, pos, 4);
        const quint64 descSize = AElf.Field(ANotes, pos + 4, 4);
        const quint64 type = AElf.Field(ANotes, pos + 8, 4);
        const quint64 name = pos + 12;
        // For a first note with a 9-byte name and 8 bytes of data, the name ends at 21, the data
        // starts at 24 and the next note at 32.
        const quint64 desc = AlignUp(name + nameSize, AAlign);
        const quint64 next = AlignUp(desc + descSize, AAlign);
        // Also proves that the name lies inside the section, because desc is not before the name's
        // end.
        if (desc > size || descSize > size - desc)
            return std::nullopt;
        if (nameSize == sizeof(KOwner) && type == KNoteType && descSize == 8 &&
            std::memcmp(ANotes.constData() + name, KOwner, sizeof(KOwner)) == 0)
            return TCvVersionNote{
                quint16(AElf.Field(ANotes, desc, 2)), quint16(AElf.Field(ANotes, desc + 2, 2)),
                quint16(AElf.Field(ANotes, desc + 4, 2)), quint16(AElf.Field(ANotes, desc + 6, 2))};
        // Tested only after the match, so a last note without its closing padding is still found.
        if (next > size)
            return std::nullopt;
        pos = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<TCvVersionNote> CvReadVersionNote(const QString& AExecutablePath)
{
    TElfFile elf(AExecutablePath);
    THeader header;
    TSectionTable table;
    if (!elf.Open() || !ReadHeader(elf, header) || !LoadSectionTable(elf, header, table))
        return std::nullopt;
    QByteArray names;
    // Also refuses an empty table, where no index is below the count.
    if (header.NamesIndex >= table.Count() ||
        !ReadContent(elf, table.At(header.NamesIndex), KMaxStringTable, names))
        return std::nullopt;
    // Section 0 is reserved in ELF and describes no content.
    for (quint64 i = 1; i < table.Count(); ++i) {
        const TSection section = table.At(i);
        if (section.Type != KSectionTypeNote || !HasName(names, section.Name))
            continue;
        QByteArray notes;
        // The first section with the right type and name decides; later ones are not tried.
        if (!ReadContent(elf, section, KMaxNoteSection, notes))
            return std::nullopt;
        // Any alignment but 8 counts as 4, so a zero from the file never reaches the division in
        // AlignUp.
        return FindNote(elf, notes, section.Align == 8 ? 8 : 4);
    }
    return std::nullopt;
}
