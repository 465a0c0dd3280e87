#include "mailing/job/MarkdownBody.h"

#include <cmark.h>

#include <cstdlib>
#include <memory>

QString CvMarkdownToHtml(const QString& AMarkdown)
{
    const QByteArray markdown = AMarkdown.toUtf8();
    // Raw HTML and any link scheme stay: the body is the sender's own.
    const std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(markdown.constData(), size_t(markdown.size()), CMARK_OPT_UNSAFE),
        &std::free);
    return html ? QString::fromUtf8(html.get()) : QString();
}
