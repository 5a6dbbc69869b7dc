/*
 * Checks the arithmetic that places the pet window: its default position, clamping into a screen,
 * the enlarged blocking frame, and the conversion and text form of such frames. Frames are in
 * desktop coordinates, where y grows upward and marks the bottom edge. Tests build a
 * ScreenLayoutSnapshot from plain rectangles, hand it to PetWindowGeometry and compare with
 * numbers worked out by hand. Where the larger overlap should pick the monitor, screenHolding runs
 * first and its optional index goes to clamped, which chooses for itself when that index is empty.
 */
#include "app/petwindow/PetWindowGeometry.h"
#include "app/petwindow/DesktopCoordinates.h"
#include "app/petwindow/RectTextForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

constexpr double kTolerance = 1e-9;

// The two frames meet at x = 1440, so a frame near that edge can overlap both. Their heights
// differ, which makes a clamped y reveal the screen that was used.
const QRectF kLaptopVisible(0, 0, 1440, 875);
const QRectF kSecondVisible(1440, 0, 1920, 1080);

// `main` is an index into `visibleFrames`, or empty for no main screen. Full and visible frame are
// made equal, so these layouts can't show which of the two a method reads; twoMonitors gives its
// primary different ones.
ScreenLayoutSnapshot layoutOf(QList<QRectF> visibleFrames, std::optional<qsizetype> main)
{
    ScreenLayoutSnapshot layout;
    for (const QRectF &visible : visibleFrames) {
        layout.screens.append({visible, visible});
    }
    layout.mainScreenIndex = main;
    return layout;
}

const ScreenLayoutSnapshot kLaptop = layoutOf({kLaptopVisible}, 0);
const ScreenLayoutSnapshot kNoScreens = layoutOf({}, std::nullopt);
// The second screen is the main one, the first one comes first in the list.
const ScreenLayoutSnapshot kTwoScreens = layoutOf({kLaptopVisible, kSecondVisible}, 1);
const ScreenLayoutSnapshot kTwoScreensWithoutMain = layoutOf({kLaptopVisible, kSecondVisible}, std::nullopt);

void expectFrame(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), kTolerance);
    EXPECT_NEAR(actual.y(), expected.y(), kTolerance);
    EXPECT_NEAR(actual.width(), expected.width(), kTolerance);
    EXPECT_NEAR(actual.height(), expected.height(), kTolerance);
}

