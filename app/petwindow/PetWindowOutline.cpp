/*
 * Turns the content's interactive region and drawn pixels into the window's two X11 shapes and
 * sends what differs from the last ones sent. Both refresh calls get the wanted outline from
 * wantedBoundingShape(), rendered or cached, and hand it to apply(), which compares it with the
 * m_applied members and updates them. setCompositing() only records the state, so a change reaches
 * the server at the next refresh. After forgetApplied() nothing counts as sent.
 */
#include "app/petwindow/PetWindowOutline.h"

#include "app/petwindow/DevicePixels.h"
#include "app/petwindow/PetWindowContent.h"
#include "app/petwindow/PetWindowX11.h"

#include <QImage>
#include <QStringBuilder>
#include <QWidget>

#include <utility>

namespace {

// Outlines kept for reuse: every frame of a pet's animations, with and without a bubble.
constexpr qsizetype kShapeCacheEntries = 512;

} // namespace

QList<QRect> PetWindowOutline::opaqueRectangles(const QImage &image)
{
    // Scan lines are read as 32-bit pixels; any other format is converted first.
    const bool readable
        = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32;
    const QImage pixels = readable ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QList<QRect> rectangles;
    QList<std::pair<int, int>> bandSpans;
    int bandTop = 0;
    const auto closeBand = [&](int bottom) {
        for (const auto &[left, right] : std::as_const(bandSpans)) {
            rectangles.append(QRect(left, bandTop, right - left, bottom - bandTop));
        }
    };
    QList<std::pair<int, int>> rowSpans;
    for (int y = 0; y < pixels.height(); ++y) {
        rowSpans.clear();
        const auto *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        int x = 0;
        while (x < pixels.width()) {
            while (x < pixels.width() && qAlpha(row[x]) < kAlphaThreshold) {
                ++x;
            }
            const int start = x;
            while (x < pixels.width() && qAlpha(row[x]) >= kAlphaThreshold) {
                ++x;
            }
            if (x > start) {
                rowSpans.append({start, x});
            }
        }
        // Spans are half-open: opaque pixels 2 to 4 give {2, 5}. If rows 0 to 2 have that span and
        // row 3 is blank, closeBand(3) emits one rectangle at (2, 0), 3 wide and 3 high. Blank
        // rows form bands too, but with no spans they emit nothing.
        if (rowSpans != bandSpans) {
            closeBand(y);
            bandSpans = rowSpans;
            bandTop = y;
        }
    }
    // The last band has no differing row after it to close it.
    closeBand(pixels.height());
    return rectangles;
}

PetWindowOutline::PetWindowOutline(const PetWindowX11 &x11)
    : m_x11(x11)
    , m_shapeCache(kShapeCacheEntries)
{ }

bool PetWindowOutline::setCompositing(bool compositing)
{
    return std::exchange(m_compositing, compositing) != compositing;
}

QRegion PetWindowOutline::refresh(QWidget *content, const PetWindowContent *contentShape,
    const QRegion &interactiveRegion, const DevicePixels &pixels, Refresh refresh)
{
    return apply(interactiveRegion, wantedBoundingShape(content, contentShape, pixels), pixels, refresh);
}

std::optional<QRegion> PetWindowOutline::refreshBeforeCopy(QWidget *content, const PetWindowContent *contentShape,
    const QRegion &interactiveRegion, const DevicePixels &pixels, const QRect &copied)
{
    const std::optional<QRegion> bounding = wantedBoundingShape(content, contentShape, pixels);
    const bool isShaped = m_appliedBoundingShape && m_appliedBoundingShape->has_value();
    // Decided before apply(), so a refusal leaves the server and the remembered shapes untouched.
    // If the new outline adds columns 10 to 13 and the copy covers only up to column 11, columns
    // 12 and 13 remain and the caller gets nullopt. Without an applied bounding shape there is
    // nothing to compare, and the call goes ahead.
    if (bounding && isShaped && !((*bounding - **m_appliedBoundingShape) - copied).isEmpty()) {
        return std::nullopt;
    }
    return apply(interactiveRegion, bounding, pixels, Refresh::beforeRepaint);
}

