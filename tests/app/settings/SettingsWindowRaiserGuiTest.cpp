#include "app/settings/SettingsWindowRaiser.h"

#include "tests/support/Eventually.h"
#include "tests/support/X11Input.h"
#include "tests/support/X11Probe.h"

#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>

// Bringing the Settings window forward on the shared X server (Xvfb with openbox and its
// desktops), seen from a second X connection as the window manager and a pager see it.

namespace {

const QString kTitle = QStringLiteral("Settings");

class SettingsWindowRaiserGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GE(m_probe.rootCardinal("_NET_NUMBER_OF_DESKTOPS").value_or(0), 2U) << "needs a second desktop";
    }

    void TearDown() override { EXPECT_TRUE(onDesktop(0)); }

    // A new Settings window, shown on the first desktop.
    void openWindow()
    {
        ASSERT_TRUE(onDesktop(0));
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(kTitle);
        m_window->resize(320, 200);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        ASSERT_TRUE(eventually([this] { return m_probe.isViewable(window()); }));
    }

    [[nodiscard]] xcb_window_t window() const { return static_cast<xcb_window_t>(m_window->winId()); }

    // Switches the desktop the user looks at, as a pager would, and waits until it is shown.
    [[nodiscard]] bool onDesktop(quint32 desktop) const
    {
        return m_input.switchToDesktop(static_cast<int>(desktop))
            && eventually([&] { return m_probe.rootCardinal("_NET_CURRENT_DESKTOP") == desktop; });
    }

    // The window is on the desktop shown, mapped and has the focus.
    [[nodiscard]] bool isInFrontOnDesktop(quint32 desktop) const
    {
        return m_probe.cardinal(window(), "_NET_WM_DESKTOP") == desktop && m_probe.isViewable(window())
            && m_probe.activeWindow() == window();
    }

    X11Probe m_probe;
    X11Input m_input {m_probe};
    SettingsWindowRaiser m_raiser;
    std::unique_ptr<QWidget> m_window;
};

} // namespace

TEST_F(SettingsWindowRaiserGui, ComesUnminimisedAndFocusedToTheDesktopTheUserIsOn)
{
    struct Case
    {
        const char *what;
        bool minimised;
        bool onAnotherDesktop;
    };
    const Case cases[] = {
        {"left on the first desktop", false, true},
        {"minimised here", true, false},
        {"minimised on the first desktop", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        openWindow();
        if (c.minimised) {
            m_window->showMinimized();
            ASSERT_TRUE(eventually([this] { return !m_probe.isViewable(window()); }));
        }
        const quint32 userDesktop = c.onAnotherDesktop ? 1 : 0;
        ASSERT_TRUE(onDesktop(userDesktop));
        ASSERT_TRUE(eventually([this] { return !m_probe.isViewable(window()); }));

        m_raiser.bringSettingsWindowToFront(kTitle, nullptr);

        EXPECT_TRUE(eventually([&] { return isInFrontOnDesktop(userDesktop); }))
            << "on desktop " << m_probe.cardinal(window(), "_NET_WM_DESKTOP").value_or(99) << ", viewable "
            << m_probe.isViewable(window());
        EXPECT_EQ(m_probe.rootCardinal("_NET_CURRENT_DESKTOP"), userDesktop) << "the user stays where they are";
        // Qt learns the new state from the window manager a moment later.
        EXPECT_TRUE(eventually([this] { return !m_window->isMinimized(); }));
    }
}
