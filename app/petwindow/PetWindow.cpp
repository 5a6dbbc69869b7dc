#include "app/petwindow/PetWindow.h"

#include "app/petwindow/DevicePixels.h"
#include "app/petwindow/PetWindowFramePixmaps.h"
#include "app/petwindow/PetWindowX11.h"
#include "platform/MainThreadTask.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <utility>

namespace {

constexpr auto kWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
    | Qt::WindowDoesNotAcceptFocus;
// Qt's window geometry is whole points; at a fractional pixel ratio it can differ from the
// X server's pixels by rounding.
constexpr qreal kGeometryTolerancePoints = 1.0;
constexpr int kSettleTimeoutMilliseconds = 1000;
// A window manager that insists on a size of its own gets it after this many undos in a row,
// rather than an endless exchange of requests; the controller still never stores that size.
constexpr int kForeignSizeUndosInARow = 3;

} // namespace

PetWindow::PetWindow(QWidget *content)
    : QWidget(nullptr, kWindowFlags)
    , m_content(content != nullptr ? content : new QWidget)
    , m_contentShape(dynamic_cast<PetWindowContent *>(m_content.data()))
    , m_x11(PetWindowX11::forApplication())
    , m_outline(m_x11 ? std::make_unique<PetWindowOutline>(*m_x11) : nullptr)
    , m_framePixmaps(m_x11 ? std::make_unique<PetWindowFramePixmaps>(*m_x11) : nullptr)
{
    setWindowTitle(QStringLiteral("Zorblin"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    m_content->setParent(this);
    m_content->setGeometry(rect());
    if (m_x11) {
        qApp->installNativeEventFilter(this);
    }
    if (m_contentShape != nullptr) {
        m_contentShape->setFramePresenter([this] { return presentFramePart(); });
    }
}

PetWindow::~PetWindow()
{
    // The content goes after the window's own parts.
    if (m_content && m_contentShape != nullptr) {
        m_contentShape->setFramePresenter({});
    }
    if (m_x11) {
        qApp->removeNativeEventFilter(this);
    }
}

void PetWindow::present()
{
    const bool wasVisible = isVisible();
    // The native window must exist before its properties and shapes can be set.
    const auto window = static_cast<xcb_window_t>(winId());
    if (!m_windowFilterInstalled && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
        m_windowFilterInstalled = true;
    }
    if (m_x11) {
        m_x11->attach(window);
        // Asked again at each show, besides following the selection's owner.
        setCompositing(m_x11->isCompositorRunning());
    }
    if (wasVisible) {
        // Raising is a request to the X server; other platforms have nothing to raise.
        if (m_x11) {
            raise();
            m_x11->requestDesktopAndStates();
        }
        return;
    }
    if (m_content) {
        m_content->setGeometry(rect());
    }
    if (m_x11) {
        // Until the window manager has put the window where it was placed, what Qt reads of
        // its position (the manager's frame at the origin, a reparent) is no move of the user.
        m_isSettling = true;
        m_shownGeometry = m_lastPlacedGeometry;
        m_x11->setDesktopAndStateProperties();
        // Shaped before it is mapped, so the window never shows unshaped.
        m_outline->forgetApplied();
        refreshShapes();
    }
    show();
}

bool PetWindow::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_x11 || eventType != QByteArrayLiteral("xcb_generic_event_t")) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (const std::optional<bool> compositing = m_x11->compositorChange(event)) {
        setCompositing(*compositing);
    } else if (m_x11->isMapNotify(event)) {
        m_isMapped = true;
        // A window manager still busy withdrawing the window may have dropped the properties
        // set before the map; as messages to a mapped window they hold.
        m_x11->requestDesktopAndStates();
        MainThreadTask::post(this, [this] {
            resynchronizeGeometry();
            // The window may already stand where it was placed, with no report left to come.
            noteGeometryChange();
        });
        // A window manager that places the window elsewhere for good ends the wait too.
        QTimer::singleShot(kSettleTimeoutMilliseconds, this, [this] { finishSettling(); });
    } else if (m_x11->isUnmapNotify(event)) {
        m_isMapped = false;
    }
    return false;
}

void PetWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    noteGeometryChange();
}

void PetWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A size from outside would be drawn, outlined and stored: 30000 x 30000 pixels cost
    // gigabytes, 1 x 1 hides the pet. The window goes back to its own size first.
    if (undoForeignResize()) {
        return;
    }
    if (m_content) {
        m_content->setGeometry(rect());
    }
    scheduleShapeRefresh();
    noteGeometryChange();
    // A size Qt reads while the window manager still places the window is not saved.
    if (!m_isSettling && !reportsStaleGeometry()) {
        emit resized();
    }
}

void PetWindow::placeAt(const QRect &geometry)
{
    m_foreignSizeUndos = 0;
    place(geometry);
}

void PetWindow::place(const QRect &geometry)
{
    m_lastPlacedGeometry = geometry;
    const bool wasPlacing = std::exchange(m_isPlacing, true);
    // The window manager learns that the window takes no other size, so it refuses a request
    // for another one, from any client, before the server makes room for it. The limits are
    // widened first, so that neither of them forces a resize of its own on the way.
    const QSize size = geometry.size();
    setMinimumSize(minimumSize().boundedTo(size));
    setMaximumSize(maximumSize().expandedTo(size));
    setGeometry(geometry);
    setFixedSize(size);
    m_isPlacing = wasPlacing;
}

bool PetWindow::isPlacedSize(QSize size) const
{
    if (!m_lastPlacedGeometry) {
        return true;
    }
    const auto near = [](int a, int b) { return std::abs(a - b) <= kGeometryTolerancePoints; };
    return near(size.width(), m_lastPlacedGeometry->width()) && near(size.height(), m_lastPlacedGeometry->height());
}

bool PetWindow::undoForeignResize()
{
    if (m_isPlacing || isPlacedSize(size()) || m_foreignSizeUndos >= kForeignSizeUndosInARow) {
        return false;
    }
    ++m_foreignSizeUndos;
    // Where the window stood before: Qt reports a new size before a new position, so the widget
    // still has the old one. The native window is asked first and for the whole rectangle: the
    // window manager may have moved the window to fit the foreign size, and the widget, which has
    // not seen that move yet, would ask for the size alone at the position the manager chose.
    const QRect before(pos(), m_lastPlacedGeometry->size());
    if (QWindow *window = windowHandle()) {
        window->setGeometry(before);
    }
    place(before);
    return true;
}

bool PetWindow::reportsStaleGeometry()
{
    if (!m_x11 || m_isPlacing) {
        return false;
    }
    if (!m_isMapped) {
        return true;
    }
    const std::optional<QRectF> actual = serverGeometry();
    if (!actual) {
        return false;
    }
    const QRect reported = geometry();
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= kGeometryTolerancePoints; };
    if (near(actual->x(), reported.x()) && near(actual->y(), reported.y()) && near(actual->width(), reported.width())
        && near(actual->height(), reported.height())) {
        return false;
    }
    // Qt read the position while the window manager was still reparenting the window, or an
    // earlier change of ours is reported late.
    MainThreadTask::post(this, [this] { resynchronizeGeometry(); });
    return true;
}

void PetWindow::resynchronizeGeometry()
{
    if (!m_x11 || !m_lastPlacedGeometry || geometry() == *m_lastPlacedGeometry) {
        return;
    }
    const std::optional<QRectF> actual = serverGeometry();
    // Where the window stands at what the program asked for last, Qt is told so again;
    // otherwise a newer report is still on its way and settles it.
    if (actual && actual->toRect() == *m_lastPlacedGeometry) {
        place(*m_lastPlacedGeometry);
    }
}

DevicePixels PetWindow::devicePixels() const
{
    return DevicePixels(devicePixelRatioF());
}

std::optional<QRectF> PetWindow::serverGeometry() const
{
    const std::optional<QRect> actual = m_x11 ? m_x11->windowGeometry() : std::nullopt;
    return actual ? std::optional<QRectF>(devicePixels().toPoints(*actual)) : std::nullopt;
}

bool PetWindow::standsAtPlacedGeometry() const
{
    const std::optional<QRectF> actual = serverGeometry();
    if (!actual || !m_lastPlacedGeometry) {
        return false;
    }
    return std::abs(actual->x() - m_lastPlacedGeometry->x()) <= kGeometryTolerancePoints
        && std::abs(actual->y() - m_lastPlacedGeometry->y()) <= kGeometryTolerancePoints;
}

