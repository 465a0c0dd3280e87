// Runs a fuzz target over files, without the fuzzing engine: each file given (or each file in a
// folder given) is one input. Built with the ordinary compiler, so that every seed and every
// reproducer of fuzz/corpus/ runs in the ordinary test suite. A target's failed check aborts,
// which fails the test; the file under way is named on standard error first. An application
// object a target makes in LLVMFuzzerInitialize is made with new and deleted here at the end.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* AArgc, char*** AArgv);

namespace {

bool Replay(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(APath));
        return false;
    }
    const QByteArray bytes = file.readAll();
    std::fprintf(stderr, "replaying %s\n", qPrintable(APath));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                           size_t(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        if (!QFileInfo(path).isDir()) {
            ok = Replay(path) && ok;
            ++replayed;
            continue;
        }
        QDirIterator files(path, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            ok = Replay(files.next()) && ok;
            ++replayed;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", replayed);
    // A target's application object goes while Qt's per-thread caches (fonts, for widgets) are
    // still there to be freed with it; left to the static destructors it would outlive them.
    delete QCoreApplication::instance();
    return ok && replayed > 0 ? 0 : 1;
}
