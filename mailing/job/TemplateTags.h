#pragma once
// The tags of a Mustache template, read the way the template library reads them: "{{" opens a
// tag and the next "}}" closes it ("}}}" after "{{{"); the tag's text is trimmed of ASCII white
// space, and its first character says its kind. The library keeps its parse tree to itself, so
// this scan is how a message knows the names it uses.
//
// Input: the user's template text (untrusted); nothing is interpreted beyond the tags. Never
// throws.

#include <QList>
#include <QString>

enum class TTemplateTagKind {
    Value,           // {{x}}, {{&x}}, {{{x}}}: the value is put in
    Section,         // {{#x}}: the text up to {{/x}} when x is not empty
    InvertedSection, // {{^x}}: the text up to {{/x}} when x is empty
    SectionEnd,      // {{/x}}
    Comment,         // {{!...}}
    Partial,         // {{>x}}: another template
    Delimiters,      // {{=<% %>=}}: other tag delimiters from here on
};

struct TTemplateTag {
    TTemplateTagKind Kind = TTemplateTagKind::Value;
    // Trimmed, without the kind's character; as the library looks it up.
    QString Name;
    // The tag as written, braces included, and where it begins in the text.
    QString Source;
    qsizetype At = 0;
    // {{&x}} or {{{x}}}: the value goes in without the template's escaping.
    bool Raw = false;
};

// The tags of AText in order. The scan stops at a delimiter change (the tags after it are
// written differently) and at an unclosed tag.
QList<TTemplateTag> CvTemplateTags(const QString& AText);

// AText with each standalone line of a section, inverted section, section end or comment tag
// (spaces or tabs, the tag, spaces or tabs, the line break) reduced to the tag, as Mustache
// removes such lines. The library does this itself except for the line of a closing tag whose
// section is left out, which would stay as an empty line; given this text it has nothing left
// to remove.
QString CvJoinStandaloneTags(const QString& AText);
