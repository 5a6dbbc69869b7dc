#pragma once

#include "app/petwindow/PetWindowContent.h"
#include "app/petwindow/PetWindowOutline.h"
#include "app/petwindow/PressGesture.h"

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class DevicePixels;
class PetWindowFramePixmaps;
class PetWindowX11;
class QMouseEvent;

// The pet's own top-level window: borderless, translucent, without shadow, above other windows,
// on every desktop, never focused when shown and without a taskbar or pager entry. It hosts one
// content widget that fills it, tells a click from a drag itself, and keeps its X11 shapes in
// step with what the content draws: only the content's interactive parts take the pointer, and
// where no compositing manager blends the translucent pixels the window takes the outline of
// the drawing, so no dark box shows around the pet.
class PetWindow : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Takes ownership of `content`.
    explicit PetWindow(QWidget *content);
    ~PetWindow() override;

    // Shows the window in front without activating it; shows it again, and raises it, if it
    // is already shown. The desktop and taskbar wishes are restated each time, since a window
    // manager forgets them when a window is withdrawn.
    void present();

    // Moves and sizes the window (Qt's coordinates). Every change the program makes goes
    // through here, so the window can tell its own changes from those the X server reports.
    // The size given here is the window's: the window manager is told it takes no other, and
    // one given to it all the same (by another client, or a manager that ignores the limits)
    // is undone at once, before the content is laid out or drawn at that size.
    void placeAt(const QRect &geometry);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The bottom-left corner moved: the origin of the window's desktop frame. A resize that
    // keeps that corner (the window growing up and to the right) is not a move.
    void moved();
    void resized();
    void willClose();
    // The pointer drags the window: its top-left corner should go here (Qt's coordinates).
    void dragMoveRequested(QPoint topLeft);
    // The pointer that dragged the window was released: the window stands where it was dropped.
    void dragEnded();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // A press held back until it is clear whether it starts a drag or is a click.
    struct HeldPress
    {
        std::unique_ptr<QMouseEvent> event;
        QPoint windowTopLeft;
    };

    // The content's regions in window points.
    [[nodiscard]] QRegion interactiveRegion() const;
    [[nodiscard]] QRegion dragRegion() const;
    void setCompositing(bool compositing);
    void scheduleShapeRefresh();
    // Returns what a larger outline uncovers (window pixels), which the caller draws: only
    // before a repaint or a copy.
    QRegion refreshShapes(PetWindowOutline::Refresh refresh = PetWindowOutline::Refresh::standalone);
    void repaintPixels(const QRegion &pixels);

    // The content's frame part as it is now, copied from a picture the server keeps rather
    // than repainted; whether it was. Qt's backing store keeps the older frame there, so it is
    // repainted whole when a copy cannot be made, and copied again after Qt shows it on exposure.
    bool presentFramePart();
    bool copyFramePart(const PetWindowContent::FramePart &part);
    [[nodiscard]] QImage drawFramePart(const QRect &area, const DevicePixels &pixels) const;
    void repaintStaleFramePart();

    bool handleMouse(QMouseEvent *event);
    void place(const QRect &geometry);
    // Whether `size` is the placed size, but for rounding at a fractional pixel ratio.
    [[nodiscard]] bool isPlacedSize(QSize size) const;
    // Puts the window back at the placed size after a resize from outside; whether it did.
    bool undoForeignResize();
    void noteGeometryChange();
    [[nodiscard]] bool standsAtPlacedGeometry() const;
    void finishSettling();
    // Whether Qt's geometry of the window disagrees with the X server's, so it is no move.
    [[nodiscard]] bool reportsStaleGeometry();
    void resynchronizeGeometry();
    [[nodiscard]] DevicePixels devicePixels() const;
    // Where the X server has the window now, in Qt's points.
    [[nodiscard]] std::optional<QRectF> serverGeometry() const;

    // Owned as a child; watched, since whoever built it may still delete it.
    QPointer<QWidget> m_content;
    PetWindowContent *m_contentShape;
    std::unique_ptr<PetWindowX11> m_x11;
    // Only on X11, with `m_x11`.
    std::unique_ptr<PetWindowOutline> m_outline;
    // Only on X11, with `m_x11`.
    std::unique_ptr<PetWindowFramePixmaps> m_framePixmaps;
    // Whether the screen shows a newer frame part than Qt's backing store holds.
    bool m_frameStoreIsStale = false;
    bool m_shapeRefreshPending = false;
    bool m_isRepainting = false;
    bool m_windowFilterInstalled = false;
    bool m_replayingPress = false;
    PressGesture m_press;
    std::optional<HeldPress> m_heldPress;
    // The bottom-left corner in Qt's coordinates when the last geometry change was seen.
    std::optional<QPoint> m_lastBottomLeft;
    std::optional<QRect> m_lastPlacedGeometry;
    bool m_isPlacing = false;
    // Foreign sizes undone since the placed size was last given, or last reported by the server.
    int m_foreignSizeUndos = 0;
    // On X11: whether the window manager has mapped the window. Until it has, the positions
    // Qt reads are those of the window manager placing it, not moves.
    bool m_isMapped = false;
    bool m_isSettling = false;
    std::optional<QRect> m_shownGeometry;
};
