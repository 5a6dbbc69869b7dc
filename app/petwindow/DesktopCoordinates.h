#pragma once

#include <QRect>
#include <QRectF>

// Converts frames between desktop coordinates (origin at the bottom-left of the primary screen,
// y upward) and Qt's global coordinates (origin at the top-left of the virtual desktop, y
// downward). Both are in device-independent pixels, so only the origin and the y direction
// change.
class DesktopCoordinates
{
public:
    // `primaryScreenGeometry` is the primary screen's rectangle in Qt's coordinates.
    explicit DesktopCoordinates(const QRectF &primaryScreenGeometry)
        : m_primaryLeft(primaryScreenGeometry.x())
        , m_primaryBottom(primaryScreenGeometry.y() + primaryScreenGeometry.height())
    { }

    [[nodiscard]] QRectF toDesktop(const QRectF &qtRect) const
    {
        return {qtRect.x() - m_primaryLeft, m_primaryBottom - (qtRect.y() + qtRect.height()), qtRect.width(),
            qtRect.height()};
    }

    [[nodiscard]] QRectF toQt(const QRectF &desktopRect) const
    {
        return {desktopRect.x() + m_primaryLeft, m_primaryBottom - (desktopRect.y() + desktopRect.height()),
            desktopRect.width(), desktopRect.height()};
    }

    // Window geometry is whole pixels: each edge is rounded to the nearest one, so a frame that
    // is already whole maps to exactly the same window rectangle every time.
    [[nodiscard]] QRect toQtWindowGeometry(const QRectF &desktopRect) const;

    bool operator==(const DesktopCoordinates &) const = default;

private:
    double m_primaryLeft;
    double m_primaryBottom;
};
