// Our base64 and quoted-printable output, decoded by Python's own base64 and quopri modules,
// must give back the input bytes (quoted-printable normalises line ends to CR LF by design).

#include "coders/CvCoderMIME.h"
#include "coders/CvCoderQuotedPrintable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <random>

namespace {

// Runs over one folder and writes each result beside its input with ".decoded" appended.
// os.listdir is read in full before the loop, so these new files are not picked up, and the script
// itself, lying in the same folder, falls into the else branch. validate=True makes Python raise
// on any character outside the base64 alphabet instead of skipping it, which is why the CR LF
// pairs of ".b64lines" must be removed first. An exception ends Python with a non-zero exit code,
// and the test checks for that.
const char* const CDecoderScript = R"(
import base64, os, quopri, sys
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    with open(path, 'rb') as f:
        data = f.read()
    if name.endswith('.b64'):
        out = base64.b64decode(data, validate=True)
    elif name.endswith('.b64lines'):
        out = base64.b64decode(data.replace(b'\r\n', b''), validate=True)
    elif name.endswith('.qp'):
        out = quopri.decodestring(data)
    else:
        continue
    with open(path + '.decoded', 'wb') as f:
        f.write(out)
)";

struct Sample {
    // Becomes the stem of the sample's files in the temporary folder, so it must be unique and
    // usable as a file name.
    QString Name;
    QByteArray Bytes;
};