TEST(PetWindowGeometry, ComputesTheWorkedFrames)
{
    // The expected sizes are 176 * scale wide and 176 * scale + 48 high, and a default frame keeps
    // 24 points from the right and bottom edges. At scale 1 on the laptop x = 1440 - 24 - 176 =
    // 1240; at scale 2 on the second screen x = 3360 - 24 - 352 = 2984. Scale 9 is cut to 3.
    struct Case
    {
        const char *name;
        // A function, so that the call runs in the loop below, under the trace that names its
        // case, and not while the table is built.
        std::function<QRectF()> compute;
        QRectF expected;
    };
    const Case cases[] = {
        {"default frame at scale 1", [] { return PetWindowGeometry(kLaptop).defaultFrame(1); },
            QRectF(1240, 24, 176, 224)},
        {"default frame without main screen", [] { return PetWindowGeometry(kNoScreens).defaultFrame(1); },
            QRectF(600, 24, 176, 224)},
        {"default frame on the main screen, not the first",
            [] { return PetWindowGeometry(kTwoScreens).defaultFrame(2); }, QRectF(2984, 24, 352, 400)},
        {"default frame limits the scale", [] { return PetWindowGeometry(kLaptop).defaultFrame(9); },
            QRectF(888, 24, 528, 576)},
        {"clamp pushes in from the right edge",
            [] {
                return PetWindowGeometry(kLaptop).clamped({1400, 24, 176, 224}, std::nullopt);
            },
            QRectF(1264, 24, 176, 224)},
        {"clamp lifts above the bottom edge",
            [] {
                return PetWindowGeometry(kLaptop).clamped({100, -50, 176, 224}, std::nullopt);
            },
            QRectF(100, 0, 176, 224)},
        {"clamp shrinks to the visible frame",
            [] {
                return PetWindowGeometry(kLaptop).clamped({0, 0, 2000, 1000}, std::nullopt);
            },
            QRectF(0, 0, 1440, 875)},
        {"clamp keeps a frame of width 0",
            [] {
                // A frame without area comes back untouched, even though x = 5000 is far outside
                // the screen.
                return PetWindowGeometry(kLaptop).clamped({5000, -20, 0, 224}, std::nullopt);
            },
            QRectF(5000, -20, 0, 224)},
        {"clamp keeps a frame of negative height",
            [] {
                return PetWindowGeometry(kLaptop).clamped({5000, -20, 176, -3}, std::nullopt);
            },
            QRectF(5000, -20, 176, -3)},
        {"clamp uses the given screen",
            [] {
                // An explicit index beats the overlap: the frame lies wholly on screen 0, yet
                // moves to the left edge of screen 1.
                return PetWindowGeometry(kTwoScreens).clamped({100, 100, 176, 224}, 1);
            },
            QRectF(1440, 100, 176, 224)},
        {"clamp uses the first overlapping screen in the list",
            [] {
                // 40 points of the width lie on the first screen and 136 on the second, but
                // without an index the list order decides, not the larger share. Hence x = 1440 -
                // 176 and y = 875 - 224.
                return PetWindowGeometry(kTwoScreens).clamped({1400, 700, 176, 224}, std::nullopt);
            },
            QRectF(1264, 651, 176, 224)},
        {"clamp of a frame on no screen uses the main screen",
            [] {
                return PetWindowGeometry(kTwoScreens).clamped({5000, 3000, 176, 224}, std::nullopt);
            },
            QRectF(3184, 856, 176, 224)},
        {"clamp without main screen uses the fallback",
            [] {
                // 624 = 800 - 176 and 376 = 600 - 224, so these numbers rest on a fallback frame
                // of 800 x 600 at the origin.
                return PetWindowGeometry(kTwoScreensWithoutMain).clamped({5000, 3000, 176, 224}, std::nullopt);
            },
            QRectF(624, 376, 176, 224)},
        {"clamp without any screen uses the fallback",
            [] {
                return PetWindowGeometry(kNoScreens).clamped({-300, 10, 176, 224}, std::nullopt);
            },
            QRectF(0, 10, 176, 224)},
        {"blocking at 50 percent", [] { return PetWindowGeometry::blockingFrame(50, kLaptopVisible).frame; },
            QRectF(525.25, 218.75, 389.5, 437.5)},
        {"blocking at 95 percent is computed with 90",
            [] {
                // 90 percent of 800 x 600 is 720 x 540. Height is the tighter fit and leaves 540 -
                // 48 = 492 for the width, then the frame is centred: (800 - 492) / 2 = 154 and
                // (600 - 540) / 2 = 30.
                return PetWindowGeometry::blockingFrame(95, {0, 0, 800, 600}).frame;
            },
            QRectF(154, 30, 492, 540)},
        // At the smallest pet scale the window keeps the size of scale 1.
        {"blocking at 5 percent is computed with 10",
            [] {
                return PetWindowGeometry::blockingFrame(5, {0, 0, 800, 600}).frame;
            },
            QRectF(312, 188, 176, 224)},
        {"blocking at 70 percent stops at scale 3",
            [] {
                // 70 percent of 957 is 669.9, which would fit a scale of about 3.53, so the limit
                // of 3 applies. Centring includes the origin of the visible frame: y = 25 + (957 -
                // 576) / 2 = 215.5.
                return PetWindowGeometry::blockingFrame(70, {0, 25, 1512, 957}).frame;
            },
            QRectF(492, 215.5, 528, 576)},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        expectFrame(testCase.compute(), testCase.expected);
    }
}

TEST(PetWindowGeometry, LimitsTheScaleOfTheWindowSizeAndKeepsTheSizeOfScaleOneBelowIt)
{
    // The 48 extra points of height don't grow with the scale: 1.5 gives a width of 264 and a
    // height of 264 + 48 = 312.
    const struct
    {
        double scale;
        QSizeF expected;
    } cases[] = {{1, {176, 224}}, {3, {528, 576}}, {5, {528, 576}}, {2, {352, 400}}, {1.5, {264, 312}},
        // A smaller pet is drawn in the window of scale 1, where the bubble has its room.
        {0.5, {176, 224}}, {0.75, {176, 224}}, {0.999, {176, 224}}, {0.1, {176, 224}}, {-1, {176, 224}}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.scale);
        EXPECT_EQ(PetWindowGeometry::windowSize(testCase.scale), testCase.expected);
    }
}

