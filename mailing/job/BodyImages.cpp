#include "mailing/job/BodyImages.h"

#include "mailing/job/MailJob.h"
#include "mailing/job/MarkdownBody.h"
#include "mailing/job/MarkedValues.h"
#include "mailing/job/MergeTemplate.h"
#include "message/CvMessageId.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <gumbo.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace {

// One <img src> of an HTML text: the attribute value's bytes as written (quotes included) and
// where its element begins, as UTF-8 offsets, and the value as the parser read it.
struct TImageSource {
    qsizetype Begin = 0;
    qsizetype End = 0;
    qsizetype Element = 0;
    QString Src;
};

// The image sources of AHtml in document order; the walk keeps its own stack, so no nesting
// depth overflows the thread's.
std::vector<TImageSource> ImageSources(const QByteArray& AHtml)
{
    const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, AHtml.constData(), size_t(AHtml.size())),
        [](GumboOutput* AOutput) { gumbo_destroy_output(&kGumboDefaultOptions, AOutput); });
    std::vector<TImageSource> sources;
    std::vector<const GumboNode*> stack{output->document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const bool element = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
        if (node->type != GUMBO_NODE_DOCUMENT && !element)
            continue;
        if (element && node->v.element.tag == GUMBO_TAG_IMG &&
            node->v.element.original_tag.data != nullptr) {
            const GumboAttribute* src = gumbo_get_attribute(&node->v.element.attributes, "src");
            if (src != nullptr && src->original_value.data != nullptr &&
                src->original_value.length > 0) {
                const qsizetype begin = src->original_value.data - AHtml.constData();
                sources.push_back({begin, begin + qsizetype(src->original_value.length),
                                   node->v.element.original_tag.data - AHtml.constData(),
                                   QString::fromUtf8(src->value)});
            }
        }
        const GumboVector& children =
            element ? node->v.element.children : node->v.document.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    return sources;
}

// A src read as a URL reference: its percent-encoding decoded (as UTF-8).
QString Decoded(const QString& ASrc)
{
    return QUrl::fromPercentEncoding(ASrc.toUtf8());
}

bool IsMark(QChar AChar)
{
    return AChar == QChar(CvValueStart) || AChar == QChar(CvValueEnd);
}

QString WithoutMarks(QString AText)
{
    return AText.remove(QChar(CvValueStart)).remove(QChar(CvValueEnd));
}

// The path a src names when it names a local file; empty for any other source. A scheme
// must be written in ASrc without marks; a src that is exactly one marked value is that value.
QString LocalPath(const QString& ASrc)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(ASrc);
    if (!match.hasMatch())
        return ASrc.startsWith(QLatin1String("//")) ? QString() : ASrc;
    if (match.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return QString();
    QString rest = ASrc.mid(match.capturedLength());
    if (rest.startsWith(QLatin1String("//"))) {
        const qsizetype slash = rest.indexOf(u'/', 2);
        const QString host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            return QString();
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    return rest;
}

enum class TSourceKind { NotLocal, Local, FromValue };

struct TSourceRead {
    TSourceKind Kind = TSourceKind::NotLocal;
    QString Path; // as written, values filled in as file names
};

// ASrc decoded, with the merge's marks around the values in it.
TSourceRead ReadSource(const QString& ASrc)
{
    const qsizetype marks = std::count_if(ASrc.begin(), ASrc.end(), IsMark);
    if (marks == 2 && ASrc.size() >= 2 && ASrc.front() == QChar(CvValueStart) &&
        ASrc.back() == QChar(CvValueEnd)) {
        // Exactly one value: a whole path from the list, as an attachment path "{{x}}" is.
        const QString path = LocalPath(ASrc.mid(1, ASrc.size() - 2));
        return {path.isEmpty() ? TSourceKind::NotLocal : TSourceKind::Local, path};
    }
    const QString composed = LocalPath(ASrc);
    if (composed.isEmpty())
        return {};
    QString path;
    qsizetype valueStart = -1;
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed[i];
        if (c == QChar(CvValueStart)) {
            if (valueStart >= 0)
                return {TSourceKind::FromValue, {}};
            valueStart = i + 1;
        } else if (c == QChar(CvValueEnd)) {
            if (valueStart < 0)
                return {TSourceKind::FromValue, {}};
            path += CvPathComponent(composed.mid(valueStart, i - valueStart));
            valueStart = -1;
        } else if (valueStart < 0) {
            path += c;
        }
    }
    if (valueStart >= 0)
        return {TSourceKind::FromValue, {}};
    return {path.isEmpty() ? TSourceKind::NotLocal : TSourceKind::Local, path};
}

// For each source of ASent, its counterpart in AMarked (the same HTML with the values' marks):
// the next one whose decoded src reads the same without the marks; -1 for none.
std::vector<qsizetype> Counterparts(const std::vector<TImageSource>& ASent,
                                    const std::vector<TImageSource>& AMarked)
{
    QHash<QString, std::deque<qsizetype>> byText;
    for (size_t i = 0; i < AMarked.size(); ++i)
        byText[WithoutMarks(Decoded(AMarked[i].Src))].push_back(qsizetype(i));
    std::vector<qsizetype> partners;
    for (const TImageSource& source : ASent) {
        std::deque<qsizetype>& queue = byText[Decoded(source.Src)];
        partners.push_back(queue.empty() ? -1 : queue.front());
        if (!queue.empty())
            queue.pop_front();
    }
    return partners;
}

