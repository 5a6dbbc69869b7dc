#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Work that waits, written as a coroutine that runs on the main thread:
//
//     m_task = MainThreadTask::start(this, [this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
//         co_await task.sleep(std::chrono::seconds(5));
//         if (task.isCancelled())
//             co_return;
//         finish();
//     });
//
// The body starts after the current main-thread work returns, and other work interleaves with it
// only at a sleep or an await. A task belongs to its context object: when the context is
// destroyed the task's frame is destroyed without ever being resumed, so a body may use `this`
// of its context freely. Cancelling only marks the task; a sleep in a cancelled task ends at once,
// and one that is waiting goes on after the current work, before anything queued after the cancel.
// A sleep never ends before its time.
class MainThreadTask
{
    struct State;

public:
    class Coroutine
    {
    public:
        struct promise_type
        {
            Coroutine get_return_object()
            {
                return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this));
            }
            std::suspend_always initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            void return_void() noexcept { }
            void unhandled_exception() noexcept { std::terminate(); }
        };

        Coroutine(Coroutine &&other) noexcept
            : m_handle(std::exchange(other.m_handle, {}))
        { }
        Coroutine &operator=(Coroutine &&) = delete;
        ~Coroutine()
        {
            if (m_handle) {
                m_handle.destroy();
            }
        }

    private:
        friend class MainThreadTask;
        explicit Coroutine(std::coroutine_handle<> handle)
            : m_handle(handle)
        { }
        std::coroutine_handle<> m_handle;
    };

    // Maps a requested sleep to the real one; tests pass one that moves a fake clock and sleeps 0.
    using SleepTiming = std::function<std::chrono::nanoseconds(std::chrono::nanoseconds)>;

    class Context
    {
    public:
        [[nodiscard]] bool isCancelled() const;

        class SleepAwaiter
        {
        public:
            bool await_ready() const noexcept;
            void await_suspend(std::coroutine_handle<>) const;
            // True when the whole sleep passed, false when it ended by cancellation.
            bool await_resume() const noexcept;

        private:
            friend class Context;
            SleepAwaiter(State *state, std::chrono::nanoseconds duration, bool sharesWakeUps)
                : m_state(state)
                , m_duration(duration)
                , m_sharesWakeUps(sharesWakeUps)
            { }
            State *m_state;
            std::chrono::nanoseconds m_duration;
            bool m_sharesWakeUps;
        };

        template<typename T> class FutureAwaiter
        {
        public:
            bool await_ready() const { return m_future.isFinished(); }
            void await_suspend(std::coroutine_handle<>) const
            {
                QObject *anchor = anchorOf(m_state);
                if (anchor == nullptr) {
                    return;
                }
                auto *watcher = new QFutureWatcher<T>(anchor);
                QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [state = m_state, watcher] {
                    watcher->deleteLater();
                    resume(state);
                });
                watcher->setFuture(m_future);
            }
            auto await_resume() const
            {
                if constexpr (std::is_void_v<T>) {
                    return !m_future.isCanceled();
                } else {
                    if (m_future.isCanceled() || m_future.resultCount() == 0) {
                        return std::optional<T>();
                    }
                    return std::optional<T>(m_future.result());
                }
            }

        private:
            friend class Context;
            FutureAwaiter(State *state, QFuture<T> future)
                : m_state(state)
                , m_future(std::move(future))
            { }
            State *m_state;
            QFuture<T> m_future;
        };

        [[nodiscard]] SleepAwaiter sleep(std::chrono::nanoseconds duration) const { return {m_state, duration, false}; }

        // Sleeps about `duration`, for work that need not run at an exact moment: from three
        // quarters of it on, the sleep ends when the main thread is about to wait after waking
        // for something else, and it ends by itself a tenth after `duration` at the latest.
        // Sharing another wake-up saves the program one of its own; the timing maps `duration`.
        [[nodiscard]] SleepAwaiter sleepAbout(std::chrono::nanoseconds duration) const
        {
            return {m_state, duration, true};
        }

        // Waits for an asynchronous result and continues on the main thread: the value, or
        // nothing when the operation was cancelled (for QFuture<void>: whether it completed).
        template<typename T> [[nodiscard]] FutureAwaiter<T> await(QFuture<T> future) const
        {
            return {m_state, std::move(future)};
        }

    private:
        friend class MainThreadTask;
        explicit Context(State *state)
            : m_state(state)
        { }
        // The state outlives the frame that holds this context.
        State *m_state;
    };

    using Body = std::function<Coroutine(Context)>;

    MainThreadTask() = default;

    // Starts `body` after the current main-thread work; the task ends with `context`.
    static MainThreadTask start(QObject *context, Body body, SleepTiming timing = {});

    // Runs `block` on the main thread after the work already queued, unless `context` is gone.
    static void post(QObject *context, std::function<void()> block);

    // Runs `work` off the main thread at low priority; a task awaits the returned future.
    template<typename Work> static auto runDetached(Work work) -> QFuture<std::invoke_result_t<Work>>
    {
        return QtConcurrent::run([work = std::move(work)]() mutable {
            QThread::currentThread()->setPriority(QThread::LowPriority);
            return work();
        });
    }

    void cancel() const;
    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] bool isFinished() const;
    [[nodiscard]] bool isValid() const { return m_state != nullptr; }

private:
    explicit MainThreadTask(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }

    static QObject *anchorOf(State *state);
    static void resume(State *state);

    std::shared_ptr<State> m_state;
};
