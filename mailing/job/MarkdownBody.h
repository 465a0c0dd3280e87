#pragma once
// A Markdown body as HTML: CommonMark (with the reference library), raw HTML in the Markdown
// kept, since the author is the user and HTML is what such a body is for. The Markdown is the
// user's text; rendering reads and runs nothing. Never throws (an allocation failure of the
// library gives an empty text).

#include <QString>

// The HTML fragment of AMarkdown (no document around it).
QString CvMarkdownToHtml(const QString& AMarkdown);
