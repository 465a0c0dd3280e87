// The local images of a merged Markdown or HTML body: the input's pieces (split at a bare LF)
// are a column's value, then the body's lines; the first byte's lowest bit picks Markdown or
// HTML. Nothing faults; without images the HTML is sent as rendered; each image's Content-ID
// stands in the HTML; and in a fixed "pics/{{Pic}}" source the value stays one file name in
// that folder, whatever it holds.
#include "FuzzSupport.h"

#include "mailing/job/BodyImages.h"
#include "mailing/job/MailMerge.h"

namespace {

const QString Entry = QStringLiteral("Zoë <z@example.com>");

TMergedMessage Merged(TBodyFormat AFormat, const QStringList& ABody, const QString& AValue)
{
    TMailJob job;
    job.SetValue(QStringLiteral("format"), CvBodyFormatName(AFormat));
    job.SetValue(QStringLiteral("html_folder"), QStringLiteral("/srv/letters"));
    return TMailMerge(job, ABody).For(Entry, {{QStringLiteral("Pic")}, {AValue}});
}

void CheckBody(TBodyFormat AFormat, const QStringList& ABody, const QString& AValue)
{
    const TMergedMessage merged = Merged(AFormat, ABody, AValue);
    const TBodyHtml html =
        CvBodyHtml(AFormat, merged.Body.join(u'\n'), QStringLiteral("/srv/letters"),
                   QStringLiteral("example.com"));
    if (html.Images.isEmpty())
        FuzzCheck(html.Fragment == html.PlainSource, "HTML without images was changed",
                  html.Fragment);
    for (const TBodyImage& image : html.Images)
        FuzzCheck(!image.ContentID.isEmpty() &&
                      html.Fragment.contains(QStringLiteral("\"cid:") + image.ContentID + u'"'),
                  "an image's Content-ID is not in the HTML", html.Fragment);
}

// The value in a fixed folder: one file name there, never a way out of it.
void CheckValueInPath(const QString& AValue)
{
    const TMergedMessage merged =
        Merged(TBodyFormat::Html, {QStringLiteral("<img src=\"pics/{{Pic}}\">")}, AValue);
    const QList<TBodyImage> images = CvBodyImages(merged.Mail, merged.Body);
    FuzzCheck(images.size() <= 1, "one source gave more than one image");
    if (images.isEmpty())
        return;
    const QString written = images[0].Written;
    FuzzCheck(written.startsWith(QStringLiteral("pics/")), "the value moved the path", written);
    const QString name = written.mid(5);
    FuzzCheck(!name.contains(u'/') && name != QStringLiteral(".") && name != QStringLiteral(".."),
              "the value is not one file name", written);
    FuzzCheck(images[0].Path == QStringLiteral("/srv/letters/") + written,
              "the path left the HTML file's folder", images[0].Path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QStringList pieces = FuzzPieces(FuzzText(AData, ASize));
    const TBodyFormat format =
        ASize > 0 && (AData[0] & 1) ? TBodyFormat::Markdown : TBodyFormat::Html;
    const QString value = pieces.value(0);
    CheckBody(format, pieces.mid(1), value);
    CheckValueInPath(value);
    return 0;
}
