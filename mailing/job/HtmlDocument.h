#pragma once
// The HTML part of a Markdown or HTML body: a complete small document around the fragment, so
// that readers take it as UTF-8 and show it at a readable width and font whatever their own
// defaults: <!DOCTYPE html>, <meta charset="utf-8">, a <title> of the subject (escaped), and a
// short inline style on the element around the fragment (inline, as many mail readers drop a
// document's <style>). A body that is a document already (it begins, after blanks and
// comments, with <!DOCTYPE or <html) is used as it is: its author chose its head. Never throws.

#include <QString>

QString CvHtmlDocument(const QString& AFragment, const QString& ASubject);
// Whether AHtml begins (after blanks and comments) with <!DOCTYPE or <html, letter case ignored.
bool CvIsHtmlDocument(const QString& AHtml);
