#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QImage>

using namespace std::chrono_literals;

namespace {

// The default frame at scale 1 on the 1280 x 800 screen, whose whole area is visible: 24 points in
// from the right and the bottom.
const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));

QImage builtinSheet()
{
    return QImage(QStringLiteral(ZORBLIN_SOURCE_DIR "/resources/BuiltinPets/viza/spritesheet.png"));
}

} // namespace

TEST_F(ZorblinE2eTest, FirstLaunchShowsTheBuiltinPetAtTheDefaultFrameAboveOtherWindowsOnEveryDesktop)
{
    const QImage desktop = session().x11().grabScreen();
    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(zorblin.isStarted());
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";
    X11Probe &x11 = session().x11();

    EXPECT_TRUE(waitForGeometry(*pet, kDefaultWindow, 5s))
        << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();
    // Translucent pixels need a visual with alpha.
    EXPECT_EQ(x11.depth(*pet), 32);
    const QList<QByteArray> states = x11.atomNames(*pet, "_NET_WM_STATE");
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_PAGER")) << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE")) << states.join(' ').toStdString();
    EXPECT_EQ(x11.cardinal(*pet, "_NET_WM_DESKTOP"), 0xFFFFFFFFU);

    // A frame of the built-in sheet is drawn in the pet's square, 32-pixel cells at four times,
    // and everything around it shows the desktop as it was.
    const QImage sheet = builtinSheet();
    ASSERT_FALSE(sheet.isNull());
    const QRect window = geometryOf(*pet);
    const QRect square = petSquare(window, 1.0);
    std::optional<PetSheet::Cell> drawn;
    ASSERT_TRUE(eventually(
        [&] {
            drawn = PetSheet::matchCell(sheet, x11.grab(square), desktop.copy(square), 4);
            return drawn.has_value();
        },
        10s))
        << "the pet's square shows no frame of the built-in sheet";
    EXPECT_EQ(drawn->row, 0) << "not an idle frame: " << toString(*drawn).toStdString();
    const QImage shown = x11.grab(window);
    int changedOutsideThePet = 0;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const QPoint point = window.topLeft() + QPoint(x, y);
            if (!square.contains(point) && shown.pixel(x, y) != desktop.pixel(point)) {
                ++changedOutsideThePet;
            }
        }
    }
    EXPECT_EQ(changedOutsideThePet, 0) << "pixels of the window outside the pet hide the desktop";
    session().saveScreenshot(QStringLiteral("pet"));

    // An ordinary window over the pet, focused by a click: the pet stays above it.
    const std::optional<xcb_window_t> other = openFocusedWindow(QPoint(1000, 520));
    ASSERT_TRUE(other);
    EXPECT_TRUE(eventually([&] { return x11.activeWindow() == other; }, 10s));
    const QList<xcb_window_t> stacking = x11.stackingOrder();
    EXPECT_GT(stacking.indexOf(*pet), stacking.indexOf(*other)) << "the pet is below an ordinary window";
    EXPECT_TRUE(eventually([&] { return PetSheet::matchCell(sheet, x11.grab(square), QImage(), 4).has_value(); }, 5s))
        << "the pet is hidden by an ordinary window";

    // On the other desktop the ordinary window is gone and the pet is still there.
    ASSERT_TRUE(session().input().switchToDesktop(1));
    ASSERT_TRUE(eventually([&] { return x11.rootCardinal("_NET_CURRENT_DESKTOP") == 1U; }, 10s));
    EXPECT_TRUE(eventually([&] { return !x11.isViewable(*other); }, 10s));
    EXPECT_TRUE(x11.isViewable(*pet));
    EXPECT_EQ(geometryOf(*pet), window);
    EXPECT_TRUE(eventually([&] { return PetSheet::matchCell(sheet, x11.grab(square), QImage(), 4).has_value(); }, 5s))
        << "the pet is not drawn on the second desktop";
    ASSERT_TRUE(session().input().switchToDesktop(0));
    ASSERT_TRUE(eventually([&] { return x11.rootCardinal("_NET_CURRENT_DESKTOP") == 0U; }, 10s));

    // The tray holds the program's menu; it hides and shows the pet.
    ASSERT_TRUE(waitForTray()) << "no icon in the tray";
    const std::optional<QList<TrayMenu::Entry>> entries = session().tray().open();
    ASSERT_TRUE(entries);
    EXPECT_EQ(TrayMenu::labels(*entries),
        QStringList({QStringLiteral("Show Pet"), QStringLiteral("Hide Pet"), QStringLiteral("-"),
            QStringLiteral("Lower-distraction mode"), QStringLiteral("Pause reminders"),
            QStringLiteral("For 30 minutes"), QStringLiteral("For 1 hour"), QStringLiteral("Until Zorblin restarts"),
            QStringLiteral("-"), QStringLiteral("Settings"), QStringLiteral("-"), QStringLiteral("Quit")}));
    ASSERT_TRUE(session().tray().activate(QStringLiteral("Hide Pet")));
    EXPECT_TRUE(eventually([&] { return !x11.isViewable(*pet); }, 10s)) << "Hide Pet left the pet on screen";
    ASSERT_TRUE(session().tray().activate(QStringLiteral("Show Pet")));
    const std::optional<xcb_window_t> shownAgain = waitForPetWindow(zorblin, 10s);
    ASSERT_TRUE(shownAgain) << "Show Pet did not bring the pet back";
    EXPECT_EQ(geometryOf(*shownAgain), window);

    // The same menu opens on a right click on the pet, and Escape closes it.
    const std::optional<xcb_window_t> menu = openPetMenu(square.center());
    ASSERT_TRUE(menu) << "no menu on a right click on the pet";
    ASSERT_TRUE(pressKeys({QStringLiteral("Escape")}));
    EXPECT_TRUE(eventually([&] { return !x11.isViewable(*menu); }, 10s));

    EXPECT_TRUE(zorblin.isRunning());
    noteStoredFrameFault(geometryOf(*shownAgain));
    ZORBLIN_E2E_FINISH();
}
