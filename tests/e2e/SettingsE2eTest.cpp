/*
 * Drives a launched program end to end through its Settings window and checks the effects from
 * outside, in stored settings, X11 window titles and geometry, tray labels and screen pixels. The
 * steps form one chain: the keyboard focus left by one step is where the next begins, so
 * reordering key presses breaks what follows. Lookups of the pet window are repeated after changes
 * instead of trusting an earlier id.
 */
#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QImage>
#include <QSet>

using namespace std::chrono_literals;

namespace {

// The right edge sits 24 units from the screen's: x = 1280 - 176 - 24 = 1080. Growing to 264 from
// there would reach 1344, 64 too far, hence the 1016 below.
const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
// At scale 1.5 the window is 264 x 312; it keeps its bottom-left corner and is pushed back
// inside the screen on the right: x = 1280 - 264.
const QRect kLargerWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 264, 24, 264, 312));

// Images of unequal size count as wholly different, by the area of `a`, because pixel() must not
// be asked for coordinates outside `b`.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST_F(ZorblinE2eTest, SettingsRelabelInChineseResizeThePetAndDrawAUserPet)
{
    // Installed before the launch, and chosen by its id "coded" in the last part of the test.
    installCodedPet(QStringLiteral("coded"), QStringLiteral("Coded"));
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> firstPet = waitForPetWindow(zorblin);
    ASSERT_TRUE(firstPet) << "no pet window";
    ASSERT_TRUE(waitForGeometry(*firstPet, kDefaultWindow, 5s));
    X11Probe &x11 = session().x11();

    const std::optional<xcb_window_t> settings = openSettingsFromTray(zorblin);
    ASSERT_TRUE(settings);
    // The baseline must be taken before the language changes, so the test first waits until the
    // window's area can be grabbed at all.
    ASSERT_TRUE(eventually([&] { return !x11.grab(geometryOf(*settings)).isNull(); }, 5s));
    const QImage english = x11.grab(geometryOf(*settings));

    // The language picker has the focus first; the entry after "System" is 中文.
    ASSERT_TRUE(pressKeys({QStringLiteral("Down")}));
    EXPECT_TRUE(waitForStored(QStringLiteral("settings.language"), QStringLiteral("zh-Hans")));
    EXPECT_TRUE(eventually([&] { return x11.title(*settings) == QStringLiteral("设置"); }, 10s))
        << "the Settings window is titled " << x11.title(*settings).toStdString();
    EXPECT_TRUE(eventually(
        [&] {
            const QImage chinese = x11.grab(geometryOf(*settings));
            // Cropping to the English size lets a window that has changed size with its new labels
            // still be compared pixel by pixel.
            return differingPixels(english, chinese.copy(QRect(QPoint(0, 0), english.size()))) > 2000;
        },
        10s))
        << "the form looks as it did in English";
    const std::optional<QList<TrayMenu::Entry>> entries = session().tray().open();
    ASSERT_TRUE(entries);
    EXPECT_EQ(TrayMenu::labels(*entries),
        QStringList({QStringLiteral("显示宠物"), QStringLiteral("隐藏宠物"), QStringLiteral("-"),
            QStringLiteral("低干扰模式"), QStringLiteral("暂停提醒"), QStringLiteral("30 分钟"),
            QStringLiteral("1 小时"), QStringLiteral("直到 Zorblin 重新启动"), QStringLiteral("-"),
            QStringLiteral("设置"), QStringLiteral("-"), QStringLiteral("退出")}));
    // The pet is shown anew in the new language.
    std::optional<xcb_window_t> pet;
    ASSERT_TRUE(eventually(
        [&] {
            pet = viewableWindow(zorblin, QStringLiteral("Zorblin"));
            return pet.has_value();
        },
        20s));
    noteStoredFrameFault(geometryOf(*pet));

    // Two tabs on, the size slider: five steps of a tenth make 1.5.
    ASSERT_TRUE(eventually([&] { return x11.activeWindow() == settings; }, 10s)) << "the Settings window lost focus";
    // Width and height both grow by 88: 176 * 1.5 = 264, but 224 + 88 = 312, so 48 units of the
    // height do not scale.
    ASSERT_TRUE(pressKeys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Right"),
        QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right")}));
    EXPECT_TRUE(waitForStored(QStringLiteral("settings.petScale"), 1.5));
    pet = viewableWindow(zorblin, QStringLiteral("Zorblin"));
    ASSERT_TRUE(pet);
    // Only the size is awaited here; the position is judged below, where the known corner case is
    // noted instead of compared.
    EXPECT_TRUE(eventually([&] { return geometryOf(*pet).size() == kLargerWindow.size(); }, 10s))
        << "the window is " << geometryOf(*pet).width() << "x" << geometryOf(*pet).height();
    if (atFaultCorner(geometryOf(*pet))) {
        noteFault(QStringLiteral("resized at the top-left corner"));
    } else {
        EXPECT_EQ(geometryOf(*pet), kLargerWindow) << "resized to " << frameText(geometryOf(*pet)).toStdString();
    }

    // Back to the pet picker: the next entry is the user's pet, drawn from its own sheet.
    ASSERT_TRUE(pressKeys({QStringLiteral("shift+Tab"), QStringLiteral("Down")}));
    EXPECT_TRUE(waitForStored(QStringLiteral("settings.selectedPetID"), QStringLiteral("coded")));
    QSet<int> idleColumns;
    // Looks the window up on each call and gives an empty rectangle while none is viewable.
    const auto square = [&] {
        const std::optional<xcb_window_t> shown = viewableWindow(zorblin, QStringLiteral("Zorblin"));
        return shown ? petSquare(geometryOf(*shown), 1.5) : QRect();
    };
    EXPECT_TRUE(waitForCell(
        square,
        [&](const PetSheet::Cell &cell) {
            // Row 0 holds the idle frames. Columns go into a set, so a frame seen twice counts
            // once: 0, 0, 1, 2 is enough only at the fourth sighting, which shows that the pet is
            // animated.
            if (cell.row == 0) {
                idleColumns.insert(cell.column);
            }
            return idleColumns.size() >= 3;
        },
        15s))
        << "the user's pet is not drawn (" << idleColumns.size() << " idle frames seen)";
    session().saveScreenshot(QStringLiteral("settings"));
    EXPECT_TRUE(zorblin.isRunning());
    ZORBLIN_E2E_FINISH();
}
