#include "app/petwindow/PetWindow.h"

#include "app/petwindow/PetWindowContent.h"
#include "app/petwindow/PetWindowX11.h"
#include "platform/MainThreadTask.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStringBuilder>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <utility>

namespace {

constexpr auto kWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
    | Qt::WindowDoesNotAcceptFocus;
// Pixels at least this opaque belong to the drawn outline; fainter ones (soft edges) do not.
constexpr int kShapeAlphaThreshold = 128;
// Outlines kept for reuse: every frame of a pet's animations, with and without a bubble.
constexpr qsizetype kShapeCacheEntries = 512;
// Qt's window geometry is whole points; at a fractional pixel ratio it can differ from the
// X server's pixels by rounding.
constexpr qreal kGeometryTolerancePoints = 1.0;
constexpr int kSettleTimeoutMilliseconds = 1000;

QList<QRect> toPixels(const QRegion &region, qreal devicePixelRatio)
{
    QList<QRect> rectangles;
    for (const QRect &rect : region) {
        const QRectF scaled(rect.x() * devicePixelRatio, rect.y() * devicePixelRatio, rect.width() * devicePixelRatio,
            rect.height() * devicePixelRatio);
        rectangles.append(scaled.toAlignedRect());
    }
    return rectangles;
}

// The outline of an image's opaque pixels as rows of spans, merging rows whose spans are alike.
QList<QRect> opaqueOutline(const QImage &image)
{
    QList<QRect> rectangles;
    QList<std::pair<int, int>> bandSpans;
    int bandTop = 0;
    const auto closeBand = [&](int bottom) {
        for (const auto &[left, right] : std::as_const(bandSpans)) {
            rectangles.append(QRect(left, bandTop, right - left, bottom - bandTop));
        }
    };
    QList<std::pair<int, int>> rowSpans;
    for (int y = 0; y < image.height(); ++y) {
        rowSpans.clear();
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && qAlpha(row[x]) < kShapeAlphaThreshold) {
                ++x;
            }
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) >= kShapeAlphaThreshold) {
                ++x;
            }
            if (x > start) {
                rowSpans.append({start, x});
            }
        }
        if (rowSpans != bandSpans) {
            closeBand(y);
            bandSpans = rowSpans;
            bandTop = y;
        }
    }
    closeBand(image.height());
    return rectangles;
}

} // namespace

PetWindow::PetWindow(QWidget *content)
    : QWidget(nullptr, kWindowFlags)
    , m_content(content != nullptr ? content : new QWidget)
    , m_contentShape(dynamic_cast<PetWindowContent *>(m_content.data()))
    , m_x11(PetWindowX11::forApplication())
    , m_shapeCache(kShapeCacheEntries)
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
}

PetWindow::~PetWindow()
{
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
        const bool compositing = m_x11->isCompositorRunning();
        if (compositing != m_compositing) {
            m_compositing = compositing;
            scheduleShapeRefresh();
        }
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
        forgetAppliedShapes();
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
        if (*compositing != m_compositing) {
            m_compositing = *compositing;
            scheduleShapeRefresh();
        }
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
    m_lastPlacedGeometry = geometry;
    const bool wasPlacing = std::exchange(m_isPlacing, true);
    setGeometry(geometry);
    m_isPlacing = wasPlacing;
}

bool PetWindow::reportsStaleGeometry()
{
    if (!m_x11 || m_isPlacing) {
        return false;
    }
    if (!m_isMapped) {
        return true;
    }
    const std::optional<QRect> actual = m_x11->windowGeometry();
    if (!actual) {
        return false;
    }
    const qreal ratio = devicePixelRatioF();
    const QRect reported = geometry();
    const QRectF actualInPoints(
        actual->x() / ratio, actual->y() / ratio, actual->width() / ratio, actual->height() / ratio);
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= kGeometryTolerancePoints; };
    if (near(actualInPoints.x(), reported.x()) && near(actualInPoints.y(), reported.y())
        && near(actualInPoints.width(), reported.width()) && near(actualInPoints.height(), reported.height())) {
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
    const std::optional<QRect> actual = m_x11->windowGeometry();
    const qreal ratio = devicePixelRatioF();
    // Where the window stands at what the program asked for last, Qt is told so again;
    // otherwise a newer report is still on its way and settles it.
    if (actual
        && QRectF(actual->x() / ratio, actual->y() / ratio, actual->width() / ratio, actual->height() / ratio).toRect()
            == *m_lastPlacedGeometry) {
        placeAt(*m_lastPlacedGeometry);
    }
}

