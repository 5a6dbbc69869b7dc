/*
 * Drives coroutine tasks on the Qt main thread and checks when a body starts, where it yields, how
 * a cancel wakes it and what is left once its owner is gone. A test starts tasks, then turns the
 * event loop until the expected state shows, because nothing in a body runs inside `start`. Bodies
 * report through locals captured by reference, so those locals must live until the task has
 * finished or its owner is destroyed. Long sleeps are cancelled or remapped under much shorter
 * wait bounds, so a sleep that truly ran its length would fail the test.
 */
#include "platform/MainThreadTask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs queued main-thread work until `done` holds or the bound passes.
bool processUntil(const std::function<bool()> &done, int boundMilliseconds = 5000)
{
    // Polls `done` while handling events and returns as soon as it holds, so the full bound is
    // spent only when a test is about to fail.
    return QTest::qWaitFor(done, boundMilliseconds);
}

} // namespace

TEST(MainThreadTask, BodyRunsOnlyAfterTheStartingWorkReturns)
{
    QObject owner;
    bool ran = false;
    const MainThreadTask task
        = MainThreadTask::start(&owner, [&](MainThreadTask::Context) -> MainThreadTask::Coroutine {
              ran = true;
              co_return;
          });
    // The event loop has not turned since `start`, so these two checks hold only if the body was
    // queued and not run on the spot.
    EXPECT_FALSE(ran);
    EXPECT_FALSE(task.isFinished());
    ASSERT_TRUE(processUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(ran);
}

TEST(MainThreadTask, TasksWithoutSleepsRunWholeInStartOrder)
{
    QObject owner;
    std::vector<int> order;
    // Makes one body per id. The inner lambda copies `id`, since the parameter is gone by the time
    // the body runs, and refers to `order`, which outlives it. Id 2 appends 21 and then 22, so a
    // task broken up by other work would show as mixed tens.
    const auto body = [&](int id) {
        return [&order, id](MainThreadTask::Context) -> MainThreadTask::Coroutine {
            order.push_back(id * 10 + 1);
            order.push_back(id * 10 + 2);
            co_return;
        };
    };
    const MainThreadTask first = MainThreadTask::start(&owner, body(1));
    const MainThreadTask second = MainThreadTask::start(&owner, body(2));
    // Posted after both starts, so 3 at the end shows that posted blocks and started tasks take
    // their turns from one queue.
    MainThreadTask::post(&owner, [&] { order.push_back(3); });
    ASSERT_TRUE(processUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int> {11, 12, 21, 22, 3}));
}

TEST(MainThreadTask, OtherWorkInterleavesOnlyAtSleeps)
{
    QObject owner;
    std::vector<int> order;
    const MainThreadTask task
        = MainThreadTask::start(&owner, [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
              order.push_back(1);
              // Queued while the body holds the thread, so 3 is appended before 2.
              MainThreadTask::post(&owner, [&] { order.push_back(2); });
              order.push_back(3);
              // Even a sleep of no length gives the thread away: the block queued above gets its
              // turn, and 2 lands before 4.
              co_await context.sleep(0ns);
              order.push_back(4);
          });
    ASSERT_TRUE(processUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(order, (std::vector<int> {1, 3, 2, 4}));
}

TEST(MainThreadTask, CancellingALongSleepEndsItAtOnce)
{
    QObject owner;
    std::optional<bool> sleptWholly;
    bool cancelledSeen = false;
    MainThreadTask task
        = MainThreadTask::start(&owner, [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
              sleptWholly = co_await context.sleep(15s);
              cancelledSeen = context.isCancelled();
          });
    // Takes the body as far as its sleep. Without this turn the cancel would meet a task that has
    // not begun, which is a different case.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sleptWholly.has_value());
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(sleptWholly.has_value()) << "cancel only marks the task";
    // Bounded well below the 15 s sleep: the wake must come from the cancellation.
    ASSERT_TRUE(processUntil([&] { return task.isFinished(); }, 3000));
    // An empty optional is not equal to false, so this also proves that `co_await` returned, with
    // false for a sleep cut short.
    EXPECT_EQ(sleptWholly, false);
    EXPECT_TRUE(cancelledSeen);
}

TEST(MainThreadTask, CodeAfterACancelledSleepRunsBeforeWorkQueuedAfterTheCancel)
{
    // One way of queuing work behind a cancelled sleep; each way must append 2 to `order`, once.
    struct Case
    {
        const char *name;
        std::function<void(QObject *, std::vector<int> &)> queueLater;
    };
    const std::array<Case, 2> cases {{
        {"posted block",
            [](QObject *owner, std::vector<int> &order) {
                MainThreadTask::post(owner, [&order] { order.push_back(2); });
            }},
        {"started task",
            [](QObject *owner, std::vector<int> &order) {
                // The returned handle is dropped at once, and the task still has to run.
                MainThreadTask::start(owner, [&order](MainThreadTask::Context) -> MainThreadTask::Coroutine {
                    order.push_back(2);
                    co_return;
                });
            }},
    }};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QObject owner;
        std::vector<int> order;
        MainThreadTask task
            = MainThreadTask::start(&owner, [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
                  co_await context.sleep(15s);
                  order.push_back(1);
              });
        QCoreApplication::processEvents();
        task.cancel();
        // The cancelled body must already have its place in the queue here. A wake-up that only
        // got there through a later timer would give 2, 1.
        testCase.queueLater(&owner, order);
        ASSERT_TRUE(processUntil([&] { return order.size() == 2; }, 3000));
        EXPECT_EQ(order, (std::vector<int> {1, 2}));
    }
}

