#include "mailing/job/HtmlText.h"

#include <gumbo.h>

#include <memory>
#include <vector>

namespace {

constexpr qsizetype WrapColumn = 76;

bool IsDropped(GumboTag ATag)
{
    return ATag == GUMBO_TAG_HEAD || ATag == GUMBO_TAG_STYLE || ATag == GUMBO_TAG_SCRIPT ||
           ATag == GUMBO_TAG_TEMPLATE || ATag == GUMBO_TAG_NOSCRIPT;
}

// Elements that end a line of their own but do not need an empty line around them.
bool IsLine(GumboTag ATag)
{
    return ATag == GUMBO_TAG_LI || ATag == GUMBO_TAG_TR || ATag == GUMBO_TAG_DT ||
           ATag == GUMBO_TAG_DD || ATag == GUMBO_TAG_CAPTION;
}

bool IsParagraph(GumboTag ATag)
{
    switch (ATag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
        return true;
    default:
        return false;
    }
}

QString Attribute(const GumboNode& ANode, const char* AName)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&ANode.v.element.attributes, AName);
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

// Greedy wrap of one line at WrapColumn, its leading blanks kept; continuation lines get
// AIndent.
void Wrap(const QString& ALine, const QString& AIndent, QStringList& VLines)
{
    qsizetype lead = 0;
    while (lead < ALine.size() && ALine[lead] == u' ')
        ++lead;
    QString line = ALine.left(lead);
    bool empty = true;
    for (const QString& word : ALine.mid(lead).split(u' ', Qt::SkipEmptyParts)) {
        if (!empty && line.size() + 1 + word.size() > WrapColumn) {
            VLines << line;
            line = AIndent;
            empty = true;
        }
        if (!empty)
            line += u' ';
        line += word;
        empty = false;
    }
    if (!empty)
        VLines << line;
}

class TPlainText {
public:
    QStringList Lines() &&
    {
        EndLine();
        return std::move(FLines);
    }

    void Text(const QString& AText)
    {
        if (FPre > 0) {
            FLine += AText;
            FAfterBreak = false;
            return;
        }
        for (const QChar c : AText) {
            if (c.isSpace() && c != QChar(0xA0)) {
                FSpace = !FLine.isEmpty() && !FLine.endsWith(u' ');
                continue;
            }
            if (FSpace)
                FLine += u' ';
            FSpace = false;
            FLine += c;
            FAfterBreak = false;
        }
    }

    // <br>: ends the line; a second one in a row leaves an empty line.
    void Break()
    {
        if (!FLine.trimmed().isEmpty())
            EndLine();
        else if (FAfterBreak)
            Put({QString()});
        FAfterBreak = true;
    }

    void StartLine(const QString& APrefix)
    {
        EndLine();
        FLine = APrefix;
        FIndent = QString(APrefix.size(), u' ');
    }

    void EndLine()
    {
        QStringList lines;
        if (FPre > 0)
            lines = FLine.split(u'\n');
        else
            Wrap(FLine, FIndent, lines);
        if (!FLine.trimmed().isEmpty())
            Put(lines);
        FLine.clear();
        FSpace = false;
    }

    void EndParagraph()
    {
        EndLine();
        FParagraphPending = true;
        FAfterBreak = false;
        FIndent.clear();
    }

    // Where a link's own text begins, and that text.
    qsizetype Mark() const { return FLine.size(); }
    QString Since(qsizetype AMark) const { return FLine.mid(AMark).trimmed(); }

    int FPre = 0;

private:
    void Put(const QStringList& ALines)
    {
        if (FParagraphPending && !FLines.isEmpty())
            FLines << QString();
        FParagraphPending = false;
        FLines += ALines;
    }

    QStringList FLines;
    QString FLine;
    QString FIndent;
    bool FSpace = false;
    bool FAfterBreak = false;
    bool FParagraphPending = false;
};

struct TFrame {
    const GumboNode* Node;
    unsigned Next = 0;  // the next child to visit
    qsizetype Mark = 0; // where a link's text began
    int Number = 0;     // the next item number of an <ol>
};

class TWalk {
public:
    explicit TWalk(TPlainText& AOut) : FOut(AOut) {}

