#pragma once

#include <QCache>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>

#include <optional>

class DevicePixels;
class PetWindowContent;
class PetWindowX11;
class QImage;
class QWidget;

// The X11 shapes of the pet window: the input shape, so only the content's interactive parts
// take the pointer, and, where no compositing manager blends the translucent pixels, a bounding
// shape cut from the drawing's outline, so no dark box shows around the pet. Only shapes that
// changed are sent; outlines are kept for reuse by the key the content gives its drawing.
class PetWindowOutline
{
public:
    // Pixels at least this opaque belong to the drawn outline; fainter ones (soft edges) do not.
    static constexpr int kAlphaThreshold = 128;

    // The opaque pixels of a drawing as rectangles in its pixels: rows of spans, with
    // neighbouring rows whose spans are alike merged into one band.
    [[nodiscard]] static QList<QRect> opaqueRectangles(const QImage &image);

    explicit PetWindowOutline(const PetWindowX11 &x11);

    // Whether a compositing manager blends the window; returns whether that changed.
    bool setCompositing(bool compositing);

    // Before a repaint, what a larger outline uncovers is drawn by that repaint rather than on
    // exposure.
    enum class Refresh
    {
        standalone,
        beforeRepaint
    };
    // Sends the shapes that changed: the input shape from `interactiveRegion` (window points),
    // the bounding shape from what `content` (the window's child, or null) draws now, reused
    // when `contentShape` names a drawing seen before. Returns the window pixels a larger outline
    // uncovers, which the caller repaints now (only before a repaint).
    QRegion refresh(QWidget *content, const PetWindowContent *contentShape, const QRegion &interactiveRegion,
        const DevicePixels &pixels, Refresh refresh = Refresh::standalone);
    // As before a repaint, for a caller that copies `copied` (window pixels) instead: nothing is
    // sent, and nothing returned, when the new outline uncovers anything outside it, which only a
    // repaint draws. Otherwise returns what it uncovers inside, which the copy draws.
    [[nodiscard]] std::optional<QRegion> refreshBeforeCopy(QWidget *content, const PetWindowContent *contentShape,
        const QRegion &interactiveRegion, const DevicePixels &pixels, const QRect &copied);
    // The window is shown anew: everything is sent again at the next refresh.
    void forgetApplied();

private:
    // The bounding shape for what `content` draws now; none while a compositing manager blends.
    [[nodiscard]] std::optional<QRegion> wantedBoundingShape(
        QWidget *content, const PetWindowContent *contentShape, const DevicePixels &pixels);
    QRegion apply(const QRegion &interactiveRegion, const std::optional<QRegion> &bounding, const DevicePixels &pixels,
        Refresh refresh);
    [[nodiscard]] QRegion drawnShape(
        QWidget *content, const PetWindowContent *contentShape, const DevicePixels &pixels);

    const PetWindowX11 &m_x11;
    bool m_compositing = false;
    std::optional<QList<QRect>> m_appliedInputShape;
    // Absent inside: no bounding shape applied; the outer absent: nothing applied yet.
    std::optional<std::optional<QRegion>> m_appliedBoundingShape;
    QCache<QString, QRegion> m_shapeCache;
};
