#include "app/petwindow/PetWindowController.h"

#include "app/petwindow/PetWindow.h"
#include "app/petwindow/QtScreenLayout.h"
#include "app/petwindow/RectTextForm.h"
#include "platform/DefaultsStore.h"
#include "platform/MainThreadTask.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Enough for the steps of an automatic run and the snaps between two moves of the user.
constexpr qsizetype kRememberedOwnGeometries = 16;

// Only moves forward: a wall clock set back during a drag would hold its saves back.
ClockCallback steadyClock()
{
    return [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
}

} // namespace

PetWindowController::PetWindowController(DefaultsStore &defaults, QString frameDefaultsKey,
    std::shared_ptr<const ScreenLayout> screenLayout, ClockCallback clock, MainThreadTask::SleepTiming saveTimerTiming,
    QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_frameDefaultsKey(std::move(frameDefaultsKey))
    , m_screenLayout(screenLayout ? std::move(screenLayout) : std::make_shared<QtScreenLayout>())
    , m_followedCoordinates(m_screenLayout->coordinates())
    , m_screenWatcher([this] { followScreens(); })
    , m_clock(clock ? std::move(clock) : steadyClock())
    , m_frameSaveThrottle(m_clock)
    , m_frameSaveTimerTiming(std::move(saveTimerTiming))
{
    m_frameSaveTimer.setSingleShot(true);
    // A quarter of a second is the most a dropped position may wait; a coarse timer could add a twentieth.
    m_frameSaveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameSaveTimer, &QTimer::timeout, this, &PetWindowController::handleFrameSaveTimer);
}

PetWindowController::~PetWindowController()
{
    // The window goes with its controller, without the closing steps: nothing is saved here.
    removeObservers();
    delete m_window.data();
}

std::optional<QRectF> PetWindowController::windowFrame() const
{
    if (!m_window) {
        return std::nullopt;
    }
    // Between two quick changes of the controller's own, the window manager's word of the
    // first one briefly puts the window back there in Qt's view; the window is on its way to
    // the last rectangle the controller set.
    const QRect current(m_window->pos(), m_windowSize);
    const QRect geometry = isOwnWindowGeometry() ? m_ownWindowGeometries.last() : current;
    return m_screenLayout->coordinates().toDesktop(QRectF(geometry));
}

void PetWindowController::show(const RootViewFactory &makeRootView, double scale)
{
    if (m_window) {
        m_window->present();
        return;
    }
    const PetWindowGeometry geometry = this->geometry();
    const QRectF frame = geometry.clamped(restoredFrame(scale).value_or(geometry.defaultFrame(scale)), std::nullopt);

    QWidget *content = makeRootView ? makeRootView() : nullptr;
    auto *window = new PetWindow(content != nullptr ? content : new QWidget);
    const QRect windowGeometry = m_screenLayout->coordinates().toQtWindowGeometry(frame);
    m_window = window;
    place(windowGeometry);
    // Placing a new window is the controller's own doing, like a guarded change.
    m_ownWindowGeometries = {windowGeometry};
    m_lastObservedFrame = frame;
    observe(window);
    window->present();
}

void PetWindowController::hide()
{
    if (m_window) {
        m_window->hide();
    }
}

void PetWindowController::close()
{
    if (!m_window) {
        return;
    }
    saveFrame();
    PetWindow *window = m_window.data();
    window->close();
    removeObservers();
    m_window = nullptr;
    window->deleteLater();
}

void PetWindowController::saveFrame()
{
    if (m_isBlockingOverlayActive || m_isProgrammaticFrameChange || !m_window) {
        // Where the window is now is not the user's, but a move of the user's may still wait.
        writeWaitingFrame();
        return;
    }
    storeFrame(*windowFrame());
}

void PetWindowController::storeFrame(const QRectF &frame)
{
    // A frame still waiting is older than this one.
    m_frameSaveThrottle.noteWritten();
    m_frameSaveTimer.stop();
    const QString text = rectTextForm(frame);
    // Moves come in bursts while the pet is dragged; an unchanged frame costs no write.
    if (m_defaults.stringForKey(m_frameDefaultsKey) == text) {
        return;
    }
    m_defaults.setString(text, DefaultsKey(m_frameDefaultsKey));
}

