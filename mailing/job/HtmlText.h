#pragma once
// The plain-text form of an HTML body, for the text/plain part next to it. Parsed as HTML5 (the
// gumbo parser: entities decoded, broken markup repaired as browsers do): block elements
// (paragraphs, headings, divisions, lists, tables, quotes) become paragraphs separated by an
// empty line, a list item or a table row a line of its own; <br> breaks the line; a list item
// begins with "- " or, in a numbered list, its number ("3. "); a link reads "text <url>", or
// just the URL when its text is the URL; an image gives its alt text; <head>, <style>,
// <script>, <template> and <noscript> leave nothing. Blanks are collapsed as a browser shows
// them (kept as they are inside <pre>), and lines are wrapped at 76 characters (a word longer
// than that keeps its own line).
//
// The HTML is the user's text (and values from the recipient list): parsing reads and runs
// nothing, and the walk keeps its own stack, so no nesting depth overflows the thread's stack.
// Never throws.

#include <QStringList>

QStringList CvHtmlToPlainText(const QString& AHtml);
