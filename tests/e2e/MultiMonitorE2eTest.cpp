#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QJsonObject>

#include <ostream>

using namespace std::chrono_literals;

namespace {

const QString kFrameKey = QStringLiteral("window.pet.frame");
constexpr int kOverlaySeconds = 3;

// Two monitors of different sizes, the first the primary one, and where the pet's window stands
// on the second one at each step, in the X server's pixels, worked out by hand.
struct MonitorLayout
{
    const char *name;
    QList<E2eScreens::Monitor> monitors;
    // Dropped beyond the second monitor's bottom-right corner: held in that corner.
    QRect dropped;
    // The rest-blocking overlay at 50 percent of the second monitor, centred on it.
    QRect blocking;
    // With the second monitor gone: held inside the primary one, at its right or bottom edge.
    QRect rescued;
};

void PrintTo(const MonitorLayout &layout, std::ostream *out)
{
    *out << layout.name;
}

const MonitorLayout kLayouts[] = {
    // 1600 x 1000 right of 1280 x 800, tops aligned. The overlay: 800 x 500 at most, the height
    // the tighter fit, scale (500 - 48) / 176, so 452 x 500 around the centre (2080, 500).
    {"sideBySide", {{QStringLiteral("A"), QRect(0, 0, 1280, 800)}, {QStringLiteral("B"), QRect(1280, 0, 1600, 1000)}},
        QRect(2880 - 176, 1000 - 224, 176, 224), QRect(2080 - 226, 500 - 250, 452, 500),
        QRect(1280 - 176, 800 - 224, 176, 224)},
    // 1024 x 768 below 1280 x 800, 128 pixels in from its left edge. The overlay: 512 x 384 at
    // most, scale (384 - 48) / 176, so 336 x 384 around the centre (640, 1184).
    {"stacked", {{QStringLiteral("A"), QRect(0, 0, 1280, 800)}, {QStringLiteral("B"), QRect(128, 800, 1024, 768)}},
        QRect(1152 - 176, 1568 - 224, 176, 224), QRect(640 - 168, 1184 - 192, 336, 384),
        QRect(1152 - 176, 800 - 224, 176, 224)},
};

class MultiMonitorE2eTest : public ZorblinE2eTest, public ::testing::WithParamInterface<MonitorLayout>
{
protected:
    [[nodiscard]] E2eScreens screens() const override { return E2eScreens(GetParam().monitors); }

    [[nodiscard]] QString storedFrame() const { return session().storedString(kFrameKey).value_or(QString()); }