void PetWindow::finishSettling()
{
    if (!m_isSettling) {
        return;
    }
    m_isSettling = false;
    noteGeometryChange();
}

void PetWindow::noteGeometryChange()
{
    if (m_isSettling) {
        if (!m_isMapped || !m_lastPlacedGeometry || geometry() != *m_lastPlacedGeometry || !standsAtPlacedGeometry()) {
            return;
        }
        m_isSettling = false;
        // Standing where it was shown is no move; standing where it was placed since is one.
        if (m_shownGeometry) {
            m_lastBottomLeft = m_shownGeometry->bottomLeft() + QPoint(0, 1);
            if (m_shownGeometry->size() != size()) {
                emit resized();
            }
        }
    }
    if (reportsStaleGeometry()) {
        return;
    }
    // Qt anchors windows at their top-left corner and the desktop frame at the bottom-left:
    // either event can be a move of the desktop frame, and a Qt move can be none.
    const QPoint bottomLeft(x(), y() + height());
    if (m_lastBottomLeft != bottomLeft) {
        m_lastBottomLeft = bottomLeft;
        emit moved();
    }
}

void PetWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        emit willClose();
    }
}

void PetWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_press.cancel();
    m_heldPress.reset();
    // Shown again, the window shows what the backing store holds.
    repaintStaleFramePart();
    if (m_framePixmaps) {
        m_framePixmaps->clear();
    }
}

bool PetWindow::event(QEvent *event)
{
    // The outline goes first, so the repaint that follows draws what a larger one uncovers.
    if (event->type() != QEvent::UpdateRequest) {
        return QWidget::event(event);
    }
    repaintPixels(refreshShapes(PetWindowOutline::Refresh::beforeRepaint));
    const QScopedValueRollback repainting(m_isRepainting, true);
    const bool handled = QWidget::event(event);
    // The repaint's flush normally carried the outline to the server; this sends it when
    // there was nothing to repaint, and costs nothing otherwise.
    if (m_x11) {
        m_x11->flush();
    }
    return handled;
}

void PetWindow::paintEvent(QPaintEvent *)
{
    // Nothing of its own to draw; a repaint means the content may have a new outline, unless
    // the outline was just taken for this very repaint.
    if (!m_isRepainting) {
        scheduleShapeRefresh();
    }
}

bool PetWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::Resize:
            // The server has the placed size: undos of foreign sizes before are over.
            if (isPlacedSize(static_cast<QResizeEvent *>(event)->size())) {
                m_foreignSizeUndos = 0;
            }
            break;
        case QEvent::Expose:
            // Qt answers by showing its backing store, after this filter: the newer frame part
            // is copied again once it has.
            if (m_frameStoreIsStale) {
                MainThreadTask::post(this, [this] {
                    if (m_frameStoreIsStale && !presentFramePart()) {
                        repaintStaleFramePart();
                    }
                });
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return handleMouse(static_cast<QMouseEvent *>(event));
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool PetWindow::handleMouse(QMouseEvent *event)
{
    if (m_replayingPress) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton || m_press.isPressed()
            || !dragRegion().contains(event->position().toPoint())) {
            return false;
        }
        m_press.press(event->globalPosition());
        m_heldPress = HeldPress {std::unique_ptr<QMouseEvent>(static_cast<QMouseEvent *>(event->clone())), pos()};
        return true;
    case QEvent::MouseButtonDblClick:
        // The second press of a double click is a press like the first.
        return m_press.isPressed() && event->button() == Qt::LeftButton;
    case QEvent::MouseMove:
        if (!m_press.isPressed()) {
            return false;
        }
        m_press.move(event->globalPosition());
        if (m_press.isDragging()) {
            emit dragMoveRequested(m_heldPress->windowTopLeft + m_press.travel(event->globalPosition()).toPoint());
        }
        return true;
    case QEvent::MouseButtonRelease: {
        if (!m_press.isPressed() || event->button() != Qt::LeftButton) {
            return false;
        }
        const HeldPress held = *std::exchange(m_heldPress, std::nullopt);
        if (m_press.release() == PressGesture::Outcome::drag) {
            emit dragEnded();
            return true;
        }
        // A click: the held press reaches the content now, and the release after it.
        m_replayingPress = true;
        QCoreApplication::sendEvent(windowHandle(), held.event.get());
        m_replayingPress = false;
        return false;
    }
    default:
        return false;
    }
}

