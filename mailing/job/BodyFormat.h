#pragma once
// The form of a composed body: plain text (the default), Markdown or HTML. A job, a template, the
// settings file and a run's record keep it as a name: "markdown" or "html"; plain text is kept
// as no name at all, so that files written before read as plain text. Never throws.

#include <QString>

enum class TBodyFormat { PlainText, Markdown, Html };

// "", "markdown" or "html".
QString CvBodyFormatName(TBodyFormat AFormat);
// The format a name stands for, letter case ignored; an empty or unknown name is plain text.
TBodyFormat CvBodyFormatFromName(const QString& AName);
// Whether AName is one of "plain", "markdown" and "html" (letter case ignored): for a command
// line, which refuses any other.
bool CvIsBodyFormatName(const QString& AName);