    void Run(const GumboNode* ARoot)
    {
        std::vector<TFrame> stack{{ARoot}};
        while (!stack.empty()) {
            TFrame& frame = stack.back();
            const GumboNode& node = *frame.Node;
            const GumboVector* children = node.type == GUMBO_NODE_DOCUMENT
                                              ? &node.v.document.children
                                              : &node.v.element.children;
            if (frame.Next < children->length) {
                const auto* child = static_cast<const GumboNode*>(children->data[frame.Next++]);
                if (Enter(*child, stack))
                    stack.push_back({child, 0, FOut.Mark(), ListStart(*child)});
                continue;
            }
            if (node.type == GUMBO_NODE_ELEMENT)
                Leave(node, stack);
            stack.pop_back();
        }
    }

private:
    static int ListStart(const GumboNode& ANode)
    {
        if (ANode.type != GUMBO_NODE_ELEMENT || ANode.v.element.tag != GUMBO_TAG_OL)
            return 0;
        bool ok = false;
        const int start = Attribute(ANode, "start").toInt(&ok);
        return ok ? start : 1;
    }

    // Handles a node; true when its children are to be visited.
    bool Enter(const GumboNode& ANode, std::vector<TFrame>& AStack)
    {
        switch (ANode.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            FOut.Text(QString::fromUtf8(ANode.v.text.text));
            return false;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:
            return false;
        }
        const GumboTag tag = ANode.v.element.tag;
        if (IsDropped(tag) || ANode.type == GUMBO_NODE_TEMPLATE)
            return false;
        if (tag == GUMBO_TAG_BR) {
            FOut.Break();
            return false;
        }
        if (tag == GUMBO_TAG_IMG) {
            FOut.Text(Attribute(ANode, "alt"));
            return false;
        }
        if (tag == GUMBO_TAG_LI) {
            FOut.StartLine(ItemPrefix(AStack));
            ++FOpenItems;
            return true;
        }
        if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
            FOut.Text(QStringLiteral(" "));
            return true;
        }
        // The child is not on the stack yet: the stack's top is its parent.
        if (IsParagraph(tag) && FOpenItems == 0)
            FOut.EndParagraph();
        else if (IsLine(tag) || IsParagraph(tag))
            FOut.EndLine();
        if (tag == GUMBO_TAG_PRE)
            ++FOut.FPre;
        return true;
    }

    void Leave(const GumboNode& ANode, const std::vector<TFrame>& AStack)
    {
        const TFrame& AFrame = AStack.back();
        const GumboTag tag = ANode.v.element.tag;
        if (tag == GUMBO_TAG_A) {
            const QString url = Attribute(ANode, "href").trimmed();
            if (!url.isEmpty() && FOut.Since(AFrame.Mark) != url)
                FOut.Text(FOut.Since(AFrame.Mark).isEmpty() ? url
                                                            : QStringLiteral(" <%1>").arg(url));
        }
        if (tag == GUMBO_TAG_LI)
            --FOpenItems;
        if (IsParagraph(tag) && FOpenItems == 0)
            FOut.EndParagraph();
        else if (IsLine(tag) || IsParagraph(tag))
            FOut.EndLine();
        if (tag == GUMBO_TAG_PRE)
            --FOut.FPre;
    }

    static QString ItemPrefix(std::vector<TFrame>& AStack)
    {
        int depth = 0;
        TFrame* list = nullptr;
        for (auto it = AStack.rbegin(); it != AStack.rend(); ++it) {
            const GumboNode& node = *it->Node;
            if (node.type != GUMBO_NODE_ELEMENT)
                continue;
            const GumboTag tag = node.v.element.tag;
            if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) {
                if (!list)
                    list = &*it;
                ++depth;
            }
        }
        const QString indent(2 * std::max(0, depth - 1), u' ');
        if (list && list->Node->v.element.tag == GUMBO_TAG_OL)
            return indent + QStringLiteral("%1. ").arg(list->Number++);
        return indent + QStringLiteral("- ");
    }

    TPlainText& FOut;
    // List items open around the node: a list or paragraph in one gets no empty lines.
    int FOpenItems = 0;
};

} // namespace

QStringList CvHtmlToPlainText(const QString& AHtml)
{
    const QByteArray html = AHtml.toUtf8();
    const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size())),
        [](GumboOutput* AOutput) { gumbo_destroy_output(&kGumboDefaultOptions, AOutput); });
    TPlainText text;
    if (output)
        TWalk(text).Run(output->document);
    QStringList lines = std::move(text).Lines();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
