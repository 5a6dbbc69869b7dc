#pragma once

#include <QRect>
#include <QRegion>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// What the pet window asks of the widget it hosts. The window is larger than what it draws, so
// the content says which parts take the pointer and which part drags the window. A content
// widget that does not implement this is treated as taking the pointer everywhere.
class PetWindowContent
{
public:
    virtual ~PetWindowContent() = default;

    // The parts that take the pointer (the pet and, while shown, the bubble), in the content
    // widget's coordinates. Clicks anywhere else reach whatever lies beneath the window.
    [[nodiscard]] virtual QRegion interactiveRegion() const = 0;

    // Where a press may start moving the window (the pet itself). A press here that is released
    // before the pointer moves the drag distance still reaches the content as a click.
    [[nodiscard]] virtual QRegion dragRegion() const = 0;

    // Names what is drawn right now: two moments with the same key draw the same shape, so the
    // window can reuse the outline it cut from an earlier drawing. Empty means "do not reuse".
    [[nodiscard]] virtual QString drawnShapeKey() const = 0;

    // Whether a compositing manager blends the window's translucent pixels, told at every show
    // and change. Without one the window shows only what its outline keeps, each pixel as drawn
    // over black: content that can draws opaque up to its edges then.
    virtual void setCompositing(bool /*compositing*/) { }

    // The part of the drawing that changes by itself, frame after frame (the pet), in the
    // content widget's coordinates, and a key naming what it shows now: two moments with the
    // same key show the same pixels there. Nothing else is ever drawn inside that part.
    struct FramePart
    {
        QRect area;
        QString key;
    };
    [[nodiscard]] virtual std::optional<FramePart> framePart() const { return std::nullopt; }

    // Set by the window: shows the frame part as it is now without a repaint, and returns whether
    // it did. The content repaints the part itself when it did not.
    using FramePresenter = std::function<bool()>;
    void setFramePresenter(FramePresenter presenter) { m_framePresenter = std::move(presenter); }

protected:
    PetWindowContent() = default;
    PetWindowContent(const PetWindowContent &) = default;
    PetWindowContent &operator=(const PetWindowContent &) = default;

    // Whether the window showed the frame part as it is now; if not, the caller repaints.
    [[nodiscard]] bool presentFramePart() const { return m_framePresenter && m_framePresenter(); }

private:
    FramePresenter m_framePresenter;
};