void PetWindowController::saveMovedFrame()
{
    if (m_isBlockingOverlayActive || m_isProgrammaticFrameChange || !m_window) {
        return;
    }
    const QRectF frame = *windowFrame();
    // Nothing to write, and no reason to start the interval or wake up later.
    if (!m_frameSaveThrottle.hasWaitingFrame() && m_defaults.stringForKey(m_frameDefaultsKey) == rectTextForm(frame)) {
        return;
    }
    if (const std::optional<QRectF> now = m_frameSaveThrottle.moved(frame)) {
        storeFrame(*now);
        return;
    }
    armFrameSaveTimer();
}

void PetWindowController::writeWaitingFrame()
{
    if (const std::optional<QRectF> waiting = m_frameSaveThrottle.flush()) {
        storeFrame(*waiting);
    }
}

void PetWindowController::armFrameSaveTimer()
{
    const std::optional<double> dueAt = m_frameSaveThrottle.dueAt();
    // A waiting frame keeps the due time of the first one that waited.
    if (!dueAt || m_frameSaveTimer.isActive()) {
        return;
    }
    const double waitSeconds = std::max(0.0, *dueAt - m_clock());
    std::chrono::nanoseconds wait(static_cast<std::chrono::nanoseconds::rep>(std::llround(waitSeconds * 1.0e9)));
    if (m_frameSaveTimerTiming) {
        wait = m_frameSaveTimerTiming(wait);
    }
    m_frameSaveTimer.start(std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, std::chrono::nanoseconds(0))));
}

void PetWindowController::handleFrameSaveTimer()
{
    if (const std::optional<QRectF> due = m_frameSaveThrottle.takeDue()) {
        storeFrame(*due);
        return;
    }
    // Woken a hair before the clock reached the due time.
    armFrameSaveTimer();
}

void PetWindowController::updateScale(double scale)
{
    // The overlay keeps its own frame; when it ends, the window takes the size of this scale.
    if (!m_window || m_isBlockingOverlayActive) {
        return;
    }
    const QSizeF size = PetWindowGeometry::windowSize(scale);
    const QRectF current = *windowFrame();
    const PetWindowGeometry geometry = this->geometry();
    const QRectF clamped = geometry.clamped(QRectF(current.topLeft(), size), windowScreen(geometry));
    m_ownWindowGeometries.clear();
    setWindowFrame(clamped);
    m_lastObservedFrame = clamped;
    saveFrame();
}

double PetWindowController::presentBlockingOverlay(int scalePercent)
{
    if (!m_window) {
        return 1.0;
    }
    if (!m_isBlockingOverlayActive) {
        // Nothing is saved while the overlay is up; the user's last move is saved before it.
        writeWaitingFrame();
        m_preBlockingFrame = windowFrame();
    }
    m_isBlockingOverlayActive = true;
    const PetWindowGeometry geometry = this->geometry();
    const PetWindowGeometry::BlockingFrame blocking
        = PetWindowGeometry::blockingFrame(scalePercent, geometry.visibleFrameOf(windowScreen(geometry)));
    performProgrammaticFrameChange([this, &blocking] {
        setWindowFrame(blocking.frame);
        m_lastObservedFrame = blocking.frame;
    });
    return blocking.effectiveScale;
}

void PetWindowController::restoreFromBlockingOverlay(double scale)
{
    if (!m_window || !m_isBlockingOverlayActive) {
        return;
    }
    const PetWindowGeometry geometry = this->geometry();
    // Back at the bottom-left corner it had (desktop origins are bottom-left), at the size of
    // the scale as it is now: the scale may have changed while the overlay was up.
    const QRectF target = m_preBlockingFrame
        ? QRectF(m_preBlockingFrame->topLeft(), PetWindowGeometry::windowSize(scale))
        : geometry.defaultFrame(scale);
    const QRectF clamped = geometry.clamped(target, windowScreen(geometry));
    performProgrammaticFrameChange([this, &clamped] {
        setWindowFrame(clamped);
        m_lastObservedFrame = clamped;
    });
    m_preBlockingFrame.reset();
    m_isBlockingOverlayActive = false;
}

void PetWindowController::resetPosition(double scale)
{
    m_defaults.removeObjectForKey(m_frameDefaultsKey);
    const PetWindowGeometry geometry = this->geometry();
    const QRectF frame = geometry.clamped(geometry.defaultFrame(scale), std::nullopt);
    if (!m_window) {
        return;
    }
    m_ownWindowGeometries.clear();
    setWindowFrame(frame);
    m_lastObservedFrame = frame;
    saveFrame();
}

