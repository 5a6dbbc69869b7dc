#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QRegion>

// Converts between Qt's device-independent points and the pixels of the X server at one device
// pixel ratio. Shapes and the server's geometry are in pixels; Qt's window geometry is in points.
class DevicePixels
{
public:
    explicit DevicePixels(qreal devicePixelRatio)
        : m_ratio(devicePixelRatio)
    { }

    [[nodiscard]] qreal ratio() const { return m_ratio; }

    [[nodiscard]] QRectF toPoints(const QRect &pixels) const;
    [[nodiscard]] QRectF toPixels(const QRectF &points) const;
    [[nodiscard]] QPointF toPixels(QPointF points) const { return points * m_ratio; }
    [[nodiscard]] QSizeF toPixels(QSizeF points) const { return points * m_ratio; }
    // Each rectangle grown to the whole pixels it touches, so nothing of it is cut off.
    [[nodiscard]] QList<QRect> toPixels(const QRegion &points) const;

private:
    qreal m_ratio;
};
