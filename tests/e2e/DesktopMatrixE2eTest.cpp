#include "ZorblinE2eTest.h"

#include "tests/support/Eventually.h"

#include <ostream>

using namespace std::chrono_literals;

// Names the desktop in the test's report instead of its bytes.
void PrintTo(const E2eDesktop &desktop, std::ostream *out)
{
    *out << desktop.name().toStdString();
}

namespace {

// The default frame at scale 1 on the 1280 x 800 screen: 24 points in from the right and the bottom.
const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

// The first launch as a person meets it, on each desktop the program is tested on.
class DesktopMatrixE2eTest : public ZorblinE2eTest, public ::testing::WithParamInterface<E2eDesktop>
{
protected:
    [[nodiscard]] E2eDesktop desktop() const override { return GetParam(); }

    // Some desktops drop a switch asked for while they still settle; a person would ask again.
    [[nodiscard]] bool switchToDesktop(quint32 desktop) const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!session().input().switchToDesktop(static_cast<int>(desktop))) {
                return false;
            }
            if (eventually([&] { return session().x11().rootCardinal("_NET_CURRENT_DESKTOP") == desktop; }, 2s)) {
                return true;
            }
        }
        return false;
    }

    // A window manager that marks the pet as demanding attention does so before it reports the
    // window as shown or raised; the program's answer may take a moment, and the mark must then
    // go and stay gone.
    [[nodiscard]] bool demandsAttention(xcb_window_t pet) const
    {
        const auto marked = [&] { return session().x11().hasState(pet, "_NET_WM_STATE_DEMANDS_ATTENTION"); };
        return !eventually([&] { return !marked(); }, 5s) || eventually(marked, 1s);
    }

    // A frame of the built-in pet is drawn in its square. Only where the X server holds what the
    // screen shows: an XWayland does not, the compositor draws.
    [[nodiscard]] bool isPetDrawn(xcb_window_t pet) const
    {
        const QImage sheet(QStringLiteral(ZORBLIN_SOURCE_DIR "/resources/BuiltinPets/viza/spritesheet.png"));
        const QRect square = petSquare(geometryOf(pet), 1.0);
        return eventually(
            [&] { return PetSheet::matchCell(sheet, session().x11().grab(square), QImage(), 4).has_value(); }, 5s);
    }

    [[nodiscard]] bool isOnEveryDesktop(xcb_window_t pet) const
    {
        return session().x11().cardinal(pet, "_NET_WM_DESKTOP") == kAllDesktops;
    }
};

TEST_P(DesktopMatrixE2eTest, FirstLaunchShowsThePetAboveOnEveryDesktopWhereItCanBeDraggedAndItsMenuOpened)
{
    X11Probe &x11 = session().x11();
    // An ordinary window that was there first and has the focus: the pet must not take it.
    const std::optional<xcb_window_t> other = openFocusedWindow(QPoint(960, 500));
    ASSERT_TRUE(other);

    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(zorblin.isStarted());
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";
    EXPECT_TRUE(waitForGeometry(*pet, kDefaultWindow, 10s))
        << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();
    EXPECT_TRUE(eventually([&] { return x11.hasState(*pet, "_NET_WM_STATE_ABOVE"); }, 5s))
        << x11.atomNames(*pet, "_NET_WM_STATE").join(' ').toStdString();
    EXPECT_FALSE(demandsAttention(*pet)) << x11.atomNames(*pet, "_NET_WM_STATE").join(' ').toStdString();
    EXPECT_NE(x11.activeWindow(), pet) << "the pet took the focus";
    if (!desktop().isWayland()) {
        EXPECT_TRUE(isPetDrawn(*pet)) << "the pet is not drawn";
    }
    EXPECT_TRUE(eventually(
        [&] {
            const QList<xcb_window_t> stacking = x11.stackingOrder();
            return stacking.indexOf(*pet) > stacking.indexOf(*other);
        },
        5s))
        << "the pet is below an ordinary window";

    // On the next desktop the pet is still there, where it was.
    ASSERT_TRUE(switchToDesktop(1)) << "the desktop does not switch";
    EXPECT_TRUE(isOnEveryDesktop(*pet)) << "on desktop " << x11.cardinal(*pet, "_NET_WM_DESKTOP").value_or(0);
    EXPECT_TRUE(x11.isViewable(*pet)) << "the pet is not on the second desktop";
    EXPECT_EQ(geometryOf(*pet), kDefaultWindow);
    if (!desktop().isWayland()) {
        EXPECT_TRUE(isPetDrawn(*pet)) << "the pet is not drawn on the second desktop";
    }
    ASSERT_TRUE(switchToDesktop(0));

    // Dragged by the pet, the window follows and its new frame is stored.
    constexpr int kStep = 15;
    constexpr int kSteps = 12;
    const QPoint grip = petSquare(geometryOf(*pet), 1.0).center();
    QList<QPoint> path;
    for (int step = 1; step <= kSteps; ++step) {
        path.append(grip - QPoint(step * kStep, 0));
    }
    ASSERT_TRUE(session().input().drag(grip, path));
    const QRect dropped = kDefaultWindow.translated(-kSteps * kStep, 0);
    EXPECT_TRUE(waitForGeometry(*pet, dropped, 5s)) << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();
    EXPECT_TRUE(waitForStored(QStringLiteral("window.pet.frame"), frameText(dropped)))
        << "stored " << session().storedString(QStringLiteral("window.pet.frame")).value_or(QString()).toStdString();

    // The pet's own menu, for a desktop without a tray.
    const std::optional<xcb_window_t> menu = openPetMenu(petSquare(geometryOf(*pet), 1.0).center());
    ASSERT_TRUE(menu) << "no menu on a right click on the pet";
    ASSERT_TRUE(pressKeys({QStringLiteral("Escape")}));
    EXPECT_TRUE(eventually([&] { return !x11.isViewable(*menu); }, 10s));

    // Hidden, then shown again by a second launch while another window has the focus: back on
    // every desktop, where it was dropped, asking for nothing; a further launch only raises it.
    ASSERT_TRUE(waitForTray()) << "no icon in the tray";
    ASSERT_TRUE(session().tray().activate(QStringLiteral("Hide Pet")));
    ASSERT_TRUE(eventually([&] { return !x11.isViewable(*pet); }, 10s)) << "Hide Pet left the pet shown";
    ASSERT_TRUE(clickAt(geometryOf(*other).topLeft() + QPoint(20, 10)));
    for (const char *launch : {"shows", "raises"}) {
        SCOPED_TRACE(launch);
        ZorblinInstance &again = session().launch();
        ASSERT_TRUE(again.waitForExit(30s)) << "the second instance keeps running";
        const std::optional<xcb_window_t> shown = waitForPetWindow(zorblin, 10s);
        ASSERT_TRUE(shown) << "the pet is not shown again";
        EXPECT_TRUE(waitForGeometry(*shown, dropped, 5s));
        EXPECT_TRUE(eventually([&] { return isOnEveryDesktop(*shown); }, 5s))
            << "on desktop " << x11.cardinal(*shown, "_NET_WM_DESKTOP").value_or(0);
        EXPECT_FALSE(demandsAttention(*shown)) << x11.atomNames(*shown, "_NET_WM_STATE").join(' ').toStdString();
    }
    EXPECT_TRUE(zorblin.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopMatrixE2eTest, ::testing::ValuesIn(E2eDesktop::matrix()),
    [](const ::testing::TestParamInfo<E2eDesktop> &info) { return info.param.name().toStdString(); });

} // namespace