bool PetWindow::standsAtPlacedGeometry() const
{
    const std::optional<QRect> actual = m_x11->windowGeometry();
    if (!actual || !m_lastPlacedGeometry) {
        return false;
    }
    const qreal ratio = devicePixelRatioF();
    const QRectF actualInPoints(
        actual->x() / ratio, actual->y() / ratio, actual->width() / ratio, actual->height() / ratio);
    return std::abs(actualInPoints.x() - m_lastPlacedGeometry->x()) <= kGeometryTolerancePoints
        && std::abs(actualInPoints.y() - m_lastPlacedGeometry->y()) <= kGeometryTolerancePoints;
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
    m_press.reset();
}

bool PetWindow::event(QEvent *event)
{
    // The outline goes first, so the repaint that follows draws what a larger one uncovers.
    if (event->type() != QEvent::UpdateRequest) {
        return QWidget::event(event);
    }
    refreshShapes(ShapeRefresh::beforeRepaint);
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
        if (event->button() != Qt::LeftButton || m_press || !dragRegion().contains(event->position().toPoint())) {
            return false;
        }
        // Held back until it is clear whether this press starts a drag or is a click.
        m_press = Press {
            std::unique_ptr<QMouseEvent>(static_cast<QMouseEvent *>(event->clone())), event->globalPosition(), pos()};
        return true;
    case QEvent::MouseButtonDblClick:
        // The second press of a double click is a press like the first.
        return m_press.has_value() && event->button() == Qt::LeftButton;
    case QEvent::MouseMove: {
        if (!m_press) {
            return false;
        }
        const QPointF distance = event->globalPosition() - m_press->globalPosition;
        if (!m_press->dragging && distance.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
            m_press->dragging = true;
        }
        if (m_press->dragging) {
            emit dragMoveRequested(m_press->windowTopLeft + distance.toPoint());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_press || event->button() != Qt::LeftButton) {
            return false;
        }
        const Press press = std::move(*m_press);
        m_press.reset();
        if (press.dragging) {
            return true;
        }
        // A click: the held press reaches the content now, and the release after it.
        m_replayingPress = true;
        QCoreApplication::sendEvent(windowHandle(), press.event.get());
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

QRegion PetWindow::drawnShape()
{
    if (!m_content) {
        return {};
    }
    const qreal devicePixelRatio = devicePixelRatioF();
    const QString contentKey = m_contentShape != nullptr ? m_contentShape->drawnShapeKey() : QString();
    // Looked up at every repaint: one pass, and the ratio in thousandths, not as a decimal text.
    const QString key = contentKey.isEmpty() ? QString()
                                             : contentKey % u'|' % QString::number(m_content->width()) % u'x'
            % QString::number(m_content->height()) % u'@' % QString::number(qRound64(devicePixelRatio * 1000.0));
    if (!key.isEmpty()) {
        if (const QRegion *cached = m_shapeCache.object(key)) {
            return *cached;
        }
    }
    QImage image((QSizeF(m_content->size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    m_content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Kept as a region, so comparing outlines and finding what a new one uncovers is one
    // operation at each repaint rather than one per rectangle.
    QRegion outline;
    for (const QRect &rect : opaqueOutline(image)) {
        outline += rect;
    }
    outline.translate((QPointF(m_content->pos()) * devicePixelRatio).toPoint());
    if (!key.isEmpty()) {
        m_shapeCache.insert(key, new QRegion(outline));
    }
    return outline;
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

void PetWindow::refreshShapes(ShapeRefresh refresh)
{
    if (!m_x11 || !testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    const QList<QRect> input = toPixels(interactiveRegion(), devicePixelRatioF());
    if (input != m_appliedInputShape) {
        m_x11->setInputShape(input);
        m_appliedInputShape = input;
    }
    const std::optional<QRegion> bounding = m_compositing ? std::nullopt : std::optional<QRegion>(drawnShape());
    if (m_appliedBoundingShape && *m_appliedBoundingShape == bounding) {
        return;
    }
    const bool wasShaped = m_appliedBoundingShape && m_appliedBoundingShape->has_value();
    if (!m_appliedBoundingShape || wasShaped != bounding.has_value()) {
        m_x11->setKeepsPixels(bounding.has_value());
    }
    // A window shown unshaped before uncovers nothing; a shaped one may, and the repaint draws it.
    if (refresh == ShapeRefresh::beforeRepaint && bounding && wasShaped) {
        const QRegion uncovered = *bounding - **m_appliedBoundingShape;
        const qreal devicePixelRatio = devicePixelRatioF();
        for (const QRect &rect : uncovered) {
            update(QRectF(QPointF(rect.topLeft()) / devicePixelRatio, QSizeF(rect.size()) / devicePixelRatio)
                       .toAlignedRect());
        }
        m_x11->setBoundingShape(bounding, PetWindowX11::UncoveredArea::repaintedByCaller);
    } else {
        m_x11->setBoundingShape(bounding);
    }
    m_appliedBoundingShape = bounding;
}

void PetWindow::forgetAppliedShapes()
{
    m_appliedInputShape.reset();
    m_appliedBoundingShape.reset();
}
