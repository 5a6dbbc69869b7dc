#pragma once

#include <QAbstractNativeEventFilter>
#include <QCache>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class PetWindowContent;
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

    [[nodiscard]] QWidget *content() const { return m_content.data(); }

    // Shows the window in front without activating it; shows it again, and raises it, if it
    // is already shown. The desktop and taskbar wishes are restated each time, since a window
    // manager forgets them when a window is withdrawn.
    void present();

    // Moves and sizes the window (Qt's coordinates). Every change the program makes goes
    // through here, so the window can tell its own changes from those the X server reports.
    void placeAt(const QRect &geometry);

    // Whether a compositing manager blends the window (as far as the window knows).
    [[nodiscard]] bool isCompositing() const { return m_compositing; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The bottom-left corner moved: the origin of the window's desktop frame. A resize that
    // keeps that corner (the window growing up and to the right) is not a move.
    void moved();
    void resized();
    void willClose();
    // The pointer drags the window: its top-left corner should go here (Qt's coordinates).
    void dragMoveRequested(QPoint topLeft);

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Press
    {
        std::unique_ptr<QMouseEvent> event;
        QPointF globalPosition;
        QPoint windowTopLeft;
        bool dragging = false;
    };

    // Shape regions in window pixels.
    [[nodiscard]] QRegion interactiveRegion() const;
    [[nodiscard]] QRegion dragRegion() const;
    [[nodiscard]] QRegion drawnShape();
    void scheduleShapeRefresh();
    // Before a repaint, a larger outline is drawn by that repaint rather than on exposure.
    enum class ShapeRefresh
    {
        standalone,
        beforeRepaint
    };
    void refreshShapes(ShapeRefresh refresh = ShapeRefresh::standalone);
    void forgetAppliedShapes();

    bool handleMouse(QMouseEvent *event);
    void noteGeometryChange();
    [[nodiscard]] bool standsAtPlacedGeometry() const;
    void finishSettling();
    // Whether Qt's geometry of the window disagrees with the X server's, so it is no move.
    [[nodiscard]] bool reportsStaleGeometry();
    void resynchronizeGeometry();

    // Owned as a child; watched, since whoever built it may still delete it.
    QPointer<QWidget> m_content;
    PetWindowContent *m_contentShape;
    std::unique_ptr<PetWindowX11> m_x11;
    bool m_compositing = false;
    bool m_shapeRefreshPending = false;
    bool m_isRepainting = false;
    bool m_windowFilterInstalled = false;
    bool m_replayingPress = false;
    std::optional<Press> m_press;
    // The bottom-left corner in Qt's coordinates when the last geometry change was seen.
    std::optional<QPoint> m_lastBottomLeft;
    std::optional<QRect> m_lastPlacedGeometry;
    bool m_isPlacing = false;
    // On X11: whether the window manager has mapped the window. Until it has, the positions
    // Qt reads are those of the window manager placing it, not moves.
    bool m_isMapped = false;
    bool m_isSettling = false;
    std::optional<QRect> m_shownGeometry;
    std::optional<QList<QRect>> m_appliedInputShape;
    // Absent inside: no bounding shape applied; the outer absent: nothing applied yet.
    std::optional<std::optional<QRegion>> m_appliedBoundingShape;
    QCache<QString, QRegion> m_shapeCache;
};
