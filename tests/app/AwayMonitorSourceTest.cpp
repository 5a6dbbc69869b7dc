/*
 * Checks that AwayMonitor calls its source factory only on first need and then keeps the result,
 * by counting the factory's calls. The fixture wires a monitor to fakes and schedulers that share
 * one hand-advanced clock, so time passes only when a test moves it. Each test expects a count of
 * zero before the first need and one after repeated use.
 */
#include "app/AwayMonitor.h"

#include "app/desktop/ActivitySource.h"
#include "core/IntervalScheduler.h"
#include "core/PetStateMachine.h"
#include "core/ReminderScheduler.h"
#include "tests/support/FakeActivitySource.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>

// The desktop's activity source is asked for only when a cycle needs it: building it reaches
// the X server and the buses, which must not delay the pet's first picture.

namespace {

class AwayMonitorSourceTest : public ::testing::Test
{
protected:
    std::unique_ptr<AwayMonitor> makeMonitor(bool countTimeAway)
    {
        m_desktop.clock = m_clock.callback();
        m_desktop.input();
        AwayMonitor::Parts parts;
        parts.makeSource = [this] {
            // Counts calls, not live sources, so a source dropped and built again would show as 2.
            ++m_sourcesBuilt;
            return std::make_unique<FakeActivitySource>(m_desktop);
        };
        parts.suspendClocks = {m_clock.callback(), m_clock.callback()};
        parts.clock = m_clock.callback();
        parts.settings = [countTimeAway] {
            AwayMonitor::Settings settings;
            settings.countTimeAwayAsBreak = countTimeAway;
            return settings;
        };
        return std::make_unique<AwayMonitor>(
            std::move(parts), m_restScheduler, m_waterScheduler, m_stateMachine, [] {});
    }

    // Declared before the schedulers and the state machine, because members initialize in this
    // order and theirs call m_clock.callback().
    FakeClock m_clock {1000.0};
    FakeActivitySource::State m_desktop;
    ReminderScheduler m_restScheduler {m_clock.callback()};
    IntervalScheduler m_waterScheduler {m_clock.callback()};
    PetStateMachine m_stateMachine {m_clock.callback()};
    int m_sourcesBuilt = 0;
};

TEST_F(AwayMonitorSourceTest, BuildsTheSourceOnceAtTheFirstObservation)
{
    const std::unique_ptr<AwayMonitor> monitor = makeMonitor(true);
    EXPECT_EQ(m_sourcesBuilt, 0);

    monitor->observe();
    monitor->observe();
    m_clock.advance(1.0);
    monitor->observe();

    EXPECT_EQ(m_sourcesBuilt, 1);
    // The one source built is the one asked: the cycles' idle readings reached it.
    EXPECT_GT(m_desktop.idleRequests, 0);
}

TEST_F(AwayMonitorSourceTest, AFullscreenQuestionBuildsItWhenTimeAwayIsNotCounted)
{
    const std::unique_ptr<AwayMonitor> monitor = makeMonitor(false);
    m_desktop.activeWindowFullscreen = true;
    m_restScheduler.start(1);
    monitor->observe();
    EXPECT_EQ(m_sourcesBuilt, 0);

    m_clock.advance(61.0);
    // The clock has gone from 1000 to 1061; without a due reminder the questions below would prove
    // nothing, so the test stops here.
    ASSERT_TRUE(m_restScheduler.isDue());
    EXPECT_TRUE(monitor->holdsDueRestReminder());
    EXPECT_TRUE(monitor->holdsDueRestReminder());

    EXPECT_EQ(m_sourcesBuilt, 1);
    // Two calls give two questions but one build: the source is kept, its fullscreen answer is
    // not.
    EXPECT_EQ(m_desktop.fullscreenQuestions, 2);
}

} // namespace