void PetWindowController::moveHorizontally(double points)
{
    if (!m_window) {
        return;
    }
    const PetWindowGeometry geometry = this->geometry();
    const std::optional<qsizetype> screen = windowScreen(geometry);
    const QRectF visible = geometry.visibleFrameOf(screen);
    const QRectF current = *windowFrame();
    const double x
        = std::min(std::max(current.x() + points, visible.x()), visible.x() + visible.width() - current.width());
    const QRectF clamped = geometry.clamped(QRectF(x, current.y(), current.width(), current.height()), screen);
    performProgrammaticFrameChange([this, &clamped] {
        setWindowFrame(clamped);
        m_lastObservedFrame = clamped;
    });
}

void PetWindowController::followScreens()
{
    const DesktopCoordinates coordinates = m_screenLayout->coordinates();
    const DesktopCoordinates before = std::exchange(m_followedCoordinates, coordinates);
    if (!m_window) {
        return;
    }
    const auto carried = [&](const QRectF &frame) {
        return before == coordinates ? frame : coordinates.toDesktop(before.toQt(frame));
    };
    if (m_lastObservedFrame) {
        m_lastObservedFrame = carried(*m_lastObservedFrame);
    }
    const PetWindowGeometry geometry = this->geometry();
    const bool isStored = m_defaults.stringForKey(m_frameDefaultsKey).has_value();
    if (m_isBlockingOverlayActive) {
        // The overlay is laid out again by its owner; the window comes back to the frame from
        // before it, which must lie on a screen that is still there.
        if (m_preBlockingFrame) {
            const QRectF frame = carried(*m_preBlockingFrame);
            m_preBlockingFrame = geometry.clamped(frame, geometry.screenHolding(frame));
            if (isStored || *m_preBlockingFrame != frame) {
                storeFrame(*m_preBlockingFrame);
            }
        }
        emit screensChanged();
        return;
    }
    const QRectF current = *windowFrame();
    const QRectF clamped = geometry.clamped(current, windowScreen(geometry));
    if (clamped != current) {
        // Not the user's move: nothing is reported, and the frame is stored here.
        performProgrammaticFrameChange([this, &clamped] { setWindowFrame(clamped); });
    }
    m_lastObservedFrame = clamped;
    // A frame that was never stored stays unstored while the window has not moved: the next
    // launch places it from the screens it finds then.
    if (isStored || clamped != current) {
        storeFrame(clamped);
    }
    emit screensChanged();
}

PetWindowGeometry PetWindowController::geometry() const
{
    return PetWindowGeometry(m_screenLayout->snapshot());
}

std::optional<qsizetype> PetWindowController::windowScreen(const PetWindowGeometry &geometry) const
{
    const std::optional<QRectF> frame = windowFrame();
    return frame ? geometry.screenHolding(*frame) : std::nullopt;
}

std::optional<QRectF> PetWindowController::restoredFrame(double scale) const
{
    const std::optional<QString> text = m_defaults.stringForKey(m_frameDefaultsKey);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<QRectF> frame = rectFromTextForm(*text);
    const PetWindowGeometry geometry = this->geometry();
    if (!frame || !geometry.isValid(*frame)) {
        return std::nullopt;
    }
    // Only the origin is the user's: a stored size may come from another program that resized
    // the window, or from a damaged file.
    return geometry.clamped(QRectF(frame->topLeft(), PetWindowGeometry::windowSize(scale)), std::nullopt);
}

void PetWindowController::setWindowFrame(const QRectF &frame)
{
    const QRect windowGeometry = m_screenLayout->coordinates().toQtWindowGeometry(frame);
    if (m_isProgrammaticFrameChange) {
        m_ownWindowGeometries.append(windowGeometry);
        while (m_ownWindowGeometries.size() > kRememberedOwnGeometries) {
            m_ownWindowGeometries.removeFirst();
        }
    }
    place(windowGeometry);
}

void PetWindowController::place(const QRect &windowGeometry)
{
    m_windowSize = windowGeometry.size();
    m_window->placeAt(windowGeometry);
}