TEST(PetWindowGeometry, ReportsTheScaleThatFitsTheBlockingFrame)
{
    // The reported scale can be smaller than the window suggests. At 5 percent the fit is (60 -
    // 48) / 176, about 0.07, which is raised to 0.5, while the window keeps the size of scale 1.
    const struct
    {
        int percent;
        QRectF visible;
        double expected;
    } cases[] = {{50, kLaptopVisible, 389.5 / 176}, {95, {0, 0, 800, 600}, 492.0 / 176}, {5, {0, 0, 800, 600}, 0.5},
        {70, {0, 25, 1512, 957}, 3.0}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.percent);
        EXPECT_NEAR(PetWindowGeometry::blockingFrame(testCase.percent, testCase.visible).effectiveScale,
            testCase.expected, kTolerance);
    }
    EXPECT_NEAR(PetWindowGeometry::blockingFrame(50, kLaptopVisible).effectiveScale, 2.2131, 1e-4);
}

TEST(PetWindowGeometry, AcceptsOnlyStoredFramesWithAreaOnSomeScreen)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The frames without area lie inside the screen, so overlap alone can't reject them:
    // QRectF::intersects normalises a negative size and would report a hit for the one at 300,
    // 300.
    const struct
    {
        const char *name;
        QRectF frame;
        bool expected;
    } cases[] = {
        {"far off the only screen", {3000, 3000, 176, 224}, false},
        {"overlapping the right edge", {1400, 24, 176, 224}, true},
        {"inside", {100, 100, 176, 224}, true},
        {"zero width", {100, 100, 0, 224}, false},
        {"zero height", {100, 100, 176, 0}, false},
        {"negative size", {300, 300, -176, -224}, false},
        {"only touching the right edge", {1440, 100, 176, 224}, false},
        {"not a number", {nan, 100, 176, 224}, false},
    };
    const PetWindowGeometry geometry(kLaptop);
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(geometry.isValid(testCase.frame), testCase.expected);
    }
    // Unlike clamped, isValid has no fallback frame: without screens a stored frame is refused.
    EXPECT_FALSE(PetWindowGeometry(kNoScreens).isValid({100, 100, 176, 224}));
    EXPECT_TRUE(PetWindowGeometry(kTwoScreens).isValid({2000, 900, 176, 224}));
}

TEST(PetWindowGeometry, ClampingAClampedFrameChangesNothing)
{
    const QRectF frames[] = {{1400, 24, 176, 224}, {-500, -500, 176, 224}, {0, 0, 5000, 5000}, {3000, 200, 88, 136}};
    for (const ScreenLayoutSnapshot &layout : {kLaptop, kTwoScreens, kNoScreens}) {
        const PetWindowGeometry geometry(layout);
        for (const QRectF &frame : frames) {
            // With an empty index, clamped must pick the same screen again for its own result.
            // Index 0 also meets kNoScreens, where it has no screen behind it.
            for (const std::optional<qsizetype> screen : {std::optional<qsizetype>(), std::optional<qsizetype>(0)}) {
                const QRectF once = geometry.clamped(frame, screen);
                EXPECT_EQ(geometry.clamped(once, screen), once);
            }
        }
    }
}

TEST(PetWindowGeometry, FindsTheScreenHoldingMostOfAFrameAndItsVisibleFrame)
{
    const PetWindowGeometry geometry(kTwoScreens);
    // Here 136 of the 176 points of width are on the second screen; at x = 1300 it is 36, and the
    // answer changes. List order plays no part.
    EXPECT_EQ(geometry.screenHolding({1400, 0, 176, 224}), 1);
    EXPECT_EQ(geometry.screenHolding({1300, 0, 176, 224}), 0);
    EXPECT_EQ(geometry.screenHolding({9000, 0, 176, 224}), std::nullopt);
    EXPECT_EQ(geometry.visibleFrameOf(0), kLaptopVisible);
    EXPECT_EQ(geometry.visibleFrameOf(std::nullopt), kSecondVisible);
    EXPECT_EQ(PetWindowGeometry(kTwoScreensWithoutMain).visibleFrameOf(std::nullopt),
        PetWindowGeometry::kFallbackVisibleFrame);
}

// Two monitors of different sizes, in desktop coordinates: a 1280 x 800 primary one with a
// 28-point panel at its top, and beside it (tops aligned) a 1600 x 1000 one, or below it a
// 1024 x 768 one, 128 points in from its left edge.
ScreenLayoutSnapshot twoMonitors(const QRectF &second)
{
    ScreenLayoutSnapshot layout;
    // Each entry is the full frame, then the visible one. As y grows upward, the panel at the top
    // shortens the height to 772 and leaves y at 0.
    layout.screens = {{{0, 0, 1280, 800}, {0, 0, 1280, 772}}, {second, second}};
    layout.mainScreenIndex = 0;
    return layout;
}

