#include "platform/CvCodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <iterator>

namespace {

struct TCodePageName {
    quint16 CodePage;
    const char* IconvName;
};

// Windows code pages and the glibc iconv names of the same character sets. Code pages that glibc
// cannot convert (737, 720, the Mac Arabic/Greek/Hebrew family, HZ, ...) are left out.
constexpr TCodePageName CodePageNames[] = {
    {37, "IBM037"},
    {437, "IBM437"},
    {500, "IBM500"},
    {708, "ISO-8859-6"},
    {775, "IBM775"},
    {850, "IBM850"},
    {852, "IBM852"},
    {855, "IBM855"},
    {857, "IBM857"},
    {858, "IBM858"},
    {860, "IBM860"},
    {861, "IBM861"},
    {862, "IBM862"},
    {863, "IBM863"},
    {864, "IBM864"},
    {865, "IBM865"},
    {866, "IBM866"},
    {869, "IBM869"},
    {870, "IBM870"},
    {874, "CP874"},
    {875, "IBM875"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1026, "IBM1026"},
    {1047, "IBM1047"},
    {1140, "IBM1140"},
    {1141, "IBM1141"},
    {1142, "IBM1142"},
    {1143, "IBM1143"},
    {1144, "IBM1144"},
    {1145, "IBM1145"},
    {1146, "IBM1146"},
    {1147, "IBM1147"},
    {1148, "IBM1148"},
    {1149, "IBM1149"},
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10017, "MACUKRAINIAN"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
    {20127, "ASCII"},
    {20273, "IBM273"},
    {20277, "IBM277"},
    {20278, "IBM278"},
    {20280, "IBM280"},
    {20284, "IBM284"},
    {20285, "IBM285"},
    {20290, "IBM290"},
    {20297, "IBM297"},
    {20420, "IBM420"},
    {20423, "IBM423"},
    {20424, "IBM424"},
    {20866, "KOI8-R"},
    {20871, "IBM871"},
    {20880, "IBM880"},
    {20905, "IBM905"},
    {20932, "EUC-JP"},
    {20936, "EUC-CN"},
    {21025, "IBM1025"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

// iconv works on UTF-8 on our side, whatever the byte order of the machine.
constexpr const char* OurSide = "UTF-8";
const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

class TIconv {
public:
    TIconv(const char* ATo, const char* AFrom) : FHandle(iconv_open(ATo, AFrom)) {}
    ~TIconv()
    {
        if (Valid())
            iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool Valid() const { return FHandle != NoConverter; }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

// Length of the UTF-8 sequence that starts with ALead (1 for stray bytes).
size_t Utf8SequenceLength(unsigned char ALead)
{
    if (ALead >= 0xF0)
        return 4;
    if (ALead >= 0xE0)
        return 3;
    if (ALead >= 0xC0)
        return 2;
    return 1;
}

// Converts input with one iconv handle, appending to an output array.
class TConversion {
public:
    TConversion(iconv_t AHandle, QByteArray& AOutput) : FHandle(AHandle), FOutput(AOutput) {}

    // Converts AInput. Input the converter cannot take is dropped (ASkip(at) says how many
    // bytes) and AOnBad(*this) is called in its place to put something else there.
    template <class TSkip, class TOnBad>
    void Run(const char* AInput, size_t ALength, TSkip ASkip, TOnBad AOnBad)
    {
        char* in = const_cast<char*>(AInput);
        size_t inLeft = ALength;
        while (inLeft > 0) {
            if (Step(&in, &inLeft))
                continue;
            if (errno != EILSEQ && errno != EINVAL)
                return; // no other error is documented; give up on the rest
            const size_t skip = std::min(inLeft, ASkip(reinterpret_cast<unsigned char*>(in)));
            in += skip;
            inLeft -= skip;
            AOnBad(*this);
        }
    }

    // Converts input that is known to be acceptable (a replacement character).
    void RunPlain(const QByteArray& AInput)
    {
        Run(
            AInput.constData(), size_t(AInput.size()),
            [](const unsigned char*) -> size_t { return 1; }, [](TConversion&) {});
    }

    void Append(const QByteArray& ABytes)
    {
        Reserve(ABytes.size());
        std::copy(ABytes.begin(), ABytes.end(), FOutput.data() + FUsed);
        FUsed += ABytes.size();
    }

    // Appends what a stateful target needs to return to its initial state and trims the output.
    void Finish()
    {
        for (;;) {
            Reserve(16);
            char* out = FOutput.data() + FUsed;
            size_t outLeft = size_t(FOutput.size() - FUsed);
            const size_t r = iconv(FHandle, nullptr, nullptr, &out, &outLeft);
            FUsed = out - FOutput.data();
            if (r != size_t(-1) || errno != E2BIG)
                break;
            Reserve(FOutput.size() - FUsed + 16);
        }
        FOutput.resize(FUsed);
    }

private:
    // One iconv call; true when it made progress or finished, false on an input error.
    bool Step(char** AIn, size_t* AInLeft)
    {
        Reserve(qsizetype(*AInLeft) * 4 + 16);
        char* out = FOutput.data() + FUsed;
        size_t outLeft = size_t(FOutput.size() - FUsed);
        const size_t r = iconv(FHandle, AIn, AInLeft, &out, &outLeft);
        FUsed = out - FOutput.data();
        return r != size_t(-1) || errno == E2BIG;
    }

    void Reserve(qsizetype AMore)
    {
        if (FOutput.size() - FUsed < AMore)
            FOutput.resize(FUsed + AMore);
    }

    iconv_t FHandle;
    QByteArray& FOutput;
    qsizetype FUsed = 0;
};

} // namespace

struct TCvCodePageEncoding::TConverters {
    explicit TConverters(const char* AName) : Encoder(AName, OurSide), Decoder(OurSide, AName) {}
    TIconv Encoder;
    TIconv Decoder;
};

const char* CodePageIconvName(quint16 ACodePage)
{
    const auto* it = std::find_if(std::begin(CodePageNames), std::end(CodePageNames),
                                  [&](const TCodePageName& e) { return e.CodePage == ACodePage; });
    return it == std::end(CodePageNames) ? nullptr : it->IconvName;
}

bool CodePageCanConvert(quint16 ACodePage)
{
    const char* name = CodePageIconvName(ACodePage);
    return name != nullptr && TIconv(name, OurSide).Valid();
}

std::unique_ptr<TCvCodePageEncoding> TCvCodePageEncoding::Create(quint16 ACodePage)
{
    const char* name = CodePageIconvName(ACodePage);
    if (name == nullptr)
        return nullptr;
    auto converters = std::make_unique<TConverters>(name);
    if (!converters->Encoder.Valid() || !converters->Decoder.Valid())
        return nullptr;
    return std::unique_ptr<TCvCodePageEncoding>(
        new TCvCodePageEncoding(ACodePage, std::move(converters)));
}

TCvCodePageEncoding::TCvCodePageEncoding(quint16 ACodePage,
                                         std::unique_ptr<TConverters> AConverters)
    : FCodePage(ACodePage), FConverters(std::move(AConverters))
{
}

TCvCodePageEncoding::~TCvCodePageEncoding() = default;

QByteArray TCvCodePageEncoding::GetBytes(const QString& AText) const
{
    const QByteArray utf8 = AText.toUtf8();
    const iconv_t handle = FConverters->Encoder.Handle();
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    QByteArray out;
    TConversion conversion(handle, out);
    // The "?" goes through the converter, so a shifted state (ISO-2022-JP) is left first.
    conversion.Run(
        utf8.constData(), size_t(utf8.size()),
        [](const unsigned char* AAt) { return Utf8SequenceLength(*AAt); },
        [](TConversion& AConversion) { AConversion.RunPlain(QByteArrayLiteral("?")); });
    conversion.Finish();
    return out;
}

QString TCvCodePageEncoding::GetString(const QByteArray& ABytes) const
{
    const iconv_t handle = FConverters->Decoder.Handle();
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    QByteArray utf8;
    TConversion conversion(handle, utf8);
    conversion.Run(
        ABytes.constData(), size_t(ABytes.size()), [](const unsigned char*) -> size_t { return 1; },
        [](TConversion& AConversion) { AConversion.Append(QByteArrayLiteral("\xEF\xBF\xBD")); });
    conversion.Finish();
    return QString::fromUtf8(utf8);
}
