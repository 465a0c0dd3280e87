#include "platform/ui/CvAnchors.h"

#include <QEvent>
#include <QWidget>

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