QRegion PetWindow::interactiveRegion() const
{
    if (!m_content) {
        return {};
    }
    if (m_contentShape == nullptr) {
        return QRegion(rect());
    }
    return m_contentShape->interactiveRegion().translated(m_content->pos()) & rect();
}

QRegion PetWindow::dragRegion() const
{
    if (!m_content) {
        return {};
    }
    if (m_contentShape == nullptr) {
        return QRegion(rect());
    }
    return m_contentShape->dragRegion().translated(m_content->pos()) & rect();
}

void PetWindow::setCompositing(bool compositing)
{
    if (m_content && m_contentShape != nullptr) {
        m_contentShape->setCompositing(compositing);
    }
    if (m_outline->setCompositing(compositing)) {
        scheduleShapeRefresh();
    }
}

void PetWindow::scheduleShapeRefresh()
{
    if (!m_x11 || m_shapeRefreshPending) {
        return;
    }
    m_shapeRefreshPending = true;
    MainThreadTask::post(this, [this] {
        m_shapeRefreshPending = false;
        refreshShapes();
    });
}

QRegion PetWindow::refreshShapes(PetWindowOutline::Refresh refresh)
{
    if (!m_outline || !testAttribute(Qt::WA_WState_Created)) {
        return {};
    }
    // The content's interface is asked for only while the content is there.
    const PetWindowContent *contentShape = m_content ? m_contentShape : nullptr;
    return m_outline->refresh(m_content.data(), contentShape, interactiveRegion(), devicePixels(), refresh);
}

void PetWindow::repaintPixels(const QRegion &pixels)
{
    const DevicePixels devicePixels = this->devicePixels();
    for (const QRect &rect : pixels) {
        update(devicePixels.toPoints(rect).toAlignedRect());
    }
}

bool PetWindow::presentFramePart()
{
    const std::optional<PetWindowContent::FramePart> part
        = m_content && m_contentShape != nullptr ? m_contentShape->framePart() : std::nullopt;
    if (!part) {
        return false;
    }
    if (copyFramePart(*part)) {
        m_frameStoreIsStale = true;
        return true;
    }
    repaintStaleFramePart();
    return false;
}

bool PetWindow::copyFramePart(const PetWindowContent::FramePart &part)
{
    const qreal ratio = devicePixelRatioF();
    // At a fractional ratio a repaint samples the frame at other pixel edges than a drawing of
    // the part alone would, and the two would not join.
    if (!m_framePixmaps || !m_isMapped || !isVisible() || ratio != std::round(ratio)) {
        return false;
    }
    const QRect area = part.area.translated(m_content->pos());
    if (!rect().contains(area)) {
        return false;
    }
    const DevicePixels pixels(ratio);
    const QRect target = pixels.toPixels(QRectF(area)).toAlignedRect();
    // The outline goes first, as before a repaint. One that uncovers more than the part (a bubble
    // that came) waits for the repaint, which draws the frame too, so the screen never shows an
    // outline before its pixels.
    const std::optional<QRegion> uncovered
        = m_outline->refreshBeforeCopy(m_content.data(), m_contentShape, interactiveRegion(), pixels, target);
    if (!uncovered) {
        return false;
    }
    const bool copied = m_framePixmaps->show(part.key, target, [&] { return drawFramePart(part.area, pixels); });
    if (!copied) {
        repaintPixels(*uncovered);
    }
    m_x11->flush();
    return copied;
}

QImage PetWindow::drawFramePart(const QRect &area, const DevicePixels &pixels) const
{
    QImage picture(pixels.toPixels(QRectF(area)).toAlignedRect().size(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(pixels.ratio());
    picture.fill(Qt::transparent);
    // The content's own drawing of the part alone, without its children or background.
    m_content->render(&picture, QPoint(), QRegion(area), QWidget::RenderFlags());
    return picture;
}

void PetWindow::repaintStaleFramePart()
{
    if (!std::exchange(m_frameStoreIsStale, false) || !m_content || m_contentShape == nullptr) {
        return;
    }
    if (const std::optional<PetWindowContent::FramePart> part = m_contentShape->framePart()) {
        m_content->update(part->area);
    }
}
