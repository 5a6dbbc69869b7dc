#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QImage>
#include <QJsonObject>
#include <QSet>

#include <ostream>

using namespace std::chrono_literals;

namespace {

const QString kFrameKey = QStringLiteral("window.pet.frame");
// 2560 x 1600 pixels are 1280 x 800 points at two pixels per point, the session's usual screen.
const QSize kScreenPixels(2560, 1600);
constexpr int kRatio = 2;
// The built-in sheet's 32-pixel cells fill the pet's 128 points: 4 points per sheet pixel, so
// 8 x 8 device pixels here.
constexpr int kPetSidePoints = 128;
constexpr int kBlockPixels = 4 * kRatio;
// A bubble has at least a line of text and a button.
constexpr int kBubbleMinimumPoints = 30;

// How the program is told that the screen has two pixels per point.
struct Scaling
{
    const char *name;
    E2eScreens screens;
};

void PrintTo(const Scaling &scaling, std::ostream *out)
{
    *out << scaling.name;
}

const Scaling kScalings[] = {
    {"scaleFactor", E2eScreens(kScreenPixels).withScaleFactor(kRatio)},
    {"xftDpi", E2eScreens(kScreenPixels).withXftDpi(96 * kRatio)},
};

// What a grab of the pet's window shows: which pixels are drawn over the desktop, and whether
// they are the sheet's pixels as whole blocks.
struct Drawing
{
    QRegion drawn;
    QRect bounds;
    int wholeBlocks = 0;
    // Blocks partly drawn or of more than one colour, or of a colour the sheet does not have:
    // what smoothing leaves at the edges and between colours.
    int blurredBlocks = 0;
};

Drawing inspect(const QImage &shown, QPoint origin, const QSet<QRgb> &palette)
{
    Drawing drawing;
    const auto isDrawn
        = [&](int x, int y) { return shown.pixel(x, y) != X11Probe::backgroundPixel(origin.x() + x, origin.y() + y); };
    // Runs of drawn pixels, row by row: already the banded form a region is made of.
    QList<QRect> runs;
    for (int y = 0; y < shown.height(); ++y) {
        int runStart = -1;
        for (int x = 0; x <= shown.width(); ++x) {
            const bool drawn = x < shown.width() && isDrawn(x, y);
            if (drawn && runStart < 0) {
                runStart = x;
            } else if (!drawn && runStart >= 0) {
                runs.append(QRect(runStart, y, x - runStart, 1));
                runStart = -1;
            }
        }
    }
    drawing.drawn.setRects(runs.constData(), static_cast<int>(runs.size()));
    drawing.bounds = drawing.drawn.boundingRect();
    if (drawing.bounds.isEmpty()) {
        return drawing;
    }
    // The first drawn column and row begin a block of one sheet pixel.
    for (int top = drawing.bounds.top(); top <= drawing.bounds.bottom(); top += kBlockPixels) {
        for (int left = drawing.bounds.left(); left <= drawing.bounds.right(); left += kBlockPixels) {
            int drawnPixels = 0;
            QSet<QRgb> colours;
            for (int y = top; y < std::min(top + kBlockPixels, shown.height()); ++y) {
                for (int x = left; x < std::min(left + kBlockPixels, shown.width()); ++x) {
                    if (isDrawn(x, y)) {
                        ++drawnPixels;
                        colours.insert(shown.pixel(x, y) | 0xFF000000U);
                    }
                }
            }
            if (drawnPixels == 0) {
                continue;
            }
            const bool whole = drawnPixels == kBlockPixels * kBlockPixels && colours.size() == 1
                && palette.contains(*colours.cbegin());
            ++(whole ? drawing.wholeBlocks : drawing.blurredBlocks);
        }
    }
    return drawing;
}

QSet<QRgb> opaqueColours(const QImage &sheet)
{
    const QImage image = sheet.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                colours.insert(image.pixel(x, y));
            }
        }
    }
    return colours;
}

class HiDpiE2eTest : public ZorblinE2eTest, public ::testing::WithParamInterface<Scaling>
{
protected:
    [[nodiscard]] E2eScreens screens() const override { return GetParam().screens; }
};