std::optional<QRegion> PetWindowOutline::wantedBoundingShape(
    QWidget *content, const PetWindowContent *contentShape, const DevicePixels &pixels)
{
    return m_compositing ? std::nullopt : std::optional<QRegion>(drawnShape(content, contentShape, pixels));
}

QRegion PetWindowOutline::apply(const QRegion &interactiveRegion, const std::optional<QRegion> &bounding,
    const DevicePixels &pixels, Refresh refresh)
{
    const QList<QRect> input = pixels.toPixels(interactiveRegion);
    if (input != m_appliedInputShape) {
        m_x11.setInputShape(input);
        m_appliedInputShape = input;
    }
    // Two absent shapes compare equal, so a composited window sends its lack of a shape once and
    // then returns here.
    if (m_appliedBoundingShape && *m_appliedBoundingShape == bounding) {
        return {};
    }
    const bool wasShaped = m_appliedBoundingShape && m_appliedBoundingShape->has_value();
    // Needed only at the first send or when the window switches between shaped and unshaped, not
    // when one outline replaces another.
    if (!m_appliedBoundingShape || wasShaped != bounding.has_value()) {
        m_x11.setKeepsPixels(bounding.has_value());
    }
    // A window shown unshaped before uncovers nothing; a shaped one may, and the repaint draws it.
    QRegion uncovered;
    if (refresh == Refresh::beforeRepaint && bounding && wasShaped) {
        uncovered = *bounding - **m_appliedBoundingShape;
        m_x11.setBoundingShape(bounding, PetWindowX11::UncoveredArea::repaintedByCaller);
    } else {
        m_x11.setBoundingShape(bounding);
    }
    m_appliedBoundingShape = bounding;
    return uncovered;
}

void PetWindowOutline::forgetApplied()
{
    m_appliedInputShape.reset();
    m_appliedBoundingShape.reset();
}

QRegion PetWindowOutline::drawnShape(QWidget *content, const PetWindowContent *contentShape, const DevicePixels &pixels)
{
    if (content == nullptr) {
        // An empty region is still a bounding shape to apply(), unlike an absent one, which means
        // unshaped.
        return {};
    }
    const QString contentKey = contentShape != nullptr ? contentShape->drawnShapeKey() : QString();
    // Looked up at every repaint: one pass, and the ratio in thousandths, not as a decimal text.
    const QString key = contentKey.isEmpty() ? QString()
                                             : contentKey % u'|' % QString::number(content->width()) % u'x'
            % QString::number(content->height()) % u'@' % QString::number(qRound64(pixels.ratio() * 1000.0));
    // Content without a key is rendered at every call and its outline is not stored. With a key, a
    // size of 176 by 224 at ratio 1.25 appends "|176x224@1250".
    if (!key.isEmpty()) {
        if (const QRegion *cached = m_shapeCache.object(key)) {
            return *cached;
        }
    }
    // The image is sized in device pixels and given the ratio, so render(), which works in points,
    // fills it and the rectangles come out in pixels.
    QImage image(pixels.toPixels(QSizeF(content->size())).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixels.ratio());
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's own background, which could otherwise make the
    // whole rectangle opaque.
    content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Kept as a region, so comparing outlines and finding what a new one uncovers is one
    // operation at each repaint rather than one per rectangle.
    QRegion outline;
    for (const QRect &rect : opaqueRectangles(image)) {
        outline += rect;
    }
    outline.translate(pixels.toPixels(QPointF(content->pos())).toPoint());
    if (!key.isEmpty()) {
        // The cache owns this copy and may delete it at a later insert, so callers get a region by
        // value and never a pointer into the cache.
        m_shapeCache.insert(key, new QRegion(outline));
    }
    return outline;
}
