/*
 * Keeps the position of the press and a drag flag that only press and cancel clear, so a pointer
 * that comes back to its start still ends as a drag.
 */
#include "app/petwindow/PressGesture.h"

#include <QGuiApplication>
#include <QStyleHints>

void PressGesture::press(QPointF globalPosition)
{
    m_pressPosition = globalPosition;
    m_isDragging = false;
}

void PressGesture::move(QPointF globalPosition)
{
    // Asked at each move: the platform's setting may change while the program runs.
    if (m_pressPosition && !m_isDragging
        && travel(globalPosition).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
        m_isDragging = true;
    }
}

std::optional<PressGesture::Outcome> PressGesture::release()
{
    if (!m_pressPosition) {
        return std::nullopt;
    }
    const Outcome outcome = m_isDragging ? Outcome::drag : Outcome::click;
    // The outcome is read first, since cancel clears the flag it is taken from.
    cancel();
    return outcome;
}

void PressGesture::cancel()
{
    m_pressPosition.reset();
    m_isDragging = false;
}

QPointF PressGesture::travel(QPointF globalPosition) const
{
    return m_pressPosition ? globalPosition - *m_pressPosition : QPointF();
}