TEST_P(HiDpiE2eTest, ThePetIsDrawnCrispShapedInDevicePixelsAndStoredInPoints)
{
    // The reminder at the end shows its bubble without enlarging the window.
    ASSERT_TRUE(session().writeDefaults({{QStringLiteral("settings.restBlockingEnabled"), false}}));
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";
    X11Probe &x11 = session().x11();

    // The default frame in points, 24 points in from the right and the bottom, twice the pixels.
    const QRect window(kScreenPixels.width() - (176 + 24) * kRatio, kScreenPixels.height() - (224 + 24) * kRatio,
        176 * kRatio, 224 * kRatio);
    ASSERT_TRUE(waitForGeometry(*pet, window, 5s))
        << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y() << " " << geometryOf(*pet).width() << "x"
        << geometryOf(*pet).height();

    // Each pixel of the sheet is a uniform block of 8 x 8 pixels in one of the sheet's colours:
    // no smoothing, no blur. Without a compositing manager the window's outline is exactly the
    // pixels it draws.
    const QImage sheet(QStringLiteral(ZORBLIN_SOURCE_DIR "/resources/BuiltinPets/viza/spritesheet.png"));
    ASSERT_FALSE(sheet.isNull());
    const QSet<QRgb> palette = opaqueColours(sheet);
    Drawing drawing;
    QRegion outline;
    EXPECT_TRUE(eventually(
        [&] {
            drawing = inspect(x11.grab(window), window.topLeft(), palette);
            outline = x11.shape(*pet, XCB_SHAPE_SK_BOUNDING).value_or(QRegion(QRect(QPoint(0, 0), window.size())));
            return drawing.wholeBlocks > 0 && drawing.blurredBlocks == 0 && (outline ^ drawing.drawn).isEmpty();
        },
        10s))
        << drawing.wholeBlocks << " whole blocks, " << drawing.blurredBlocks << " blurred ones; the outline has "
        << (outline - drawing.drawn).rectCount() << " rectangles beyond the drawing and "
        << (drawing.drawn - outline).rectCount() << " of the drawing outside it";
    session().saveScreenshot(QStringLiteral("pet"));

    // With a compositing manager, the pointer is taken by the pet's square alone: 256 pixels
    // wide, around what is drawn.
    x11.takeCompositorSelection();
    std::optional<QRegion> input;
    QRect square;
    EXPECT_TRUE(eventually(
        [&] {
            input = x11.shape(*pet, XCB_SHAPE_SK_INPUT);
            square = input ? input->boundingRect() : QRect();
            return !x11.shape(*pet, XCB_SHAPE_SK_BOUNDING).has_value() && input && *input == QRegion(square)
                && square.size() == QSize(kPetSidePoints, kPetSidePoints) * kRatio && square.contains(drawing.bounds);
        },
        10s))
        << "input shape " << (input ? input->boundingRect().width() : 0) << " wide";
    x11.dropCompositorSelection();
    EXPECT_TRUE(eventually([&] { return x11.shape(*pet, XCB_SHAPE_SK_BOUNDING).has_value(); }, 10s));

    // Dragged 150 points left and 100 up: stored as the same text as at one pixel per point.
    const QPoint grip = window.topLeft() + drawing.bounds.center();
    const QPoint offset(-150 * kRatio, -100 * kRatio);
    QList<QPoint> path;
    constexpr int kSteps = 20;
    for (int step = 1; step <= kSteps; ++step) {
        path.append(grip + offset * step / kSteps);
    }
    ASSERT_TRUE(session().input().drag(grip, path));
    const QRect dropped = window.translated(offset);
    EXPECT_TRUE(waitForGeometry(*pet, dropped, 5s)) << "at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();
    // (1080 - 150, 24 + 100) at 176 x 224 points, as a 1280 x 800 screen at ratio 1 stores it.
    EXPECT_TRUE(waitForStored(kFrameKey, QStringLiteral("{{930, 124}, {176, 224}}")))
        << "stored " << session().storedString(kFrameKey).value_or(QString()).toStdString();

    // A reminder's bubble above the pet is laid out whole inside the window: nothing of it
    // reaches an edge of the window, where it would be cut off.
    ZorblinInstance &restNow = session().launchWith({QStringLiteral("rest-now")});
    ASSERT_TRUE(restNow.waitForExit(kStartBound));
    QRect bubble;
    EXPECT_TRUE(eventually(
        [&] {
            const QRegion drawn = inspect(x11.grab(dropped), dropped.topLeft(), palette).drawn;
            bubble = (drawn & QRect(0, 0, dropped.width(), square.top())).boundingRect();
            return bubble.height() > kBubbleMinimumPoints * kRatio;
        },
        10s))
        << "no bubble above the pet";
    EXPECT_GT(bubble.left(), 0);
    EXPECT_GT(bubble.top(), 0);
    EXPECT_LT(bubble.right(), dropped.width() - 1);
    session().saveScreenshot(QStringLiteral("bubble"));
    EXPECT_TRUE(zorblin.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Ratios, HiDpiE2eTest, ::testing::ValuesIn(kScalings),
    [](const ::testing::TestParamInfo<Scaling> &info) { return std::string(info.param.name); });

} // namespace
