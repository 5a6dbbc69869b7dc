/*
 * Drives the throttle with a clock that moves only when told, and checks which frames it hands out
 * and when. A move goes in through moved, which either returns the frame to write now or keeps it
 * waiting; a waiting frame leaves through takeDue once dueAt is reached, or sooner through flush.
 * A call of noteWritten reports a write made elsewhere, which drops the waiting frame and starts
 * the interval anew. The play helper acts as the throttle's owner: it runs through a list of move
 * times, fires the timer between them and records the writes.
 */
#include "app/petwindow/FrameSaveThrottle.h"
#include "tests/support/FakeClock.h"

#include <QList>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

// When the frame of a moving window may be written, on a fake clock.

namespace {

constexpr double kInterval = FrameSaveThrottle::kShortestIntervalSeconds;
// Room for the rounding of clock times summed from fractions of a second.
constexpr double kTimeTolerance = 1e-9;

// Gives each move a frame of its own, so that a written frame tells which move it belongs to. The
// division is an integer one, so y rises on every second move: move 3 is at x 1237, y 25.
QRectF frameOfMove(int index)
{
    return {1240.0 - index, 24.0 + index / 2, 176, 224};
}

// One frame handed out by the throttle. If frame and latest differ, a newer move was already known
// and a stale frame was written.
struct Write
{
    double at;
    QRectF frame;
    // The frame of the last move made by then.
    QRectF latest;
};

// Moves the window at the given clock times, one step further each time, and writes what the
// throttle hands out; its owner's timer fires the moment a waiting frame is due.
QList<Write> play(const QList<double> &moveTimes)
{
    FakeClock clock(0.0);
    FrameSaveThrottle throttle(clock.callback());
    QList<Write> writes;
    std::optional<QRectF> latest;
    // Plays the timer up to a given time, that time included: sets the clock to the due time,
    // takes the frame, and asks again until nothing waits or the next due time lies further on.
    const auto fireTimerUntil = [&](double until) {
        while (const std::optional<double> due = throttle.dueAt()) {
            if (*due > until) {
                return;
            }
            clock.set(*due);
            const std::optional<QRectF> frame = throttle.takeDue();
            // A frame that is due but not handed out could stay due, and the loop would not end;
            // so this records the failure and leaves.
            if (!frame) {
                ADD_FAILURE() << "nothing is handed out at " << *due << ", when it is due";
                return;
            }
            writes.append({clock.now(), *frame, *latest});
        }
    };
    for (int index = 0; index < moveTimes.size(); ++index) {
        // The timer goes before the move, so a frame due at this very moment is written before the
        // newer one arrives. The clock is set afterwards, because the timer may have put it at
        // earlier due times.
        fireTimerUntil(moveTimes[index]);
        clock.set(moveTimes[index]);
        latest = frameOfMove(index);
        if (const std::optional<QRectF> frame = throttle.moved(*latest)) {
            writes.append({clock.now(), *frame, *latest});
        }
    }
    // No limit after the last move, so a frame that still waits gets its turn.
    fireTimerUntil(std::numeric_limits<double>::infinity());
    return writes;
}

QList<double> evenlySpaced(int count, double spacingSeconds, double startSeconds = 0.0)
{
    QList<double> times;
    for (int index = 0; index < count; ++index) {
        // Multiplied from the index instead of added up, so rounding errors do not build up over
        // 2000 moves.
        times.append(startSeconds + index * spacingSeconds);
    }
    return times;
}

TEST(FrameSaveThrottle, MovesAreWrittenAtMostOncePerIntervalAndTheLastOneWithinAnInterval)
{
    QList<double> bursts = evenlySpaced(20, 0.01);
    bursts += evenlySpaced(20, 0.05, 1.0);
    bursts += evenlySpaced(3, 0.4, 2.5);
    const struct
    {
        const char *name;
        QList<double> moveTimes;
        // An upper bound. The bursts add up part by part: writes at 0 and 0.25, then at 1.0, 1.25,
        // 1.5, 1.75 and 2.0, then one for each of the moves at 2.5, 2.9 and 3.3.
        qsizetype mostWrites;
    } cases[] = {
        // 25 moves a second: written at 0, 0.25, ... 1.75 while it goes on, and at 2.0.
        {"50 moves over 2 s", evenlySpaced(50, 0.04), 9},
        {"a fast mouse: 2000 moves over 2 s", evenlySpaced(2000, 0.001), 9},
        // 0.2 s of moves, 0.8 s still, 1 s of moves, then three moves slower than the interval.
        {"bursts and pauses", bursts, 2 + 5 + 3},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QList<Write> writes = play(testCase.moveTimes);
        ASSERT_FALSE(writes.isEmpty());
        EXPECT_LE(writes.size(), testCase.mostWrites);
        EXPECT_EQ(writes.first().at, testCase.moveTimes.first()) << "the first move is written at once";
        for (qsizetype index = 1; index < writes.size(); ++index) {
            EXPECT_GE(writes[index].at - writes[index - 1].at, kInterval - kTimeTolerance) << "write " << index;
        }
        for (const Write &write : writes) {
            EXPECT_EQ(write.frame, write.latest) << "an older frame written at " << write.at;
        }
        EXPECT_EQ(writes.last().frame, frameOfMove(int(testCase.moveTimes.size()) - 1));
        EXPECT_LE(writes.last().at - testCase.moveTimes.last(), kInterval + kTimeTolerance);
    }
}

TEST(FrameSaveThrottle, MovesSlowerThanTheIntervalAreEachWrittenAtOnce)
{
    const QList<double> times = evenlySpaced(6, 0.3);
    const QList<Write> writes = play(times);
    ASSERT_EQ(writes.size(), times.size());
    for (qsizetype index = 0; index < writes.size(); ++index) {
        EXPECT_EQ(writes[index].at, times[index]);
    }
}

TEST(FrameSaveThrottle, ASingleMoveIsWrittenAtOnceAndLeavesNothingWaiting)
{
    FakeClock clock;
    FrameSaveThrottle throttle(clock.callback());
    EXPECT_EQ(throttle.moved(frameOfMove(0)), frameOfMove(0));
    EXPECT_FALSE(throttle.hasWaitingFrame());
    EXPECT_EQ(throttle.dueAt(), std::nullopt) << "nothing to wake up for";
    // Far past the interval, a throttle that had kept a copy of the written frame would hand it
    // out again here.
    clock.advance(10.0);
    EXPECT_EQ(throttle.takeDue(), std::nullopt);
    EXPECT_EQ(throttle.flush(), std::nullopt);
}

TEST(FrameSaveThrottle, NothingIsWrittenWhenNothingMoved)
{
    FakeClock clock;
    FrameSaveThrottle throttle(clock.callback());
    for (const double step : {0.0, kInterval, 60.0}) {
        clock.advance(step);
        EXPECT_EQ(throttle.dueAt(), std::nullopt);
        EXPECT_EQ(throttle.takeDue(), std::nullopt);
        EXPECT_EQ(throttle.flush(), std::nullopt);
    }
}

TEST(FrameSaveThrottle, AWaitingFrameComesDueAnIntervalAfterTheLastWriteAndNotBefore)
{
    FakeClock clock;
    const double start = clock.now();
    FrameSaveThrottle throttle(clock.callback());
    ASSERT_TRUE(throttle.moved(frameOfMove(0)));
    clock.advance(0.1);
    EXPECT_EQ(throttle.moved(frameOfMove(1)), std::nullopt);
    clock.advance(0.1);
    EXPECT_EQ(throttle.moved(frameOfMove(2)), std::nullopt);
    EXPECT_EQ(throttle.dueAt(), start + kInterval) << "a newer frame keeps the due time";

    // One millisecond early: takeDue must refuse and also keep the frame for the next call.
    clock.set(start + kInterval - 0.001);
    EXPECT_EQ(throttle.takeDue(), std::nullopt);
    EXPECT_TRUE(throttle.hasWaitingFrame());
    clock.set(start + kInterval);
    EXPECT_EQ(throttle.takeDue(), frameOfMove(2));
    EXPECT_EQ(throttle.dueAt(), std::nullopt);

    // The timer's write started the interval again.
    clock.advance(0.1);
    EXPECT_EQ(throttle.moved(frameOfMove(3)), std::nullopt);
    EXPECT_EQ(throttle.dueAt(), start + 2 * kInterval);
}

TEST(FrameSaveThrottle, AFlushWritesTheLatestWaitingFrameAtOnce)
{
    FakeClock clock;
    FrameSaveThrottle throttle(clock.callback());
    ASSERT_TRUE(throttle.moved(frameOfMove(0)));
    clock.advance(0.05);
    ASSERT_EQ(throttle.moved(frameOfMove(1)), std::nullopt);
    clock.advance(0.05);
    ASSERT_EQ(throttle.moved(frameOfMove(2)), std::nullopt);

    // The pointer is released (or the window closes) well before the frame is due.
    EXPECT_EQ(throttle.flush(), frameOfMove(2));
    EXPECT_FALSE(throttle.hasWaitingFrame());
    EXPECT_EQ(throttle.flush(), std::nullopt) << "written once";
    // Moves past the time at which the flushed frame would have been due, to show that it is not
    // handed out a second time.
    clock.advance(kInterval);
    EXPECT_EQ(throttle.takeDue(), std::nullopt);
}

TEST(FrameSaveThrottle, AWriteByOtherMeansReplacesTheWaitingFrameAndStartsTheInterval)
{
    FakeClock clock;
    FrameSaveThrottle throttle(clock.callback());
    ASSERT_TRUE(throttle.moved(frameOfMove(0)));
    clock.advance(0.1);
    ASSERT_EQ(throttle.moved(frameOfMove(1)), std::nullopt);

    // The window's frame as it is now was stored, say for a new pet scale.
    throttle.noteWritten();
    EXPECT_FALSE(throttle.hasWaitingFrame());
    clock.advance(kInterval);
    EXPECT_EQ(throttle.takeDue(), std::nullopt) << "the older frame is never written over the newer";

    // Nothing waits and the interval is over, so this call does no more than restart the interval.
    // Without it the move 0.1 s later would be written at once.
    throttle.noteWritten();
    clock.advance(0.1);
    EXPECT_EQ(throttle.moved(frameOfMove(2)), std::nullopt) << "that write counts for the interval";
}

TEST(FrameSaveThrottle, AClockSetBackHoldsNoFrameBack)
{
    FakeClock clock;
    FrameSaveThrottle throttle(clock.callback());
    ASSERT_TRUE(throttle.moved(frameOfMove(0)));
    clock.advance(0.1);
    ASSERT_EQ(throttle.moved(frameOfMove(1)), std::nullopt);

    // The clock now stands almost a minute before the last write. Waiting for that write plus an
    // interval would hold the frame for over a minute, so it has to be due now.
    clock.advance(-60.0);
    EXPECT_EQ(throttle.dueAt(), clock.now());
    EXPECT_EQ(throttle.takeDue(), frameOfMove(1));
    // Back once more, behind the write just made, this time with no frame waiting: a new move must
    // be handed straight back.
    clock.advance(-60.0);
    EXPECT_EQ(throttle.moved(frameOfMove(2)), frameOfMove(2));
}

} // namespace
