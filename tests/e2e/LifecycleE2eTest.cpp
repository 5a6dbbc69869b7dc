/*
 * Runs two launches in one session to check that the second exits with status 0 and leaves the
 * first showing its pet at the default place, then that ending the first by SIGTERM leaves a
 * stored frame.
 */
#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

using namespace std::chrono_literals;

namespace {

// The rectangle's y counts up from the bottom of the screen: x is 1280 - 176 - 24 = 1080, and on a
// screen 800 high the window's top is at 800 - 24 - 224 = 552.
const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));

} // namespace

TEST_F(ZorblinE2eTest, ASecondLaunchShowsTheFirstPetAndSigtermSavesTheFrame)
{
    ZorblinInstance &first = session().launch();
    const std::optional<xcb_window_t> pet = waitForPetWindow(first);
    ASSERT_TRUE(pet) << "no pet window";
    ASSERT_TRUE(waitForGeometry(*pet, kDefaultWindow, 5s));
    ASSERT_TRUE(waitForTray()) << "no icon in the tray";
    ASSERT_TRUE(session().tray().activate(QStringLiteral("Hide Pet")));
    // The pet must be seen to go first, or finding it after the second launch would prove nothing.
    ASSERT_TRUE(eventually([&] { return !session().x11().isViewable(*pet); }, 10s)) << "Hide Pet left the pet shown";

    // A second start hands over to the first, which shows its pet again, and ends.
    ZorblinInstance &second = session().launch();
    ASSERT_TRUE(second.waitForExit(60s)) << "the second instance keeps running";
    EXPECT_TRUE(second.exitedNormally());
    EXPECT_EQ(second.exitCode(), 0);
    const std::optional<xcb_window_t> shown = waitForPetWindow(first, 10s);
    EXPECT_TRUE(shown) << "the first instance did not show its pet";
    EXPECT_TRUE(first.isRunning());
    if (shown) {
        EXPECT_EQ(geometryOf(*shown), kDefaultWindow);
    }

    // Nothing was moved, so nothing is stored yet; SIGTERM (a logout) saves the frame on the way out.
    noteStoredFrameFault(kDefaultWindow);
    if (!hasKnownFault()) {
        // The message dereferences the optional only on failure, when it holds a value.
        EXPECT_FALSE(session().storedString(QStringLiteral("window.pet.frame")).has_value())
            << session().storedString(QStringLiteral("window.pet.frame"))->toStdString();
    }
    first.terminate();
    ASSERT_TRUE(first.waitForExit(30s)) << "SIGTERM did not end the program";
    EXPECT_TRUE(first.exitedNormally());
    EXPECT_EQ(first.exitCode(), 0);
    noteStoredFrameFault(kDefaultWindow);
    EXPECT_TRUE(session().storedString(QStringLiteral("window.pet.frame")).has_value()) << "no frame saved";
    ZORBLIN_E2E_FINISH();
}
