#include "platform/MainThreadTask.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Holds a task alive as a child of its context, so the task ends with the context.
class TaskAnchor : public QObject
{
public:
    TaskAnchor(QObject *parent, std::function<void()> onDestroyed)
        : QObject(parent)
        , m_onDestroyed(std::move(onDestroyed))
    { }
    ~TaskAnchor() override { m_onDestroyed(); }

    std::shared_ptr<void> keepAlive;

private:
    std::function<void()> m_onDestroyed;
};

// Long waits tolerate the coarse timer's slack, which lets the system batch wake-ups.
constexpr int kCoarseSleepThresholdMilliseconds = 1000;

int timerMilliseconds(std::chrono::nanoseconds duration)
{
    const auto nanoseconds = static_cast<double>(std::max(duration.count(), std::chrono::nanoseconds::rep(0)));
    return static_cast<int>(std::min<double>(std::ceil(nanoseconds / 1.0e6), std::numeric_limits<int>::max()));
}

// The window of a sleep that shares wake-ups, as parts of its duration.
constexpr double kSharedWakeUpEarliest = 0.75;
constexpr double kSharedWakeUpLatest = 1.1;

std::chrono::nanoseconds scaled(std::chrono::nanoseconds duration, double factor)
{
    return std::chrono::nanoseconds(
        static_cast<std::chrono::nanoseconds::rep>(std::llround(static_cast<double>(duration.count()) * factor)));
}

} // namespace

struct MainThreadTask::State : std::enable_shared_from_this<MainThreadTask::State>
{
    Body body;
    SleepTiming timing;
    std::coroutine_handle<> handle;
    QPointer<TaskAnchor> anchor;
    QPointer<QTimer> sleepTimer;
    QDeadlineTimer sleepDeadline;
    // A sleep that shares wake-ups watches the event loop.
    QMetaObject::Connection wakeUpWatch;
    bool cancelled = false;
    bool running = false;
    bool sleeping = false;
    bool finished = false;

    ~State()
    {
        stopWatchingWakeUps();
        destroyFrame();
    }

    void stopWatchingWakeUps()
    {
        QObject::disconnect(wakeUpWatch);
        wakeUpWatch = {};
    }

    void destroyFrame()
    {
        if (handle) {
            std::exchange(handle, {}).destroy();
        }
        finished = true;
    }

    void finish()
    {
        destroyFrame();
        if (anchor) {
            // Deferred: the anchor owns the timer or watcher whose signal may be on the stack.
            anchor->deleteLater();
        }
    }
};

QObject *MainThreadTask::anchorOf(State *state)
{
    return state->anchor.data();
}

void MainThreadTask::resume(State *state)
{
    if (!state->handle || state->running) {
        return;
    }
    const std::shared_ptr<State> keep = state->shared_from_this();
    state->running = true;
    state->handle.resume();
    state->running = false;
    if (!state->handle || state->handle.done() || !state->anchor) {
        state->finish();
    }
}

MainThreadTask MainThreadTask::start(QObject *context, Body body, SleepTiming timing)
{
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    state->timing = std::move(timing);
    QObject *owner = context != nullptr ? context : QCoreApplication::instance();
    State *raw = state.get();
    auto *anchor = new TaskAnchor(owner, [raw] {
        // The context is going: the frame is destroyed without running again. A body that is
        // running right now (and caused this) is destroyed as soon as it suspends.
        if (!raw->running) {
            raw->destroyFrame();
        }
    });
    anchor->keepAlive = state;
    state->anchor = anchor;
    // The body's captures live in `state->body`, which outlives the frame.
    Coroutine coroutine = state->body(Context(raw));
    state->handle = std::exchange(coroutine.m_handle, {});
    QMetaObject::invokeMethod(
        anchor, [raw] { resume(raw); }, Qt::QueuedConnection);
    return MainThreadTask(std::move(state));
}

void MainThreadTask::post(QObject *context, std::function<void()> block)
{
    QObject *owner = context != nullptr ? context : QCoreApplication::instance();
    QMetaObject::invokeMethod(owner, std::move(block), Qt::QueuedConnection);
}

