#pragma once

#include "core/ClockCallback.h"

#include <QRectF>

#include <optional>

// Decides when a moved window's frame may be written to the defaults store. Every write
// replaces the file and syncs it to the disk, while a drag moves the window at the pointer's
// rate: the first move of a burst is written at once, and writes then stay at least
// kShortestIntervalSeconds apart. A move that comes sooner waits, replacing any frame that
// waited before it, until its owner asks for it when that time is up; so the last position
// is never unsaved for longer than the interval. A flush (the window closing, say) takes the
// waiting frame at once. A frame it hands out counts as written.
class FrameSaveThrottle
{
public:
    static constexpr double kShortestIntervalSeconds = 0.25;

    explicit FrameSaveThrottle(ClockCallback now);

    // The window moved to `frame`: the frame to write now, or nothing while it waits.
    [[nodiscard]] std::optional<QRectF> moved(const QRectF &frame);
    // The waiting frame once its time has come; nothing before then, or when none waits.
    [[nodiscard]] std::optional<QRectF> takeDue();
    // The waiting frame at once, whatever the time; nothing when none waits.
    [[nodiscard]] std::optional<QRectF> flush();
    // A frame was written by other means: a waiting one is older, and the interval starts now.
    void noteWritten();

    [[nodiscard]] bool hasWaitingFrame() const { return m_waiting.has_value(); }
    // The clock time at which the waiting frame is due (now, once it is); absent when none waits.
    [[nodiscard]] std::optional<double> dueAt() const;

private:
    [[nodiscard]] bool mayWriteAt(double now) const;
    void written(double now);

    ClockCallback m_now;
    std::optional<double> m_lastWriteAt;
    std::optional<QRectF> m_waiting;
};
