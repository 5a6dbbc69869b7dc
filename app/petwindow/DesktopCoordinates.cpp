/*
 * Rounds converted frames to whole pixels.
 */
#include "app/petwindow/DesktopCoordinates.h"

#include <cmath>

QRect DesktopCoordinates::toQtWindowGeometry(const QRectF &desktopRect) const
{
    const QRectF qtRect = toQt(desktopRect);
    const auto left = static_cast<int>(std::lround(qtRect.x()));
    const auto top = static_cast<int>(std::lround(qtRect.y()));
    const auto right = static_cast<int>(std::lround(qtRect.x() + qtRect.width()));
    const auto bottom = static_cast<int>(std::lround(qtRect.y() + qtRect.height()));
    // Size follows from the rounded edges: x 10.4 with width 20.3 gives edges 10 and 31, so width
    // 21.
    return {left, top, right - left, bottom - top};
}
