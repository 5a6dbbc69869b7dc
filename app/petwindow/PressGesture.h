#pragma once

#include <QPointF>

#include <optional>

// Tells a click from a drag: a press becomes a drag once the pointer has moved the platform's
// start-drag distance (QStyleHints::startDragDistance()) from where it went down, and stays
// one; released before that, it is a click. Positions are global, in points.
class PressGesture
{
public:
    enum class Outcome
    {
        click,
        drag
    };

    // Starts following a press, forgetting any earlier one.
    void press(QPointF globalPosition);
    // Follows the pointer of the press in progress, if any.
    void move(QPointF globalPosition);
    // Ends the press in progress; absent when there is none.
    [[nodiscard]] std::optional<Outcome> release();
    // Forgets the press in progress (the window went, say).
    void cancel();

    [[nodiscard]] bool isPressed() const { return m_pressPosition.has_value(); }
    [[nodiscard]] bool isDragging() const { return m_isDragging; }
    // How far the pointer at `globalPosition` is from the press; zero without one.
    [[nodiscard]] QPointF travel(QPointF globalPosition) const;

private:
    std::optional<QPointF> m_pressPosition;
    bool m_isDragging = false;
};
