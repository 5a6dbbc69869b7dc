/*
 * Checks how several activity sources are merged into one answer and how the desktop is told from
 * environment variables. The fixture builds fakes over its own list of states, so a test can
 * change a state after the combined source exists and see the next answer follow. Idle time and
 * fullscreen come from the first source in order that can answer, while locking and sleep look
 * across the sources.
 */
#include "app/desktop/CombinedActivitySource.h"

#include "tests/support/FakeActivitySource.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Desktop = CombinedActivitySource::Desktop;

TEST(CombinedActivitySource, TellsTheDesktopFromTheSessionsEnvironment)
{
    // A given session type outweighs the Wayland display: x11 with wayland-0 stays x11, while with
    // no type wayland-0 alone means Wayland. GNOME has to be a whole entry of the colon-separated
    // list, in either case, so ubuntu:GNOME counts and GNOME-Flashback:Unity does not.
    const struct
    {
        const char *sessionType;
        const char *waylandDisplay;
        const char *currentDesktop;
        Desktop desktop;
    } cases[] = {
        {"x11", "", "GNOME", Desktop::x11},
        {"x11", "wayland-0", "KDE", Desktop::x11},
        {"wayland", "wayland-0", "GNOME", Desktop::gnomeWayland},
        {"wayland", "", "ubuntu:GNOME", Desktop::gnomeWayland},
        {"Wayland", "", "gnome", Desktop::gnomeWayland},
        {"wayland", "wayland-0", "KDE", Desktop::otherWayland},
        {"wayland", "wayland-0", "", Desktop::otherWayland},
        {"wayland", "", "GNOME-Flashback:Unity", Desktop::otherWayland},
        {"", "wayland-0", "GNOME", Desktop::gnomeWayland},
        {"", "", "GNOME", Desktop::x11},
        {"tty", "", "", Desktop::x11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sessionType) + " / " + c.waylandDisplay + " / " + c.currentDesktop);
        QProcessEnvironment environment;
        // An empty string in the table leaves the variable out, so those cases test an absent
        // variable rather than one set to nothing.
        const auto setIfGiven = [&](const char *name, const char *value) {
            if (*value != '\0') {
                environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
            }
        };
        setIfGiven("XDG_SESSION_TYPE", c.sessionType);
        setIfGiven("WAYLAND_DISPLAY", c.waylandDisplay);
        setIfGiven("XDG_CURRENT_DESKTOP", c.currentDesktop);
        EXPECT_EQ(CombinedActivitySource::desktopOf(environment), c.desktop);
    }
}

class CombinedActivitySourceTest : public ::testing::Test
{
protected:
    // The order of the states is the order of preference. The list must not be resized after this
    // call, because the fakes go on reading its elements.
    CombinedActivitySource &combine()
    {
        std::vector<std::unique_ptr<ActivitySource>> sources;
        for (FakeActivitySource::State &state : states) {
            state.clock = clock.callback();
            sources.push_back(std::make_unique<FakeActivitySource>(state));
        }
        combined = std::make_unique<CombinedActivitySource>(std::move(sources));
        return *combined;
    }

    FakeClock clock;
    std::vector<FakeActivitySource::State> states = std::vector<FakeActivitySource::State>(3);
    // Declared last so that it is destroyed first, while the states and the clock its fakes use
    // still exist.
    std::unique_ptr<CombinedActivitySource> combined;
};

TEST_F(CombinedActivitySourceTest, IdleTimeComesFromTheFirstSourceThatCanTellIt)
{
    states[0].canTellIdleTime = false;
    states[1].lastInputAt = clock.now() - 30.0;
    states[2].lastInputAt = clock.now() - 90.0;
    CombinedActivitySource &source = combine();
    ASSERT_TRUE(source.canTellIdleTime());

    source.requestIdleTime();
    EXPECT_EQ(source.takeIdleSeconds(), std::optional<double>(30.0));
    EXPECT_EQ(states[2].idleRequests, 0) << "a later source is not asked";

    // With the second source out as well, the next request falls through to the third, whose input
    // was 90 seconds ago.
    states[1].canTellIdleTime = false;
    source.requestIdleTime();
    EXPECT_EQ(source.takeIdleSeconds(), std::optional<double>(90.0));

    states[2].canTellIdleTime = false;
    EXPECT_FALSE(source.canTellIdleTime());
    source.requestIdleTime();
    EXPECT_FALSE(source.takeIdleSeconds().has_value());
}

TEST_F(CombinedActivitySourceTest, LockedWhenAnySourceSaysSoAndUnknownWhenNoneKnows)
{
    CombinedActivitySource &source = combine();
    EXPECT_FALSE(source.isLocked().has_value());
    // One known "no" is enough to answer false even though the other two know nothing. A single
    // true then outweighs it, and a false from the first source does not hide the true from the
    // second.
    states[2].locked = false;
    EXPECT_EQ(source.isLocked(), false);
    states[1].locked = true;
    EXPECT_EQ(source.isLocked(), true);
    states[0].locked = false;
    EXPECT_EQ(source.isLocked(), true);

    EXPECT_FALSE(source.isPreparingForSleep());
    states[2].preparingForSleep = true;
    EXPECT_TRUE(source.isPreparingForSleep());
}

TEST_F(CombinedActivitySourceTest, FullscreenFromTheFirstSourceThatKnows)
{
    CombinedActivitySource &source = combine();
    EXPECT_FALSE(source.isActiveWindowFullscreen().has_value());
    states[1].activeWindowFullscreen = false;
    states[2].activeWindowFullscreen = true;
    // The first question above found no source that knew, so it may already have reached the last
    // one; only a rise from here on counts.
    const int askedBefore = states[2].fullscreenQuestions;
    EXPECT_EQ(source.isActiveWindowFullscreen(), false);
    EXPECT_EQ(states[2].fullscreenQuestions, askedBefore) << "a later source is not asked";
}

} // namespace
