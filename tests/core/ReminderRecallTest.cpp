/*
 * Plays through a reminder bubble that nobody answers and checks what each tick() of
 * ReminderRecall asks for: nothing, showing the bubble again, or restoring the whole reminder.
 * shown() starts a minute, and each recall or restore starts the next one. The fixture advances a
 * fake clock second by second and keeps only the steps that ask for something. Their times count
 * from openedAt, which a test must set again whenever it expects a new count.
 */
#include "core/ReminderRecall.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using Step = ReminderRecall::Step;

constexpr Step kNothing {};
constexpr Step kShowAgain {.showBubbleAgain = true};
constexpr Step kRestore {.restoreReminder = true};

class ReminderRecallTest : public ::testing::Test
{
protected:
    // One cycle a second from now until `seconds` later; the steps that asked for something.
    std::vector<std::pair<double, Step>> cyclesFor(double seconds, bool open = true, bool hasText = true)
    {
        std::vector<std::pair<double, Step>> steps;
        for (double passed = 1.0; passed <= seconds; passed += 1.0) {
            // The clock moves before the tick, so the last cycle runs at `seconds` itself and
            // cyclesFor(60.0) still sees a recall due at 60.
            clock.advance(1.0);
            const Step step = recall.tick(open, hasText);
            if (step != kNothing) {
                steps.emplace_back(clock.now() - openedAt, step);
            }
        }
        return steps;
    }

    // Must stay above recall and openedAt, whose initializers use it: members are built in the
    // order of declaration.
    FakeClock clock;
    ReminderRecall recall {clock.callback()};
    double openedAt = clock.now();
};

} // namespace

TEST_F(ReminderRecallTest, AnUnansweredBubbleComesBackEveryMinute)
{
    recall.shown();
    const auto steps = cyclesFor(185.0);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].first, 60.0);
    EXPECT_EQ(steps[1].first, 120.0);
    EXPECT_EQ(steps[2].first, 180.0);
    for (const auto &[at, step] : steps) {
        EXPECT_EQ(step, kShowAgain) << at;
    }
}

TEST_F(ReminderRecallTest, AClosedReminderIsNotRecalledAndTheNextCountsFromItsOwnShowing)
{
    recall.shown();
    EXPECT_TRUE(cyclesFor(50.0, false).empty()) << "nothing is recalled without an open reminder";
    // A reminder opened later without a word to the recall counts from the first cycle it sees.
    openedAt = clock.now();
    // The first cycle, at 1 s, only starts the count, so the recall comes at 1 + 60 = 61 s.
    const auto steps = cyclesFor(61.0);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, 61.0);

    // A new reminder shown in the middle of a minute restarts the count.
    clock.advance(30.0);
    // Without this restart the bubble would return after 30 s, as half of the minute since the
    // last recall has already gone.
    recall.shown();
    openedAt = clock.now();
    const auto next = cyclesFor(60.0);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].first, 60.0);
}

TEST_F(ReminderRecallTest, APetThatLostTheTextIsBroughtBackAtOnceAndTheMinuteCountsFromThere)
{
    recall.shown();
    clock.advance(20.0);
    // The restore comes after 20 s, without waiting for the minute to fill.
    EXPECT_EQ(recall.tick(true, false), kRestore);
    openedAt = clock.now();
    const auto steps = cyclesFor(60.0);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, 60.0);
    EXPECT_EQ(steps[0].second, kShowAgain);
}

TEST_F(ReminderRecallTest, AClockSetBackStartsTheMinuteAgain)
{
    recall.shown();
    clock.advance(-600.0);
    // The showing now lies 600 s in the future. This tick begins a new minute; keeping the old
    // start would hold the bubble back for 660 s.
    EXPECT_EQ(recall.tick(true, true), kNothing);
    openedAt = clock.now();
    const auto steps = cyclesFor(60.0);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, 60.0);
}
