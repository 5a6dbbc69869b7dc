/*
 * Scales by the ratio, rounding only for regions.
 */
#include "app/petwindow/DevicePixels.h"

QRectF DevicePixels::toPoints(const QRect &pixels) const
{
    return {pixels.x() / m_ratio, pixels.y() / m_ratio, pixels.width() / m_ratio, pixels.height() / m_ratio};
}

QRectF DevicePixels::toPixels(const QRectF &points) const
{
    return {points.x() * m_ratio, points.y() * m_ratio, points.width() * m_ratio, points.height() * m_ratio};
}

QList<QRect> DevicePixels::toPixels(const QRegion &points) const
{
    QList<QRect> rectangles;
    for (const QRect &rect : points) {
        // At ratio 1.5, points 0 to 1 become pixels 0 to 2 and points 1 to 2 become 1 to 3, so
        // neighbours can overlap.
        rectangles.append(toPixels(QRectF(rect)).toAlignedRect());
    }
    return rectangles;
}
