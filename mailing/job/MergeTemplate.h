#pragma once
// One Mustache template of a message (its subject, its body or an attachment path), parsed once
// by the template library and filled for each recipient. The library stays inside this file's
// source: callers see names and text only.
//
// Input: the template and the values are the user's text (untrusted). Rendering never runs or
// opens anything; partials and lambdas are never offered to the library, and a value is never
// read as a template itself. Never throws.
// Thread: an object is used by one thread at a time (the library's renderer is not const);
// copies are deep and independent.

#include "mailing/job/TemplateTags.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

enum class TMergeEscape {
    None,          // plain text: values go in exactly as they are
    PathComponent, // {{x}} in a path: a value's "/" becomes "_", and a value "." or ".." all "_"
    UrlComponent,  // {{x}} in a link: a value's UTF-8 is percent-encoded but A-Z a-z 0-9 - . _ ~
    MarkedValue,   // {{x}} in a Markdown or HTML body: the value marked for escaping later
                   // (MarkedValues.h); {{{x}}} and {{&x}} put the value in raw
};

// A value as one file name in a path (TMergeEscape::PathComponent): "/" becomes "_", and "." or
// ".." all "_". Also for the parts of a local image's path that values filled (BodyImages.h).
QString CvPathComponent(const QString& AValue);

class TMergeTemplate {
public:
    TMergeTemplate(const QString& AText, TMergeEscape AEscape);
    ~TMergeTemplate();
    TMergeTemplate(const TMergeTemplate& AOther);
    TMergeTemplate& operator=(const TMergeTemplate& AOther);

    const QString& Text() const;
    // Empty when the library parsed the template; else its reason ("Unclosed tag at 4"), or
    // "Sections are nested more than 32 deep" for a template not given to it. A template that
    // changes the delimiters is not given to the library either (its tags say so).
    QString Error() const;
    const QList<TTemplateTag>& Tags() const;

    // A name's value as the template looks it up (the name exactly as written there); an empty
    // value counts as empty for sections.
    using TValueOf = std::function<QString(const QString& AName)>;
    // The filled text; the text as given when the template did not parse.
    QString Render(const TValueOf& AValueOf) const;

private:
    struct TParsed;
    std::unique_ptr<TParsed> FParsed;
};
