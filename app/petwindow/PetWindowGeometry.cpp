/*
 * Turns a pet scale into a window size and places window frames against a snapshot of the screens.
 * The size and overlay calculations are static and need no layout; the other placements take their
 * visible area from it, ending in a fixed rectangle so that a layout without screens still gives a
 * frame. Validity and clamping test for emptiness first, which keeps non-finite coordinates out of
 * their arithmetic.
 */
#include "app/petwindow/PetWindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

double limitedScale(double scale)
{
    return std::max(std::min(scale, PetWindowGeometry::kMaximumScale), PetWindowGeometry::kMinimumScale);
}

// Measures from the later start to the earlier end: 0 to 10 against 6 to 20 gives 4. A gap would
// come out negative and is raised to 0, since two negative lengths would multiply into a false
// area.
double overlapLength(double aStart, double aLength, double bStart, double bLength)
{
    return std::max(0.0, std::min(aStart + aLength, bStart + bLength) - std::max(aStart, bStart));
}

} // namespace

QSizeF PetWindowGeometry::windowSize(double scale)
{
    // Scale 0.5 is raised to 1 and gives 176 x 224; scale 2 gives 352 x 400, as the extra height
    // does not grow with the scale.
    const double s = std::max(limitedScale(scale), kSmallestWindowScale);
    return {kPetContentSidePoints * s, kPetContentSidePoints * s + kExtraWindowHeightPoints};
}

PetWindowGeometry::BlockingFrame PetWindowGeometry::blockingFrame(int scalePercent, const QRectF &visibleFrame)
{
    const int percent = std::max(std::min(scalePercent, kMaximumOverlayPercent), kMinimumOverlayPercent);
    const double targetWidth = visibleFrame.width() * percent / 100.0;
    const double targetHeight = visibleFrame.height() * percent / 100.0;
    const double widthScale = targetWidth / kPetContentSidePoints;
    // The fixed extra height comes off before dividing because it does not scale. At 50 percent of
    // 1920 x 1080 the width allows 5.45 and the height (540 - 48) / 176 = 2.80, so the height
    // decides and the window becomes 492 x 540.
    const double heightScale = std::max(0.0, targetHeight - kExtraWindowHeightPoints) / kPetContentSidePoints;
    const double effective = std::max(kMinimumScale, std::min({kMaximumScale, widthScale, heightScale}));
    // For an effective scale below 1 the window keeps the size of scale 1, while the smaller scale
    // is still what the caller gets for drawing the pet.
    const QSizeF size = windowSize(effective);

    const double minX = visibleFrame.x();
    const double minY = visibleFrame.y();
    const double maxX = visibleFrame.x() + visibleFrame.width();
    const double maxY = visibleFrame.y() + visibleFrame.height();
    const double midX = visibleFrame.x() + visibleFrame.width() / 2.0;
    const double midY = visibleFrame.y() + visibleFrame.height() / 2.0;
    const double x = std::min(std::max(midX - size.width() / 2.0, minX), maxX - size.width());
    const double y = std::min(std::max(midY - size.height() / 2.0, minY), maxY - size.height());
    return {QRectF(x, y, std::min(size.width(), visibleFrame.width()), std::min(size.height(), visibleFrame.height())),
        effective};
}

QRectF PetWindowGeometry::defaultFrame(double scale) const
{
    const QSizeF size = windowSize(scale);
    const ScreenLayoutSnapshot::Screen *main = m_layout.mainScreen();
    // With y upward, the visible frame's y is its bottom edge. The fallback at scale 1 gives an
    // origin of (600, 24).
    const QRectF visible = main != nullptr ? main->visibleFrame : kFallbackVisibleFrame;
    return {visible.x() + visible.width() - size.width() - kDefaultFrameMarginPoints,
        visible.y() + kDefaultFrameMarginPoints, size.width(), size.height()};
}

bool PetWindowGeometry::isValid(const QRectF &frame) const
{
    if (isEmpty(frame)) {
        return false;
    }
    // Any overlap with area is enough, so a valid frame may still lie mostly off screen and need
    // clamping.
    return std::any_of(m_layout.screens.cbegin(), m_layout.screens.cend(),
        [&frame](const ScreenLayoutSnapshot::Screen &screen) { return intersects(frame, screen.visibleFrame); });
}

QRectF PetWindowGeometry::clamped(const QRectF &frame, std::optional<qsizetype> screen) const
{
    if (isEmpty(frame)) {
        return frame;
    }
    // A usable index wins even when the frame lies on another screen, which moves the frame over.
    // An absent or out-of-range one leads to the search by overlap.
    const ScreenLayoutSnapshot::Screen *chosen = screenAt(screen);
    if (chosen == nullptr) {
        const auto overlapping = std::find_if(m_layout.screens.cbegin(), m_layout.screens.cend(),
            [&frame](
                const ScreenLayoutSnapshot::Screen &candidate) { return intersects(frame, candidate.visibleFrame); });
        chosen = overlapping != m_layout.screens.cend() ? &*overlapping : m_layout.mainScreen();
    }
    const QRectF visible = chosen != nullptr ? chosen->visibleFrame : kFallbackVisibleFrame;
    // Shrinking comes before positioning, so the upper bound for the origin never falls below the
    // lower one. With a visible width of 1920, a frame 176 wide at x 1800 moves to 1744.
    const double width = std::min(frame.width(), visible.width());
    const double height = std::min(frame.height(), visible.height());
    const double x = std::min(std::max(frame.x(), visible.x()), visible.x() + visible.width() - width);
    const double y = std::min(std::max(frame.y(), visible.y()), visible.y() + visible.height() - height);
    return {x, y, width, height};
}

std::optional<qsizetype> PetWindowGeometry::screenHolding(const QRectF &frame) const
{
    std::optional<qsizetype> best;
    double bestArea = 0.0;
    for (qsizetype i = 0; i < m_layout.screens.size(); ++i) {
        const QRectF &screen = m_layout.screens[i].frame;
        const double area = overlapLength(frame.x(), frame.width(), screen.x(), screen.width())
            * overlapLength(frame.y(), frame.height(), screen.y(), screen.height());
        // Starting from 0 with a strict comparison, a frame that only touches a screen finds none,
        // and equal areas keep the lower index.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

QRectF PetWindowGeometry::visibleFrameOf(std::optional<qsizetype> screen) const
{
    if (const ScreenLayoutSnapshot::Screen *chosen = screenAt(screen)) {
        return chosen->visibleFrame;
    }
    if (const ScreenLayoutSnapshot::Screen *main = m_layout.mainScreen()) {
        return main->visibleFrame;
    }
    return kFallbackVisibleFrame;
}

bool PetWindowGeometry::intersects(const QRectF &a, const QRectF &b)
{
    if (isEmpty(a) || isEmpty(b)) {
        return false;
    }
    return overlapLength(a.x(), a.width(), b.x(), b.width()) > 0.0
        && overlapLength(a.y(), a.height(), b.y(), b.height()) > 0.0;
}

bool PetWindowGeometry::isEmpty(const QRectF &frame)
{
    const bool finite = std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height());
    return !finite || !(frame.width() > 0.0) || !(frame.height() > 0.0);
}

// The pointer leads into this object's own layout, so it must not outlive the object.
const ScreenLayoutSnapshot::Screen *PetWindowGeometry::screenAt(std::optional<qsizetype> index) const
{
    if (!index || *index < 0 || *index >= m_layout.screens.size()) {
        return nullptr;
    }
    return &m_layout.screens[*index];
}
