#include "app/petwindow/FrameSaveThrottle.h"

#include <utility>

FrameSaveThrottle::FrameSaveThrottle(ClockCallback now)
    : m_now(std::move(now))
{ }

std::optional<QRectF> FrameSaveThrottle::moved(const QRectF &frame)
{
    const double now = m_now();
    // A frame already waiting keeps its due time: the newer one takes its place.
    if (m_waiting || !mayWriteAt(now)) {
        m_waiting = frame;
        return std::nullopt;
    }
    written(now);
    return frame;
}

std::optional<QRectF> FrameSaveThrottle::takeDue()
{
    const double now = m_now();
    if (!m_waiting || !mayWriteAt(now)) {
        return std::nullopt;
    }
    const QRectF frame = *m_waiting;
    written(now);
    return frame;
}

std::optional<QRectF> FrameSaveThrottle::flush()
{
    if (!m_waiting) {
        return std::nullopt;
    }
    const QRectF frame = *m_waiting;
    written(m_now());
    return frame;
}

void FrameSaveThrottle::noteWritten()
{
    written(m_now());
}

std::optional<double> FrameSaveThrottle::dueAt() const
{
    if (!m_waiting) {
        return std::nullopt;
    }
    const double now = m_now();
    return mayWriteAt(now) ? now : *m_lastWriteAt + kShortestIntervalSeconds;
}

bool FrameSaveThrottle::mayWriteAt(double now) const
{
    // A clock set back never holds a frame back for longer than the interval.
    return !m_lastWriteAt || now >= *m_lastWriteAt + kShortestIntervalSeconds || now < *m_lastWriteAt;
}

void FrameSaveThrottle::written(double now)
{
    m_lastWriteAt = now;
    m_waiting.reset();
}