TEST(MainThreadTask, SleepInACancelledTaskEndsAtOnce)
{
    QObject owner;
    int sleepsEnded = 0;
    MainThreadTask task
        = MainThreadTask::start(&owner, [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
              co_await context.sleep(15s);
              ++sleepsEnded;
              co_await context.sleep(15s);
              ++sleepsEnded;
          });
    // Cancelled before its first turn, the task still starts and runs to its end: a cancel
    // shortens sleeps but does not stop the body, which has to ask `isCancelled` if it wants to
    // leave early. Two full sleeps would take 30 s against the 3 s bound.
    task.cancel();
    ASSERT_TRUE(processUntil([&] { return task.isFinished(); }, 3000));
    EXPECT_EQ(sleepsEnded, 2);
}

TEST(MainThreadTask, SleepTimingMapsTheRequestedDuration)
{
    QObject owner;
    std::chrono::nanoseconds requested {0};
    // The last argument of `start` turns a requested sleep into the one really slept; returning
    // zero lets an hour pass at once.
    const MainThreadTask task = MainThreadTask::start(
        &owner, [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine { co_await context.sleep(3600s); },
        [&](std::chrono::nanoseconds duration) {
            // Summed and not assigned, so a second call with the same duration would show as 7200
            // s.
            requested += duration;
            return 0ns;
        });
    ASSERT_TRUE(processUntil([&] { return task.isFinished(); }, 3000));
    EXPECT_EQ(requested, 3600s);
}

TEST(MainThreadTask, SleepNeverEndsBeforeItsTime)
{
    // Real time on purpose: what is checked is the real timer. From one second on a sleep may
    // use the coarse timer, which moves a wake-up by up to 5 % towards a round point in the
    // second, earlier as well as later; sleeps whose ends are spread over a fifth of a second
    // meet several such points.
    using Clock = std::chrono::steady_clock;
    constexpr int kSleeps = 16;
    constexpr std::chrono::milliseconds kShortestSleep = 1000ms;
    constexpr std::chrono::milliseconds kSleepStep = 12ms;
    QObject owner;
    std::vector<std::pair<std::chrono::milliseconds, Clock::duration>> slept;
    std::vector<MainThreadTask> tasks;
    // The sleeps overlap, from 1000 ms up to 1000 + 15 * 12 = 1180 ms, so all sixteen take little
    // more than a second together.
    for (int i = 0; i < kSleeps; ++i) {
        const std::chrono::milliseconds requested = kShortestSleep + i * kSleepStep;
        tasks.push_back(MainThreadTask::start(
            &owner, [&slept, requested](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
                // Read inside the body, so that time spent waiting in the queue does not count as
                // sleep and hide an early end.
                const Clock::time_point began = Clock::now();
                co_await context.sleep(requested);
                slept.emplace_back(requested, Clock::now() - began);
            }));
    }
    ASSERT_TRUE(processUntil([&] { return slept.size() == kSleeps; }, 10000));
    for (const auto &[requested, elapsed] : slept) {
        SCOPED_TRACE(requested.count());
        // Only the lower bound is checked; a late wake-up on a loaded machine is no failure.
        EXPECT_GE(elapsed, requested) << std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()
                                      << " us";
    }
}

TEST(MainThreadTask, SleepAboutEndsWithTheFirstOtherWakeUpFromThreeQuartersOn)
{
    // Real time on purpose: what is checked is how the sleep meets the event loop's wake-ups.
    // Of 2 s: a wake-up at 0.5 s is too early, the one at 1.6 s is shared, and the sleep's own
    // end would come at 2.2 s, after the sentinel at 2.1 s.
    using Clock = std::chrono::steady_clock;
    QObject owner;
    bool earlyWakeUp = false;
    bool sharedWakeUp = false;
    bool sentinel = false;
    std::optional<Clock::duration> slept;
    std::array<bool, 3> seenAtResume {};
    const Clock::time_point began = Clock::now();
    const MainThreadTask task
        = MainThreadTask::start(&owner, [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
              co_await context.sleepAbout(2s);
              slept = Clock::now() - began;
              // Copied at the moment of resuming, because all three flags are true once the loop
              // below has ended.
              seenAtResume = {earlyWakeUp, sharedWakeUp, sentinel};
          });
    // Precise timers keep the three marks apart: a coarse one of 2100 ms could move by 5 %, to
    // 1995 ms, and blur the order.
    QTimer::singleShot(500ms, Qt::PreciseTimer, &owner, [&] { earlyWakeUp = true; });
    QTimer::singleShot(1600ms, Qt::PreciseTimer, &owner, [&] { sharedWakeUp = true; });
    QTimer::singleShot(2100ms, Qt::PreciseTimer, &owner, [&] { sentinel = true; });
    // A loop that blocks between wake-ups, as the program's does; polling never blocks.
    QEventLoop loop;
    // Runs past the sleep's own end at 2.2 s, so a sleep that missed the shared wake-up still
    // resumes and fails on the flags.
    QTimer::singleShot(2300ms, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(slept.has_value());
    // Three quarters of 2 s.
    EXPECT_GE(*slept, 1500ms);
    EXPECT_EQ(seenAtResume, (std::array<bool, 3> {true, true, false}));
}

TEST(MainThreadTask, AwaitedBackgroundResultContinuesOnTheMainThread)
{
    QObject owner;
    QThread *workerThread = nullptr;
    QThread *continuationThread = nullptr;
    std::optional<int> result;
    const MainThreadTask task
        = MainThreadTask::start(&owner, [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
              result = co_await context.await(MainThreadTask::runDetached([&] {
                  workerThread = QThread::currentThread();
                  return 42;
              }));
              continuationThread = QThread::currentThread();
          });
    ASSERT_TRUE(processUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(workerThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(continuationThread, QCoreApplication::instance()->thread());
}

TEST(MainThreadTask, TaskWhoseOwnerIsGoneDoesNothing)
{
    // Reports the end of a coroutine's locals through a flag that must outlive the coroutine.
    struct Probe
    {
        bool *destroyed;
        ~Probe() { *destroyed = true; }
    };
    bool touchedAfterSleep = false;
    bool neverStartedRan = false;
    bool localsDestroyed = false;
    auto owner = std::make_unique<QObject>();
    MainThreadTask sleeping
        = MainThreadTask::start(owner.get(), [&](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
              // Lives in the suspended coroutine across the sleep. As the body never gets past
              // that sleep, only the destruction of the coroutine itself can set the flag.
              const Probe probe {&localsDestroyed};
              co_await context.sleep(10ms);
              touchedAfterSleep = true;
          });
    // Parks the first task in its sleep. The second is started afterwards and gets no turn before
    // the owner goes, so both states are covered.
    QCoreApplication::processEvents();
    const MainThreadTask neverStarted
        = MainThreadTask::start(owner.get(), [&](MainThreadTask::Context) -> MainThreadTask::Coroutine {
              neverStartedRan = true;
              co_return;
          });
    // Ends both tasks on the spot: the checks that follow run before the event loop turns again.
    owner.reset();
    EXPECT_TRUE(sleeping.isFinished());
    EXPECT_TRUE(neverStarted.isFinished());
    EXPECT_TRUE(localsDestroyed);
    // A handle may outlive the owner, and cancelling through it must then have no effect.
    sleeping.cancel();
    // Five times the 10 ms sleep, so a timer left behind would have fired by now.
    QTest::qWait(50);
    EXPECT_FALSE(touchedAfterSleep);
    EXPECT_FALSE(neverStartedRan);
}

TEST(MainThreadTask, PostedBlockIsDroppedWithItsContext)
{
    bool ran = false;
    auto owner = std::make_unique<QObject>();
    MainThreadTask::post(owner.get(), [&] { ran = true; });
    owner.reset();
    // This turn would run the block if it were still queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
