#include "mailing/job/HtmlDocument.h"

#include "mailing/job/MarkedValues.h"

namespace {

const QString Style = QStringLiteral(
    "max-width:40em;margin:0 auto;padding:1em;font-family:-apple-system,'Segoe UI',Roboto,"
    "Helvetica,Arial,sans-serif;font-size:16px;line-height:1.5;color:#222222");

} // namespace

bool CvIsHtmlDocument(const QString& AHtml)
{
    qsizetype i = 0;
    for (;;) {
        while (i < AHtml.size() && (AHtml[i].isSpace() || AHtml[i] == QChar(0xFEFF)))
            ++i;
        if (!QStringView(AHtml).mid(i).startsWith(u"<!--"))
            break;
        const qsizetype end = AHtml.indexOf(QStringLiteral("-->"), i + 4);
        if (end < 0)
            return false;
        i = end + 3;
    }
    const QStringView rest = QStringView(AHtml).mid(i);
    return rest.startsWith(u"<!doctype", Qt::CaseInsensitive) ||
           (rest.startsWith(u"<html", Qt::CaseInsensitive) &&
            (rest.size() == 5 || rest[5] == u'>' || rest[5].isSpace()));
}

QString CvHtmlDocument(const QString& AFragment, const QString& ASubject)
{
    if (CvIsHtmlDocument(AFragment))
        return AFragment;
    QString fragment = AFragment;
    if (!fragment.endsWith(u'\n'))
        fragment += u'\n';
    return QStringLiteral("<!DOCTYPE html>\n"
                          "<html>\n"
                          "<head>\n"
                          "<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, "
                          "initial-scale=1\">\n"
                          "<title>%1</title>\n"
                          "</head>\n"
                          "<body>\n"
                          "<div style=\"%2\">\n")
               .arg(CvHtmlEscaped(ASubject), Style) +
           fragment + QStringLiteral("</div>\n</body>\n</html>");
}
