#pragma once

#include "app/petwindow/ScreenLayoutSnapshot.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

// The frame calculations of the pet window, in desktop coordinates (points, origin at the
// bottom-left of the primary screen, y upward). They keep no state: each is a function of its
// arguments and of the screen layout the object was made with.
class PetWindowGeometry
{
public:
    static constexpr double kPetContentSidePoints = 176.0;
    static constexpr double kExtraWindowHeightPoints = 48.0;
    static constexpr double kMinimumScale = 0.5;
    static constexpr double kMaximumScale = 3.0;
    // Below this scale the pet is drawn smaller in a window of this scale's size, so the bubble
    // above it keeps the room it has there: the longest reminder with its buttons fits it in
    // either language. What is not drawn is see-through and lets the pointer through.
    static constexpr double kSmallestWindowScale = 1.0;
    static constexpr double kDefaultFrameMarginPoints = 24.0;
    static constexpr int kMinimumOverlayPercent = 10;
    static constexpr int kMaximumOverlayPercent = 90;
    static constexpr QRectF kFallbackVisibleFrame {0.0, 0.0, 800.0, 600.0};

    struct BlockingFrame
    {
        QRectF frame;
        double effectiveScale = 1.0;
    };

    explicit PetWindowGeometry(ScreenLayoutSnapshot layout)
        : m_layout(std::move(layout))
    { }

    // The window for a pet scale; never smaller than at `kSmallestWindowScale`.
    [[nodiscard]] static QSizeF windowSize(double scale);
    [[nodiscard]] static BlockingFrame blockingFrame(int scalePercent, const QRectF &visibleFrame);

    // The bottom-right corner of the main screen's visible frame, inset by the margin.
    [[nodiscard]] QRectF defaultFrame(double scale) const;
    // Whether a remembered frame is still usable: not empty and on some screen.
    [[nodiscard]] bool isValid(const QRectF &frame) const;
    // The frame held inside the visible frame of `screen` (an index into the layout), or of the
    // first screen it overlaps, or of the main screen, or the fallback.
    [[nodiscard]] QRectF clamped(const QRectF &frame, std::optional<qsizetype> screen) const;

    // The screen that holds most of `frame`; absent when it lies on none.
    [[nodiscard]] std::optional<qsizetype> screenHolding(const QRectF &frame) const;
    // The visible frame of `screen`, else of the main screen, else the fallback.
    [[nodiscard]] QRectF visibleFrameOf(std::optional<qsizetype> screen) const;

    // Overlap of two frames with some area; frames that only touch do not intersect.
    [[nodiscard]] static bool intersects(const QRectF &a, const QRectF &b);
    // Frames without area (zero or negative width or height), and those with a coordinate that
    // is not a finite number.
    [[nodiscard]] static bool isEmpty(const QRectF &frame);

private:
    [[nodiscard]] const ScreenLayoutSnapshot::Screen *screenAt(std::optional<qsizetype> index) const;

    ScreenLayoutSnapshot m_layout;
};
