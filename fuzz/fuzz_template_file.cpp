// E-mail template files: any file loads without fault, and what it loaded, saved as a template
// and loaded again, is the same e-mail: sender, subject, body and attachment paths.
//
// One exception, by the format's rules: an "att" value that decodes to no bytes at all (such as
// "L") loads as an empty path, which is saved as an empty value, and an empty value ends the
// list. No path chosen in the program is empty, so only hand-made files show it.
#include "FuzzSupport.h"

#include "mailing/job/TemplateFile.h"

#include <QFile>

namespace {

QString Describe(const TEMailTemplate& ATemplate)
{
    return ATemplate.Sender + u'\n' + ATemplate.Subject + u'\n' + ATemplate.Body + u'\n' +
           ATemplate.Attachments.join(u'|');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString fileName = FuzzScratchDir() + QStringLiteral("/mail.etmp");
    {
        QFile file(fileName);
        const QByteArray input = FuzzBytes(AData, ASize);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(input) != input.size())
            FuzzFail("cannot write the input file");
    }
    const TEMailTemplate loaded = LoadTemplateFile(fileName);
    SaveTemplateFile(fileName, loaded);
    const TEMailTemplate again = LoadTemplateFile(fileName);
    const qsizetype emptyPath = loaded.Attachments.indexOf(QString());
    const QStringList attachments =
        emptyPath < 0 ? loaded.Attachments : loaded.Attachments.first(emptyPath);
    FuzzCheck(again.Sender == loaded.Sender && again.Subject == loaded.Subject &&
                  again.Body == loaded.Body && again.Attachments == attachments,
              "a template saved and loaded again differs",
              Describe(loaded) + QStringLiteral("\n--\n") + Describe(again));
    QFile::remove(fileName);
    return 0;
}
