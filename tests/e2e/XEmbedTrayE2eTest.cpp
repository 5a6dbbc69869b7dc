#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QImage>

using namespace std::chrono_literals;

namespace {

// The test tray's window is a white strip at the top-left corner.
const QRgb kTrayBackground = qRgb(255, 255, 255);

// A desktop whose tray is the XEmbed kind (_NET_SYSTEM_TRAY_S0), with no StatusNotifier watcher
// on the bus: Qt docks the icon as a window of its own inside the tray's.
class XEmbedTrayE2eTest : public ZorblinE2eTest
{
protected:
    [[nodiscard]] E2eSession::Tray sessionTray() const override { return E2eSession::Tray::none; }

    // The window the tray docked for `instance`, once it is there.
    [[nodiscard]] std::optional<xcb_window_t> waitForDockedIcon(const ZorblinInstance &instance) const
    {
        std::optional<xcb_window_t> icon;
        eventually(
            [&] {
                for (const xcb_window_t window : session().xembedDockedWindows()) {
                    if (session().x11().processId(window) == static_cast<quint32>(instance.processId())) {
                        icon = window;
                    }
                }
                return icon.has_value() || !instance.isRunning();
            },
            kStartBound);
        return icon;
    }

    // The docked icon is shown: some of its pixels are drawn over the tray's background.
    [[nodiscard]] bool isIconDrawn(xcb_window_t icon) const
    {
        return eventually(
            [&] {
                const std::optional<QRect> place = session().x11().geometry(icon);
                if (!place || !session().x11().isViewable(icon)) {
                    return false;
                }
                const QImage shown = session().x11().grab(*place);
                for (int y = 0; y < shown.height(); ++y) {
                    for (int x = 0; x < shown.width(); ++x) {
                        if (shown.pixel(x, y) != kTrayBackground) {
                            return true;
                        }
                    }
                }
                return false;
            },
            10s);
    }

    // A left click on the icon opens the program's menu, and Escape closes it.
    void expectMenuFromIcon(xcb_window_t icon) const
    {
        const X11Probe &x11 = session().x11();
        const QList<xcb_window_t> before = x11.viewableOverrideRedirectWindows();
        ASSERT_TRUE(clickAt(x11.geometry(icon)->center()));
        std::optional<xcb_window_t> menu;
        EXPECT_TRUE(eventually(
            [&] {
                for (const xcb_window_t window : x11.viewableOverrideRedirectWindows()) {
                    if (!before.contains(window)) {
                        menu = window;
                    }
                }
                return menu.has_value();
            },
            kReactionBound))
            << "no menu on a click on the tray icon";
        if (menu) {
            ASSERT_TRUE(pressKeys({QStringLiteral("Escape")}));
            EXPECT_TRUE(eventually([&] { return !x11.isViewable(*menu); }, 10s));
        }
    }
};

TEST_F(XEmbedTrayE2eTest, TheIconDocksInATrayThatRunsBeforeTheProgram)
{
    ASSERT_TRUE(session().startXembedTray()) << "the XEmbed tray did not start";
    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(waitForPetWindow(zorblin)) << "no pet window";
    const std::optional<xcb_window_t> icon = waitForDockedIcon(zorblin);
    ASSERT_TRUE(icon) << "the program's icon was not docked in the tray";
    EXPECT_TRUE(isIconDrawn(*icon)) << "the docked icon shows nothing";
    session().saveScreenshot(QStringLiteral("tray"));
    expectMenuFromIcon(*icon);
}

TEST_F(XEmbedTrayE2eTest, TheIconDocksInATrayThatStartsAfterTheProgram)
{
    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(waitForPetWindow(zorblin)) << "no pet window";
    ASSERT_TRUE(session().startXembedTray()) << "the XEmbed tray did not start";
    const std::optional<xcb_window_t> icon = waitForDockedIcon(zorblin);
    ASSERT_TRUE(icon) << "the program's icon was not docked in a tray that came later";
    EXPECT_TRUE(isIconDrawn(*icon)) << "the docked icon shows nothing";
}

} // namespace
