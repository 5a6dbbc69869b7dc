#include "app/desktop/X11ActivitySource.h"

#include "tests/support/Eventually.h"
#include "tests/support/X11Input.h"
#include "tests/support/X11Probe.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

// The X server's view of the user on the shared Xvfb session (openbox), through Qt's own
// connection as the program asks it, with real input from xdotool.

namespace {

class X11ActivitySourceGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_probe.isConnected());
        ASSERT_NE(m_source, nullptr) << "the tests run on X11";
    }

    // One reading, asked for and then collected as later cycles would.
    [[nodiscard]] std::optional<double> reading()
    {
        m_source->requestIdleTime();
        std::optional<double> idle;
        const bool answered = eventually([&] {
            idle = m_source->takeIdleSeconds();
            return idle.has_value();
        });
        return answered ? idle : std::nullopt;
    }

    X11Probe m_probe;
    X11Input m_input {m_probe};
    const std::unique_ptr<X11ActivitySource> m_source = X11ActivitySource::forApplication();
};

TEST_F(X11ActivitySourceGuiTest, IdleTimeGrowsWithoutInputAndStartsAgainWithPointerMovement)
{
    ASSERT_TRUE(m_source->canTellIdleTime()) << "Xvfb has MIT-SCREEN-SAVER";
    ASSERT_TRUE(m_input.moveTo(QPoint(100, 100)));
    std::optional<double> idle;
    // No input for a while, as long as it takes to see the count grow.
    ASSERT_TRUE(eventually([&] {
        idle = reading();
        return idle && *idle >= 0.5;
    }));

    ASSERT_TRUE(m_input.moveTo(QPoint(300, 200)));

    const std::optional<double> afterInput = reading();
    ASSERT_TRUE(afterInput.has_value());
    EXPECT_LT(*afterInput, *idle);
    EXPECT_GE(*afterInput, 0.0);
}

TEST_F(X11ActivitySourceGuiTest, AReadingIsTakenOnceAndARequestUnderWayIsNotSentAgain)
{
    m_source->requestIdleTime();
    m_source->requestIdleTime();
    std::optional<double> first;
    ASSERT_TRUE(eventually([&] {
        first = m_source->takeIdleSeconds();
        return first.has_value();
    }));
    // A second request would have brought a second reading by now.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_source->takeIdleSeconds().has_value());
    EXPECT_TRUE(reading().has_value()) << "the next request is answered again";
}

TEST_F(X11ActivitySourceGuiTest, TellsWhetherTheActiveWindowIsFullscreen)
{
    // The window manager answers each change in its own time; on a loaded machine that can take
    // longer than a reading does.
    constexpr auto kWindowManagerBound = std::chrono::seconds(20);
    QWidget window;
    window.setWindowTitle(QStringLiteral("fullscreen player"));
    window.resize(200, 150);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(eventually(
        [&] { return m_probe.activeWindow() == static_cast<xcb_window_t>(window.winId()); }, kWindowManagerBound));
    EXPECT_EQ(m_source->isActiveWindowFullscreen(), false);

    window.showFullScreen();
    EXPECT_TRUE(eventually([&] { return m_source->isActiveWindowFullscreen() == true; }, kWindowManagerBound));

    window.showNormal();
    // Asked again every fifty checks while the window stays fullscreen: now and then the request to
    // leave it is not applied (seen with openbox, about one run in five).
    int checks = 0;
    EXPECT_TRUE(eventually(
        [&] {
            if (m_source->isActiveWindowFullscreen() == false) {
                return true;
            }
            if (++checks % 50 == 0) {
                window.showFullScreen();
                window.showNormal();
            }
            return false;
        },
        kWindowManagerBound));

    // A fullscreen window that is not the active one does not count.
    QWidget player;
    player.setWindowTitle(QStringLiteral("second player"));
    player.resize(200, 150);
    player.showFullScreen();
    player.activateWindow();
    const auto playerWindow = static_cast<xcb_window_t>(player.winId());
    ASSERT_TRUE(eventually([&] { return m_probe.activeWindow() == playerWindow; }, kWindowManagerBound));
    EXPECT_TRUE(eventually([&] { return m_source->isActiveWindowFullscreen() == true; }, kWindowManagerBound));
    // Asked again until the window manager lets the other window take the focus.
    ASSERT_TRUE(eventually(
        [&] {
            window.raise();
            window.activateWindow();
            return m_probe.activeWindow() == static_cast<xcb_window_t>(window.winId());
        },
        kWindowManagerBound));
    ASSERT_TRUE(m_probe.hasState(playerWindow, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(m_source->isActiveWindowFullscreen(), false);
}

TEST(X11ActivitySource, AConnectionThatFailedTellsNothing)
{
    xcb_connection_t *broken = xcb_connect("unix:/nonexistent/zorblin-no-display", nullptr);
    ASSERT_NE(xcb_connection_has_error(broken), 0);
    {
        X11ActivitySource source(broken);
        EXPECT_FALSE(source.canTellIdleTime());
        source.requestIdleTime();
        EXPECT_FALSE(source.takeIdleSeconds().has_value());
        EXPECT_FALSE(source.isActiveWindowFullscreen().has_value());
        EXPECT_FALSE(source.isLocked().has_value());
    }
    xcb_disconnect(broken);

    X11ActivitySource none(nullptr);
    EXPECT_FALSE(none.canTellIdleTime());
    EXPECT_FALSE(none.isActiveWindowFullscreen().has_value());
}

} // namespace