// AHtml as UTF-8 with its marks percent-encoded, as CommonMark writes them in a link: the HTML
// parser takes noncharacters for errors and replaces them, but keeps "%EF%B7%90" as it is.
QByteArray ParserSafeMarks(const QString& AHtml)
{
    QByteArray html = AHtml.toUtf8();
    html.replace(QString(QChar(CvValueStart)).toUtf8(), "%EF%B7%90");
    html.replace(QString(QChar(CvValueEnd)).toUtf8(), "%EF%B7%91");
    return html;
}

// Whether each element of ASources (in AHtml) begins inside a value: made by the list, not by
// the user. Marks stand raw in text and percent-encoded in CommonMark's links.
std::vector<bool> InsideValues(const QByteArray& AHtml, const std::vector<TImageSource>& ASources)
{
    std::vector<qsizetype> order(ASources.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::sort(order.begin(), order.end(), [&ASources](qsizetype A, qsizetype B) {
        return ASources[size_t(A)].Element < ASources[size_t(B)].Element;
    });
    std::vector<bool> inside(ASources.size());
    bool open = false;
    qsizetype from = 0;
    for (const qsizetype i : order) {
        const qsizetype to = ASources[size_t(i)].Element;
        const QString chunk = QUrl::fromPercentEncoding(AHtml.mid(from, to - from));
        const qsizetype start = chunk.lastIndexOf(QChar(CvValueStart));
        const qsizetype end = chunk.lastIndexOf(QChar(CvValueEnd));
        if (start >= 0 || end >= 0)
            open = start > end;
        inside[size_t(i)] = open;
        from = to;
    }
    return inside;
}

QString ContentId(const QString& ADomain)
{
    if (ADomain.isEmpty())
        return QString();
    const QString id = CvNewMessageId(ADomain);
    return id.mid(1, id.size() - 2);
}

QString Resolved(const QString& APath, const QString& AFolder)
{
    if (QDir::isAbsolutePath(APath))
        return APath;
    return AFolder.isEmpty() ? QString() : QDir(AFolder).filePath(APath);
}

} // namespace

TBodyHtml CvBodyHtml(TBodyFormat AFormat, const QString& AMarkedSource, const QString& AFolder,
                     const QString& AContentIdDomain)
{
    const auto render = [AFormat](const QString& AHtmlOrMarkdown) {
        return AFormat == TBodyFormat::Markdown ? CvMarkdownToHtml(AHtmlOrMarkdown)
                                                : AHtmlOrMarkdown;
    };
    TBodyHtml body;
    body.PlainSource = render(CvEscapedMarkedText(AMarkedSource));
    const QByteArray sent = body.PlainSource.toUtf8();
    const std::vector<TImageSource> sources = ImageSources(sent);
    const bool hasValues = std::any_of(AMarkedSource.begin(), AMarkedSource.end(), IsMark);
    const QByteArray marked =
        hasValues ? ParserSafeMarks(render(CvEscapedKeepingMarks(AMarkedSource))) : sent;
    const std::vector<TImageSource> markedSources = hasValues ? ImageSources(marked) : sources;
    const std::vector<qsizetype> partners = Counterparts(sources, markedSources);
    const std::vector<bool> inside = InsideValues(marked, markedSources);

    QHash<QString, qsizetype> imageOfPath;
    QByteArray fragment;
    qsizetype copied = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const qsizetype partner = partners[i];
        if (partner < 0 || inside[size_t(partner)])
            continue;
        const TSourceRead read = ReadSource(Decoded(markedSources[size_t(partner)].Src));
        if (read.Kind != TSourceKind::Local)
            continue;
        const QString path = Resolved(read.Path, AFolder);
        const QString key = path.isEmpty() ? u'\0' + read.Path : path;
        auto known = imageOfPath.constFind(key);
        if (known == imageOfPath.constEnd()) {
            known = imageOfPath.insert(key, body.Images.size());
            body.Images.append({path, read.Path, ContentId(AContentIdDomain)});
        }
        fragment += sent.mid(copied, sources[i].Begin - copied);
        fragment += "\"cid:" + body.Images[*known].ContentID.toUtf8() + '"';
        copied = sources[i].End;
    }
    fragment += sent.mid(copied);
    body.Fragment = QString::fromUtf8(fragment);
    return body;
}

QList<TBodyImage> CvBodyImages(const TMailJob& AMail, const QStringList& ABody)
{
    const TBodyFormat format = CvBodyFormatFromName(AMail.Value(QStringLiteral("format")));
    if (format == TBodyFormat::PlainText)
        return {};
    return CvBodyHtml(format, ABody.join(u'\n'), AMail.Value(QStringLiteral("html_folder")),
                      QString())
        .Images;
}

QList<TCvInlineFile> CvInlineFiles(const QList<TBodyImage>& AImages)
{
    QList<TCvInlineFile> files;
    for (const TBodyImage& image : AImages)
        if (!image.Path.isEmpty())
            files.append({image.Path, image.ContentID});
    return files;
}