const ScreenLayoutSnapshot kSideBySide = twoMonitors({1280, -200, 1600, 1000});
const ScreenLayoutSnapshot kStacked = twoMonitors({128, -768, 1024, 768});
// Either layout once its second monitor is gone.
const ScreenLayoutSnapshot kPrimaryAlone = [] {
    // kSideBySide has to stay defined above this, because these constants are initialised in file
    // order.
    ScreenLayoutSnapshot layout = kSideBySide;
    layout.screens.removeLast();
    return layout;
}();

TEST(PetWindowGeometry, HoldsAFrameOnTheMonitorThatHoldsMostOfIt)
{
    // The larger overlap decides. At x = 1200, 80 points are on the primary and 96 beside it; at x
    // = 1150 it is 130 against 46. Stacked, y = -100 leaves 124 points above the seam and y = -150
    // only 74. The panel case stops at 772 - 224 = 548, the limit of the visible frame.
    const struct
    {
        const char *name;
        ScreenLayoutSnapshot layout;
        QRectF frame;
        QRectF expected;
    } cases[] = {
        {"past the far corner of the monitor beside", kSideBySide, {2800, -300, 176, 224}, {2704, -200, 176, 224}},
        {"across the seam, more on the monitor beside", kSideBySide, {1200, 300, 176, 224}, {1280, 300, 176, 224}},
        {"across the seam, more on the primary", kSideBySide, {1150, 300, 176, 224}, {1104, 300, 176, 224}},
        {"across the seam, more on the primary above", kStacked, {900, -100, 176, 224}, {900, 0, 176, 224}},
        {"across the seam, more on the monitor below", kStacked, {900, -150, 176, 224}, {900, -224, 176, 224}},
        {"below the primary, right of the monitor below", kStacked, {1200, -500, 176, 224}, {1104, 0, 176, 224}},
        {"on the monitor that went away", kPrimaryAlone, {2704, -200, 176, 224}, {1104, 0, 176, 224}},
        {"under the panel of the primary", kSideBySide, {400, 700, 176, 224}, {400, 548, 176, 224}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PetWindowGeometry geometry(testCase.layout);
        // For a frame on no monitor screenHolding is empty, and clamped then uses the main screen,
        // which gives 1280 - 176 = 1104 for x.
        expectFrame(geometry.clamped(testCase.frame, geometry.screenHolding(testCase.frame)), testCase.expected);
    }
}

TEST(PetWindowGeometry, PlacesDefaultAndOverlayFramesOnTheirOwnMonitor)
{
    const PetWindowGeometry sideBySide(kSideBySide);
    expectFrame(sideBySide.defaultFrame(1), {1080, 24, 176, 224});
    // Half of 1600 x 1000 is 800 x 500, the height the tighter fit: (500 - 48) / 176.
    const PetWindowGeometry::BlockingFrame beside = PetWindowGeometry::blockingFrame(50, sideBySide.visibleFrameOf(1));
    expectFrame(beside.frame, {1854, 50, 452, 500});
    EXPECT_NEAR(beside.effectiveScale, 452.0 / 176, kTolerance);
    const PetWindowGeometry stacked(kStacked);
    expectFrame(PetWindowGeometry::blockingFrame(50, stacked.visibleFrameOf(1)).frame, {472, -576, 336, 384});
    // A frame remembered on the monitor beside opens there while it is attached, and not once it is gone.
    EXPECT_TRUE(sideBySide.isValid({2704, -200, 176, 224}));
    expectFrame(sideBySide.clamped({2704, -200, 176, 224}, std::nullopt), {2704, -200, 176, 224});
    EXPECT_FALSE(PetWindowGeometry(kPrimaryAlone).isValid({2704, -200, 176, 224}));
}

TEST(DesktopCoordinates, ConvertsBetweenBottomLeftAndTopLeftOrigins)
{
    // `primary` is in Qt coordinates and its bottom-left corner is the desktop origin. So x shifts
    // by the primary's x, and y is the primary's bottom minus y and height: 800 - 24 - 224 = 552
    // in the first case.
    const struct
    {
        const char *name;
        QRectF primary;
        QRectF desktop;
        QRectF qt;
    } cases[] = {
        {"primary at the origin", {0, 0, 1280, 800}, {1080, 24, 176, 224}, {1080, 552, 176, 224}},
        {"primary right of a taller screen", {1920, 100, 1280, 800}, {-1920, -180, 1920, 1080}, {0, 0, 1920, 1080}},
        {"fractional frame", {0, 0, 1440, 875}, {525.25, 218.75, 389.5, 437.5}, {525.25, 218.75, 389.5, 437.5}},
        {"primary below another screen", {128, 800, 1024, 768}, {848, 544, 176, 224}, {976, 800, 176, 224}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const DesktopCoordinates coordinates(testCase.primary);
        expectFrame(coordinates.toQt(testCase.desktop), testCase.qt);
        expectFrame(coordinates.toDesktop(testCase.qt), testCase.desktop);
    }
    const DesktopCoordinates coordinates(QRectF(0, 0, 1440, 875));
    // Matches rounding the edges, not the size: 218.75 and 656.25 become 219 and 656, a height of
    // 437, although 437.5 by itself would round to 438.
    EXPECT_EQ(coordinates.toQtWindowGeometry({525.25, 218.75, 389.5, 437.5}), QRect(525, 219, 390, 437));
    EXPECT_EQ(coordinates.toDesktop(QRectF(coordinates.toQtWindowGeometry({1240, 24, 176, 224}))),
        QRectF(1240, 24, 176, 224));
}

TEST(RectTextForm, WritesTheBraceFormAndReadsItBack)
{
    EXPECT_EQ(rectTextForm({1240, 24, 176, 224}), QStringLiteral("{{1240, 24}, {176, 224}}"));
    EXPECT_EQ(rectTextForm({525.25, -0.0, 389.5, 437.5}), QStringLiteral("{{525.25, 0}, {389.5, 437.5}}"));
    // 1/3 has no finite decimal form and 5e-324 is the smallest positive double. QRectF's == is
    // approximate, so the loop compares the four numbers as doubles.
    const QRectF rects[] = {{1240, 24, 176, 224}, {525.25, 218.75, 389.5, 437.5}, {0.1, 1.0 / 3.0, 2.0 / 7.0, 1e-7},
        {-1920, -100, 1e20, 5e-324}, {0, 0, 0, 0}};
    for (const QRectF &rect : rects) {
        const QString text = rectTextForm(rect);
        SCOPED_TRACE(text.toStdString());
        const std::optional<QRectF> read = rectFromTextForm(text);
        // ASSERT ends the test on an empty result, which the lines below would dereference.
        ASSERT_TRUE(read.has_value());
        // Exactly the same numbers, not merely close ones.
        EXPECT_EQ(read->x(), rect.x());
        EXPECT_EQ(read->y(), rect.y());
        EXPECT_EQ(read->width(), rect.width());
        EXPECT_EQ(read->height(), rect.height());
    }
}

TEST(RectTextForm, ReadsPlainDecimalsWithAnySpacingAndRejectsEverythingElse)
{
    // Signs and exponents are read, so 2e3 gives 2000. Refused are wrong nesting or count, a
    // missing comma or number, trailing text, and values that aren't finite, among them 1e999,
    // which overflows a double.
    const struct
    {
        const char *text;
        std::optional<QRectF> expected;
    } cases[] = {
        {"{{1240,24},{176,224}}", QRectF(1240, 24, 176, 224)},
        {"  { { -1.5 , 2e3 } , { 3.25 , +4 } }  ", QRectF(-1.5, 2000, 3.25, 4)},
        {"{{0.5, 0.25}, {88, 136}}", QRectF(0.5, 0.25, 88, 136)},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"{1, 2, 3, 4}", std::nullopt},
        {"{{1, 2}, {3}}", std::nullopt},
        {"{{1, 2}, {3, 4}", std::nullopt},
        {"{{1, 2}, {3, 4}} trailing", std::nullopt},
        {"{{1 2}, {3, 4}}", std::nullopt},
        {"{{1, 2}, {3, 4}, {5, 6}}", std::nullopt},
        {"{{nan, 2}, {3, 4}}", std::nullopt},
        {"{{inf, 2}, {3, 4}}", std::nullopt},
        {"{{1e999, 2}, {3, 4}}", std::nullopt},
        {"{{1..2, 2}, {3, 4}}", std::nullopt},
        {"{{, 2}, {3, 4}}", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(rectFromTextForm(QString::fromUtf8(testCase.text)), testCase.expected);
    }
}

} // namespace
