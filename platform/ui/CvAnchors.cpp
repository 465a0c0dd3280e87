#include "platform/ui/CvAnchors.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

// One axis: position and length for a container length, given the design values.
std::pair<int, int> Span(int APos, int ALength, int ADesignExtent, int AExtent, bool ANear,
                         bool AFar)
{
    const int FarMargin = ADesignExtent - (APos + ALength);
    if (ANear && AFar)
        return {APos, std::max(0, AExtent - FarMargin - APos)};
    if (AFar)
        return {AExtent - FarMargin - ALength, ALength};
    return {APos, ALength};
}

// One control along one axis: where it stands at the design size, and how it follows the
// container when that shrinks by d: its near edge moves by -d when only the far side is
// anchored, its far edge when the far side is anchored at all.
struct TAxisItem {
    int Start;
    int End;
    int Minimum; // the shortest it may become, for a control anchored on both sides
    bool Near;
    bool Far;
    int Across0; // the design range across the axis
    int Across1;

    bool StartMoves() const { return Far && !Near; }
    bool EndMoves() const { return Far; }
};

} // namespace

TCvAnchorLayout::TCvAnchorLayout(QWidget* AContainer, QSize ADesignSize)
    : QObject(AContainer), FContainer(AContainer), FDesignSize(ADesignSize)
{
    FContainer->installEventFilter(this);
}

void TCvAnchorLayout::Place(QWidget* AControl, QRect ADesignRect, TCvAnchors AAnchors)
{
    FItems.push_back({AControl, ADesignRect, AAnchors});
    AControl->setGeometry(GeometryFor(FContainer->size(), ADesignRect, AAnchors));
}

QRect TCvAnchorLayout::GeometryFor(QSize ASize, QRect ADesignRect, TCvAnchors AAnchors) const
{
    const auto [X, W] =
        Span(ADesignRect.x(), ADesignRect.width(), FDesignSize.width(), ASize.width(),
             AAnchors.testFlag(TCvAnchor::Left), AAnchors.testFlag(TCvAnchor::Right));
    const auto [Y, H] =
        Span(ADesignRect.y(), ADesignRect.height(), FDesignSize.height(), ASize.height(),
             AAnchors.testFlag(TCvAnchor::Top), AAnchors.testFlag(TCvAnchor::Bottom));
    return QRect(X, Y, W, H);
}

int TCvAnchorLayout::MostShrink(bool AHorizontal) const
{
    const int Extent = AHorizontal ? FDesignSize.width() : FDesignSize.height();
    std::vector<TAxisItem> Items;
    for (const TItem& Item : FItems) {
        const QRect R = Item.DesignRect;
        const QSize Hint = Item.Control->minimumSizeHint();
        TAxisItem A;
        A.Start = AHorizontal ? R.left() : R.top();
        A.End = A.Start + (AHorizontal ? R.width() : R.height());
        A.Minimum = std::max(0, AHorizontal ? Hint.width() : Hint.height());
        A.Near = Item.Anchors.testFlag(AHorizontal ? TCvAnchor::Left : TCvAnchor::Top);
        A.Far = Item.Anchors.testFlag(AHorizontal ? TCvAnchor::Right : TCvAnchor::Bottom);
        A.Across0 = AHorizontal ? R.top() : R.left();
        A.Across1 = A.Across0 + (AHorizontal ? R.height() : R.width());
        Items.push_back(A);
    }
    int Most = Extent;
    for (const TAxisItem& A : Items) {
        if (A.Near && A.Far)
            Most = std::min(Most, std::max(0, A.End - A.Start - A.Minimum));
        else if (A.StartMoves())
            Most = std::min(Most, std::max(0, A.Start));
        else
            Most = std::min(Most, std::max(0, Extent - A.End));
        // A control that moves towards one that stays must not reach it.
        for (const TAxisItem& B : Items) {
            const bool SideBySide = A.Across0 < B.Across1 && B.Across0 < A.Across1;
            if (&A != &B && SideBySide && A.End <= B.Start && B.StartMoves() && !A.EndMoves())
                Most = std::min(Most, B.Start - A.End);
        }
    }
    return Most;
}

QSize TCvAnchorLayout::MinimumSize() const
{
    return {FDesignSize.width() - MostShrink(true), FDesignSize.height() - MostShrink(false)};
}

void TCvAnchorLayout::Apply()
{
    for (const TItem& Item : FItems)
        Item.Control->setGeometry(GeometryFor(FContainer->size(), Item.DesignRect, Item.Anchors));
}

bool TCvAnchorLayout::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FContainer && AEvent->type() == QEvent::Resize)
        Apply();
    return QObject::eventFilter(AWatched, AEvent);
}
