#pragma once
// Defines TCvAnchorLayout.
// Designer-style anchors: controls are placed at design positions inside a container of a
// design size, and keep their distances to the container edges they are anchored to when the
// container is resized. Anchored to both opposite edges, a control stretches; to neither, it
// keeps its design position.

#include <QFlags>
#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

enum class TCvAnchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(TCvAnchors, TCvAnchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCvAnchors)

inline constexpr TCvAnchors CvAnchorsLeftTop = TCvAnchor::Left | TCvAnchor::Top;
inline constexpr TCvAnchors CvAnchorsLeftTopRight = CvAnchorsLeftTop | TCvAnchor::Right;
inline constexpr TCvAnchors CvAnchorsTopRight = TCvAnchor::Top | TCvAnchor::Right;
inline constexpr TCvAnchors CvAnchorsAll = CvAnchorsLeftTopRight | TCvAnchor::Bottom;

// Owned by its container (Qt parent); watches the container's resizes.
class TCvAnchorLayout : public QObject {
public:
    TCvAnchorLayout(QWidget* AContainer, QSize ADesignSize);

    // AControl must be a child of the container.
    void Place(QWidget* AControl, QRect ADesignRect, TCvAnchors AAnchors);
    // Design geometry of AControl for a container of ASize (exposed for tests).
    QRect GeometryFor(QSize ASize, QRect ADesignRect, TCvAnchors AAnchors) const;
    // The smallest container size at which every stretching control keeps at least its
    // minimum size hint, no control leaves the container, and no two controls that stand apart
    // at the design size come to overlap; never larger than the design size.
    QSize MinimumSize() const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    struct TItem {
        QWidget* Control;
        QRect DesignRect;
        TCvAnchors Anchors;
    };
    void Apply();
    // How far the container may shrink along one axis (horizontal when AHorizontal).
    int MostShrink(bool AHorizontal) const;

    QWidget* FContainer;
    QSize FDesignSize;
    std::vector<TItem> FItems;
};
