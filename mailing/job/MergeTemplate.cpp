#include "mailing/job/MergeTemplate.h"

#include "mailing/job/MarkedValues.h"

#include <kainjow/mustache.hpp>

#include <QByteArray>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace {

namespace mustache = kainjow::mustache;

std::string PathComponent(const std::string& AValue)
{
    return CvPathComponent(QString::fromStdString(AValue)).toStdString();
}

// A value is one component of a link: it cannot add a parameter, a path or a fragment.
std::string UrlComponent(const std::string& AValue)
{
    return QByteArray::fromStdString(AValue).toPercentEncoding().toStdString();
}

// The library's lookups answered from the recipient's values. A value is made when it is first
// asked for and lives until the rendering ends; an empty one is false, so that a section on it
// is left out and an inverted section shown. Sections push their value: "{{.}}" is that value.
class TValueContext final : public mustache::basic_context<std::string> {
public:
    explicit TValueContext(const TMergeTemplate::TValueOf& AValueOf) : FValueOf(AValueOf) {}

    void push(const mustache::data* AData) override { FStack.push_back(AData); }
    void pop() override { FStack.pop_back(); }

    const mustache::data* get(const std::string& AName) const override
    {
        if (AName == ".")
            return FStack.empty() ? nullptr : FStack.back();
        const QString value = FValueOf(QString::fromStdString(AName));
        return &FValues.emplace_back(value.isEmpty() ? mustache::data(false)
                                                     : mustache::data(value.toStdString()));
    }

    const mustache::data* get_partial(const std::string&) const override { return nullptr; }

private:
    const TMergeTemplate::TValueOf& FValueOf;
    std::vector<const mustache::data*> FStack;
    mutable std::deque<mustache::data> FValues; // stable addresses while the library holds them
};

// Deeper sections are refused before the library sees them: it parses and renders sections by
// recursion, keeping each one's text, so some thousands of levels overflow the stack.
constexpr int MaxSectionDepth = 32;

int SectionDepth(const QList<TTemplateTag>& ATags)
{
    int depth = 0;
    int deepest = 0;
    for (const TTemplateTag& tag : ATags) {
        if (tag.Kind == TTemplateTagKind::Section || tag.Kind == TTemplateTagKind::InvertedSection)
            deepest = std::max(deepest, ++depth);
        else if (tag.Kind == TTemplateTagKind::SectionEnd)
            depth = std::max(0, depth - 1);
    }
    return deepest;
}

bool ChangesDelimiters(const QList<TTemplateTag>& ATags)
{
    return std::any_of(ATags.begin(), ATags.end(), [](const TTemplateTag& ATag) {
        return ATag.Kind == TTemplateTagKind::Delimiters;
    });
}

} // namespace

struct TMergeTemplate::TParsed {
    QString Text;
    QList<TTemplateTag> Tags;
    QString Refusal;
    // None for a refused template, or one with other delimiters (whose tags the scan does not
    // follow: the merge refuses it by its tags). The library's render is not const; it changes
    // nothing here for plain values, and each object has a copy of its own (see the header).
    mutable std::optional<mustache::mustache> Template;

    TParsed(const QString& AText, TMergeEscape AEscape) : Text(AText), Tags(CvTemplateTags(AText))
    {
        if (ChangesDelimiters(Tags))
            return;
        if (SectionDepth(Tags) > MaxSectionDepth) {
            Refusal = QStringLiteral("Sections are nested more than %1 deep").arg(MaxSectionDepth);
            return;
        }
        Template.emplace(CvJoinStandaloneTags(AText).toStdString());
        // The reason is told with the positions of the text as written.
        if (!Template->is_valid())
            Template.emplace(AText.toStdString());
        if (AEscape == TMergeEscape::PathComponent)
            Template->set_custom_escape(PathComponent);
        else if (AEscape == TMergeEscape::UrlComponent)
            Template->set_custom_escape(UrlComponent);
        else if (AEscape == TMergeEscape::MarkedValue)
            Template->set_custom_escape([](const std::string& AValue) {
                return CvMarkedValue(QString::fromStdString(AValue)).toStdString();
            });
        else
            Template->set_custom_escape([](const std::string& AValue) { return AValue; });
    }
};

QString CvPathComponent(const QString& AValue)
{
    if (AValue == u"." || AValue == u"..")
        return QString(AValue.size(), u'_');
    QString value = AValue;
    return value.replace(u'/', u'_');
}

TMergeTemplate::TMergeTemplate(const QString& AText, TMergeEscape AEscape)
    : FParsed(std::make_unique<TParsed>(AText, AEscape))
{
}

TMergeTemplate::~TMergeTemplate() = default;

TMergeTemplate::TMergeTemplate(const TMergeTemplate& AOther)
    : FParsed(std::make_unique<TParsed>(*AOther.FParsed))
{
}

TMergeTemplate& TMergeTemplate::operator=(const TMergeTemplate& AOther)
{
    if (this != &AOther)
        FParsed = std::make_unique<TParsed>(*AOther.FParsed);
    return *this;
}

const QString& TMergeTemplate::Text() const
{
    return FParsed->Text;
}

QString TMergeTemplate::Error() const
{
    if (!FParsed->Template)
        return FParsed->Refusal;
    return QString::fromStdString(FParsed->Template->error_message());
}

const QList<TTemplateTag>& TMergeTemplate::Tags() const
{
    return FParsed->Tags;
}

QString TMergeTemplate::Render(const TValueOf& AValueOf) const
{
    if (!FParsed->Template || !FParsed->Template->is_valid())
        return FParsed->Text;
    TValueContext context(AValueOf);
    return QString::fromStdString(FParsed->Template->render(context));
}