    [[nodiscard]] bool waitForFrame(xcb_window_t pet, const QRect &expected) const
    {
        return waitForGeometry(pet, expected, 5s) && waitForStored(kFrameKey, session().screens().frameText(expected));
    }
};

// A drag from the pet to `target` in small steps, as a hand moves a mouse.
QList<QPoint> pathTo(QPoint from, QPoint target)
{
    constexpr int kSteps = 40;
    QList<QPoint> path;
    for (int step = 1; step <= kSteps; ++step) {
        path.append(from + (target - from) * step / kSteps);
    }
    return path;
}

TEST_P(MultiMonitorE2eTest, ThePetMovesToTheOtherMonitorStaysThereAndComesBackWhenThatMonitorGoes)
{
    const MonitorLayout &layout = GetParam();
    const QRect second = layout.monitors[1].pixels;
    ASSERT_TRUE(session().writeDefaults({{QStringLiteral("settings.restBlockingEnabled"), true},
        {QStringLiteral("settings.restBlockingScalePercent"), 50},
        {QStringLiteral("settings.restBlockingDurationSeconds"), kOverlaySeconds}}));
    ZorblinInstance *zorblin = &session().launch();
    std::optional<xcb_window_t> pet = waitForPetWindow(*zorblin);
    ASSERT_TRUE(pet) << "no pet window";

    // At first on the primary monitor, 24 points in from its right and bottom edges.
    const QRect initial = session().screens().screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
    ASSERT_TRUE(waitForGeometry(*pet, initial, 5s)) << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();

    // Dragged past the far corner of the other monitor: held inside it there, and stored.
    const QPoint grip = petSquare(initial, 1.0).center();
    const QPoint nearCorner = second.bottomRight() - QPoint(8, 8);
    ASSERT_TRUE(session().input().drag(grip, pathTo(grip, nearCorner)));
    EXPECT_TRUE(waitForFrame(*pet, layout.dropped))
        << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y() << ", stored " << storedFrame().toStdString();
    session().saveScreenshot(QStringLiteral("dropped"));

    // The overlay covers half of the monitor the pet is on and ends back where the pet was.
    ZorblinInstance &restNow = session().launchWith({QStringLiteral("rest-now")});
    ASSERT_TRUE(restNow.waitForExit(kStartBound));
    EXPECT_TRUE(waitForGeometry(*pet, layout.blocking, 10s))
        << "overlay at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y() << " " << geometryOf(*pet).width()
        << "x" << geometryOf(*pet).height();
    session().saveScreenshot(QStringLiteral("overlay"));
    EXPECT_TRUE(waitForGeometry(*pet, layout.dropped, std::chrono::seconds(kOverlaySeconds) + 10s))
        << "restored to " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();
    EXPECT_EQ(storedFrame(), session().screens().frameText(layout.dropped));

    // The next launch opens it on the other monitor again.
    zorblin->terminate();
    ASSERT_TRUE(zorblin->waitForExit(10s));
    zorblin = &session().launch();
    pet = waitForPetWindow(*zorblin);
    ASSERT_TRUE(pet) << "no pet window after the restart";
    EXPECT_TRUE(waitForGeometry(*pet, layout.dropped, 5s))
        << "reopened at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();

    // Its monitor goes away: the pet comes back onto the remaining one at once, and stays there.
    ASSERT_TRUE(session().xrandr({QStringLiteral("--delmonitor"), layout.monitors[1].name}));
    EXPECT_TRUE(waitForFrame(*pet, layout.rescued))
        << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y() << ", stored " << storedFrame().toStdString();
    session().saveScreenshot(QStringLiteral("rescued"));
    EXPECT_TRUE(zorblin->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Layouts, MultiMonitorE2eTest, ::testing::ValuesIn(kLayouts),
    [](const ::testing::TestParamInfo<MonitorLayout> &info) { return std::string(info.param.name); });

class ResolutionChangeE2eTest : public ZorblinE2eTest
{ };

TEST_F(ResolutionChangeE2eTest, AScreenThatShrinksTakesThePetAlongInsideIt)
{
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";
    const QRect initial = session().screens().screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
    ASSERT_TRUE(waitForGeometry(*pet, initial, 5s));

    // 1280 x 800 becomes 1024 x 700: the pet that stood near the old bottom-right corner is held
    // in the new one, and that is stored.
    const QString mode = QStringLiteral("1024x700");
    ASSERT_TRUE(session().xrandr({QStringLiteral("--newmode"), mode, QStringLiteral("60"), QStringLiteral("1024"),
        QStringLiteral("1030"), QStringLiteral("1040"), QStringLiteral("1050"), QStringLiteral("700"),
        QStringLiteral("705"), QStringLiteral("710"), QStringLiteral("715")}));
    ASSERT_TRUE(session().xrandr({QStringLiteral("--addmode"), QStringLiteral("screen"), mode}));
    ASSERT_TRUE(
        session().xrandr({QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--mode"), mode}));
    const QRect held(1024 - 176, 700 - 224, 176, 224);
    EXPECT_TRUE(waitForGeometry(*pet, held, 5s)) << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();
    // The desktop's origin is the bottom-left corner of the smaller screen now.
    EXPECT_TRUE(waitForStored(kFrameKey, QStringLiteral("{{848, 0}, {176, 224}}")))
        << "stored " << session().storedString(kFrameKey).value_or(QString()).toStdString();
}

} // namespace