void MainThreadTask::cancel() const
{
    if (!m_state || m_state->cancelled) {
        return;
    }
    m_state->cancelled = true;
    if (!m_state->sleeping || !m_state->anchor) {
        return;
    }
    // The body goes on after the current work, ahead of anything queued after this call: a
    // queued call keeps the order of the queue, where a zero timer would wait behind posted
    // work. Resuming right here would run the body inside its canceller's stack.
    m_state->sleeping = false;
    m_state->stopWatchingWakeUps();
    if (m_state->sleepTimer != nullptr) {
        m_state->sleepTimer->stop();
    }
    State *state = m_state.get();
    QMetaObject::invokeMethod(
        m_state->anchor.data(), [state] { resume(state); }, Qt::QueuedConnection);
}

bool MainThreadTask::isCancelled() const
{
    return m_state && m_state->cancelled;
}

bool MainThreadTask::isFinished() const
{
    return !m_state || m_state->finished;
}

bool MainThreadTask::Context::isCancelled() const
{
    return m_state->cancelled;
}

bool MainThreadTask::Context::SleepAwaiter::await_ready() const noexcept
{
    return m_state->cancelled;
}

void MainThreadTask::Context::SleepAwaiter::await_suspend(std::coroutine_handle<>) const
{
    State *state = m_state;
    if (!state->anchor) {
        // The body destroyed its own context; the frame is destroyed as soon as this returns.
        return;
    }
    const std::chrono::nanoseconds duration = state->timing ? state->timing(m_duration) : m_duration;
    if (state->sleepTimer == nullptr) {
        state->sleepTimer = new QTimer(state->anchor.data());
        state->sleepTimer->setSingleShot(true);
        QObject::connect(state->sleepTimer, &QTimer::timeout, state->sleepTimer, [state] {
            // A coarse timer may fire up to 5 % early, and a wait longer than the timer's range
            // fires at its end: wait out the rest. Precise timers never fire early.
            const std::chrono::nanoseconds remaining = state->sleepDeadline.remainingTimeAsDuration();
            if (remaining > std::chrono::nanoseconds::zero()) {
                state->sleepTimer->setTimerType(Qt::PreciseTimer);
                state->sleepTimer->start(timerMilliseconds(remaining));
                return;
            }
            state->sleeping = false;
            state->stopWatchingWakeUps();
            resume(state);
        });
    }
    const std::chrono::nanoseconds latest = m_sharesWakeUps ? scaled(duration, kSharedWakeUpLatest) : duration;
    state->sleepDeadline = QDeadlineTimer(std::max(latest, std::chrono::nanoseconds::zero()), Qt::PreciseTimer);
    const int milliseconds = timerMilliseconds(latest);
    // A sleep that shares wake-ups has its slack already; a coarse timer firing early would
    // cost the very wake-up it is meant to save.
    state->sleepTimer->setTimerType(
        milliseconds >= kCoarseSleepThresholdMilliseconds && !m_sharesWakeUps ? Qt::CoarseTimer : Qt::PreciseTimer);
    state->sleeping = true;
    state->sleepTimer->start(milliseconds);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (m_sharesWakeUps && dispatcher != nullptr) {
        const QDeadlineTimer earliest(scaled(duration, kSharedWakeUpEarliest), Qt::PreciseTimer);
        state->wakeUpWatch = QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, state->sleepTimer, [state, earliest] {
                if (!state->sleeping || !earliest.hasExpired()) {
                    return;
                }
                // A timer due at once, so the body runs as ordinary work of this wake-up, not
                // inside the event loop's own step; the loop then finds it due and does not
                // block. (A queued call would wake the loop once more, through its wake-up file.)
                state->stopWatchingWakeUps();
                state->sleepDeadline = QDeadlineTimer(0);
                state->sleepTimer->start(0);
            });
    }
}

bool MainThreadTask::Context::SleepAwaiter::await_resume() const noexcept
{
    return !m_state->cancelled;
}