QByteArray RandomBytes(std::mt19937& AGen, int ALength, bool ALineHeavy)
{
    // Line-heavy samples draw mostly from the bytes the quoted-printable rules treat specially.
    static const char CSpecial[] = {'\r', '\n', ' ', '\t', '.', '=', 'a', 'Z', '\xe9', '\xff'};
    std::uniform_int_distribution<int> anyByte(0, 255);
    // The distribution includes both ends, so the top index is the array size less one. The array
    // is a list of single characters without a closing zero: 10 entries, indexes 0 to 9.
    std::uniform_int_distribution<int> special(0, int(sizeof(CSpecial)) - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    QByteArray bytes;
    // In a line-heavy sample a coin of 1, 2 or 3 takes a special byte and 0 takes any byte, so
    // about three in four are special. Otherwise the coin is not drawn at all.
    for (int i = 0; i < ALength; ++i)
        bytes += ALineHeavy && coin(AGen) != 0 ? CSpecial[special(AGen)] : char(anyByte(AGen));
    return bytes;
}

QByteArray HighBytes()
{
    QByteArray bytes;
    // The counter is an int because a char could not hold 256, the value that ends the loop.
    for (int b = 128; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

std::vector<Sample> Samples()
{
    // Lengths 0 to 3 cover each base64 remainder, and 57 and 58 sit on either side of a full
    // 76-character line. In the last entry 69 letters and one full stop fill the first 70 columns,
    // so the next full stop opens an output line and has to be escaped.
    std::vector<Sample> samples = {
        {"empty", ""},
        {"one", "\x01"},
        {"two", "\xfe\xff"},
        {"three", "abc"},
        {"fifty_seven", QByteArray(57, '\x9c')},
        {"fifty_eight", QByteArray(58, 'Q')},
        {"trailing_blanks", "line one \r\nline two\t\r\nthree \t \n  \n"},
        {"leading_dots", ".\r\n.hidden\n..\r\nmid.dle\r\n."},
        {"lone_cr", "a\rb\r\rc\r"},
        {"lone_lf", "a\nb\n\nc\n"},
        {"mixed_ends", "a\r\nb\rc\nd\n\re"},
        {"high_bytes", HighBytes()},
        {"long_line", QByteArray(1000, 'w') + " end "},
        {"long_escapes", QByteArray(300, '=') + QByteArray(300, '\x80')},
        {"dots_at_soft_breaks", QByteArray(69, 'a') + QByteArray(200, '.')},
    };
    // The fixed seed gives the same samples on each run with the same standard library, so a
    // failing random_N can be reproduced.
    std::mt19937 gen(20240521);
    std::uniform_int_distribution<int> length(0, 400);
    for (int i = 0; i < 200; ++i) {
        const bool lineHeavy = i % 2 == 0;
        // The first 20 samples have lengths 0 to 19, so short inputs are certain to occur; later
        // ones draw a length up to 400.
        samples.push_back({QStringLiteral("random_%1").arg(i),
                           RandomBytes(gen, i < 20 ? i : length(gen), lineHeavy)});
    }
    return samples;
}

// Line ends normalised to CR LF, and a final CR LF added to a last line without one.
QByteArray NormalisedLines(QByteArray ABytes)
{
    // The order matters. Pairs shrink to LF first, or the CR and the LF of one pair would each
    // become a line end. Then lone CRs become LF, and last each LF grows to CR LF: "a\r\nb\rc"
    // becomes "a\nb\rc", "a\nb\nc", then "a\r\nb\r\nc".
    ABytes.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    if (!ABytes.isEmpty() && !ABytes.endsWith("\r\n"))
        ABytes += "\r\n";
    return ABytes;
}

QByteArray Base64InLines(const QByteArray& ABytes)
{
    QBuffer source;
    CvOpenForReading(source, ABytes);
    TCvEncoderMIME encoder;
    QByteArray out;
    // Each call continues where the last one stopped. 57 bytes are 19 groups of three, giving 76
    // characters without fill, so only the last line can hold "=" and the joined lines form one
    // valid base64 text. An empty input gives no line at all.
    while (!source.atEnd())
        out += encoder.Encode(source, 57).toLatin1() + "\r\n";
    return out;
}

QByteArray ReadAll(const QString& APath)
{
    QFile file(APath);
    // The marker keeps a file that was not written apart from an empty one; the "empty" sample
    // would otherwise pass without any decoded file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& APath, const QByteArray& AData)
{
    QFile file(APath);
    // ASSERT_TRUE needs a function returning void, and its failure leaves only this function, not
    // the calling test. The QFile destructor closes the file, so the data is on disk before Python
    // starts.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
    file.write(AData);
}

void ExpectQuotedPrintableShape(const QByteArray& AEncoded, const QString& AName)
{
    if (AEncoded.isEmpty())
        return;
    EXPECT_TRUE(AEncoded.endsWith("\r\n")) << AName.toStdString();
    // Without the final CR LF, split does not add an empty piece after the last line.
    const QList<QByteArray> lines = AEncoded.chopped(2).split('\n');
    for (QByteArray line : lines) {
        // Splitting at LF leaves the CR of each pair on its line. It is taken off so that the
        // length and trailing-blank checks see only the text.
        if (line.endsWith('\r'))
            line.chop(1);
        EXPECT_LE(line.size(), 76) << AName.toStdString();
        EXPECT_FALSE(line.startsWith('.')) << AName.toStdString();
        // Decoders keep or drop trailing blanks as they like, so they must never be left raw.
        EXPECT_FALSE(line.endsWith(' ') || line.endsWith('\t')) << AName.toStdString();
        // Bytes above 127 fail whether char is signed (they are negative) or unsigned (they exceed
        // 126). A CR left inside a line fails too.
        for (char c : line)
            EXPECT_TRUE((c >= 32 && c <= 126) || c == '\t') << AName.toStdString() << int(c);
    }
}

// All samples are written first and Python runs once for the whole folder, which is much cheaper
// than one process per sample.
TEST(CvEncoderPythonCheck, PythonDecodesWhatWeEncode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<Sample> samples = Samples();
    for (const Sample& s : samples) {
        Write(dir.filePath(s.Name + ".b64"), TCvEncoderMIME::EncodeBytes(s.Bytes).toLatin1());
        Write(dir.filePath(s.Name + ".b64lines"), Base64InLines(s.Bytes));
        QBuffer qp;
        qp.open(QIODevice::WriteOnly);
        TCvEncoderQuotedPrintable::EncodeBytes(s.Bytes, qp);
        Write(dir.filePath(s.Name + ".qp"), qp.data());
    }
    const QString script = dir.filePath("decode.py");
    Write(script, CDecoderScript);
    // The single quotes keep the shell from splitting a temporary path that contains blanks.
    const QByteArray command =
        QByteArray(CORVELLE_PYTHON) + " '" + script.toUtf8() + "' '" + dir.path().toUtf8() + "'";
    // Stops here when the script fails, since the comparisons below need its output files.
    ASSERT_EQ(std::system(command.constData()), 0) << command.constData();

    for (const Sample& s : samples) {
        const std::string name = s.Name.toStdString();
        EXPECT_EQ(ReadAll(dir.filePath(s.Name + ".b64.decoded")), s.Bytes) << name;
        EXPECT_EQ(ReadAll(dir.filePath(s.Name + ".b64lines.decoded")), s.Bytes) << name;
        EXPECT_EQ(ReadAll(dir.filePath(s.Name + ".qp.decoded")), NormalisedLines(s.Bytes)) << name;
        ExpectQuotedPrintableShape(ReadAll(dir.filePath(s.Name + ".qp")), s.Name);
        for (const QByteArray& line : ReadAll(dir.filePath(s.Name + ".b64lines")).split('\n'))
            EXPECT_LE(line.size(), 77) << name; // 76 characters and the CR
    }
}

} // namespace