void PetWindowController::observe(PetWindow *window)
{
    removeObservers();
    // Each notice is handled in a task of its own, after the work that caused it; a task ends
    // with the controller.
    m_observerTokens.append(connect(window, &PetWindow::moved, this, [this] {
        MainThreadTask::start(this, [this](MainThreadTask::Context) -> MainThreadTask::Coroutine {
            handleMove();
            co_return;
        });
    }));
    m_observerTokens.append(connect(window, &PetWindow::resized, this, [this] {
        MainThreadTask::start(this, [this](MainThreadTask::Context) -> MainThreadTask::Coroutine {
            handleResize();
            co_return;
        });
    }));
    m_observerTokens.append(connect(window, &PetWindow::willClose, this, [this, closing = QPointer<PetWindow>(window)] {
        MainThreadTask::start(this, [this, closing](MainThreadTask::Context) -> MainThreadTask::Coroutine {
            windowWillClose(closing.data());
            co_return;
        });
    }));
    m_observerTokens.append(connect(window, &PetWindow::dragMoveRequested, this, &PetWindowController::handleDrag));
    m_observerTokens.append(connect(window, &PetWindow::dragEnded, this, &PetWindowController::handleDragEnd));
}

void PetWindowController::removeObservers()
{
    for (const QMetaObject::Connection &token : std::as_const(m_observerTokens)) {
        disconnect(token);
    }
    m_observerTokens.clear();
}

void PetWindowController::handleMove()
{
    if (m_isProgrammaticFrameChange || !m_window || isOwnWindowGeometry()) {
        return;
    }
    m_ownWindowGeometries.clear();
    const PetWindowGeometry geometry = this->geometry();
    const QRectF current = *windowFrame();
    const QRectF clamped = geometry.clamped(current, windowScreen(geometry));
    if (clamped != current) {
        // Dragged partly off the visible area: back inside it.
        performProgrammaticFrameChange([this, &clamped] { setWindowFrame(clamped); });
    }
    const PetMovementDirection direction = movementDirection(m_lastObservedFrame, clamped);
    m_lastObservedFrame = clamped;
    saveMovedFrame();
    if (onMoved) {
        onMoved(direction);
    }
}

void PetWindowController::handleResize()
{
    if (!m_window || isOwnWindowGeometry()) {
        return;
    }
    saveMovedFrame();
}

void PetWindowController::handleDrag(QPoint topLeft)
{
    if (!m_window) {
        return;
    }
    const DesktopCoordinates coordinates = m_screenLayout->coordinates();
    const QRectF target = coordinates.toDesktop(QRectF(QRect(topLeft, m_windowSize)));
    const PetWindowGeometry geometry = this->geometry();
    // Held inside the visible area while it is dragged, instead of snapping back after each
    // step; the move is the user's and reaches the move handler like any other.
    const QRectF clamped = geometry.clamped(target, geometry.screenHolding(target));
    m_ownWindowGeometries.clear();
    place(coordinates.toQtWindowGeometry(clamped));
}

void PetWindowController::handleDragEnd()
{
    // Written within the release itself, though the move handlers of the last steps may still
    // be queued: the window already stands where it was dropped.
    saveFrame();
}

PetMovementDirection PetWindowController::movementDirection(const std::optional<QRectF> &from, const QRectF &to)
{
    if (!from) {
        return m_lastMovementDirection;
    }
    const double dx = to.x() - from->x();
    if (std::abs(dx) > kMovementThresholdPoints) {
        m_lastMovementDirection = dx < 0 ? PetMovementDirection::left : PetMovementDirection::right;
    }
    return m_lastMovementDirection;
}

void PetWindowController::performProgrammaticFrameChange(const std::function<void()> &change)
{
    m_isProgrammaticFrameChange = true;
    change();
    // Two hops: the move and resize handlers that the change queued run first.
    MainThreadTask::post(this, [this] {
        MainThreadTask::start(this, [this](MainThreadTask::Context) -> MainThreadTask::Coroutine {
            m_isProgrammaticFrameChange = false;
            co_return;
        });
    });
}

void PetWindowController::windowWillClose(PetWindow *closing)
{
    if (closing == nullptr || closing != m_window) {
        return;
    }
    saveFrame();
    removeObservers();
    m_lastObservedFrame.reset();
    m_window = nullptr;
    closing->deleteLater();
}

bool PetWindowController::isOwnWindowGeometry() const
{
    return m_window && m_ownWindowGeometries.contains(m_window->geometry());
}
