/*
 * Paints the placeholder cat into off-screen images and checks its colours, layout, scaling, tail
 * sway and mirroring. For point samples, render paints on a cleared canvas, atGrid turns a
 * position in the cat's 16-unit grid into a pixel, and expectColour judges that pixel. Whole
 * images are compared where frame names, empty bounds or mirroring are tested. The last test
 * repeats a few samples on the widget itself.
 */
#include "app/petview/PixelCatPlaceholderView.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// 200 x 160 pixels: the cat's square is the middle 160 x 160, so one grid unit is 10 pixels and
// a swayed tail can reach past the square's right edge.
constexpr int kWidth = 200;
constexpr int kHeight = 160;
constexpr double kUnit = 10.0;
// (200 - 160) / 2: the square is centred across the width and fills the height, so only x needs an
// offset.
constexpr double kSquareLeft = 20.0;

QImage render(QStringView frameName, bool mirrored = false, QRectF bounds = QRectF(0, 0, kWidth, kHeight))
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PixelCatPlaceholderView::paint(painter, bounds, frameName, mirrored);
    return image;
}

QRgb atGrid(const QImage &image, double x, double y)
{
    // The casts drop fractions of a pixel. Grid (10.0, 8.5) is pixel (120, 85).
    return image.pixel(static_cast<int>(kSquareLeft + x * kUnit), static_cast<int>(y * kUnit));
}

const QColor kDarkPoint = QColor::fromRgbF(0.19f, 0.13f, 0.12f);
const QColor kBodyCream = QColor::fromRgbF(0.89f, 0.78f, 0.58f);
const QColor kHeadCream = QColor::fromRgbF(0.94f, 0.84f, 0.64f);
const QColor kMaskBrown = QColor::fromRgbF(0.24f, 0.16f, 0.14f);
const QColor kEyeBlue = QColor::fromRgbF(0.32f, 0.78f, 1.0f);
const QColor kNose = QColor::fromRgbF(0.08f, 0.05f, 0.05f);

// Absent means transparent.
void expectColour(QRgb pixel, const std::optional<QColor> &expected)
{
    if (!expected) {
        EXPECT_EQ(qAlpha(pixel), 0);
        return;
    }
    // Full opacity is required, so a sample on a blended edge fails and points have to lie inside
    // a shape. One step per channel is allowed for rounding the float colours to 8 bits.
    EXPECT_EQ(qAlpha(pixel), 255);
    EXPECT_LE(std::abs(qRed(pixel) - expected->red()), 1);
    EXPECT_LE(std::abs(qGreen(pixel) - expected->green()), 1);
    EXPECT_LE(std::abs(qBlue(pixel) - expected->blue()), 1);
}

struct GridPoint
{
    const char *what;
    double x;
    double y;
    std::optional<QColor> colour;
};

} // namespace

TEST(PixelCatPlaceholderView, ShapesHaveTheirColoursPlacesAndOrder)
{
    // Points where shapes overlap test the drawing order: the body covers 4..12 by 7..13, so
    // (10.0, 8.5) lies in it yet must show the head's colour. The two points at x = 4.3 show that
    // the ear is pointed: dark at its base corner, empty straight above.
    const GridPoint cases[] = {
        {"tail", 11.7, 6.0, kDarkPoint},
        {"body", 8.0, 11.0, kBodyCream},
        {"body beside the head", 4.2, 8.0, kBodyCream},
        {"head over the body", 10.0, 8.5, kHeadCream},
        {"left ear", 5.5, 3.8, kDarkPoint},
        {"right ear over the head", 9.5, 4.5, kDarkPoint},
        {"ear apex", 5.5, 2.5, kDarkPoint},
        {"ear base corner", 4.3, 4.8, kDarkPoint},
        {"above the ear's base corner", 4.3, 2.3, std::nullopt},
        {"between the ears", 7.5, 2.5, std::nullopt},
        {"mask over the head", 5.8, 8.0, kMaskBrown},
        {"mask between the eyes", 7.5, 6.2, kMaskBrown},
        {"left eye", 6.4, 6.2, kEyeBlue},
        {"right eye", 8.6, 6.2, kEyeBlue},
        {"nose", 7.5, 7.6, kNose},
        {"left paw over the body", 5.5, 12.2, kDarkPoint},
        {"right paw", 10.5, 12.2, kDarkPoint},
        {"below the body", 8.0, 13.5, std::nullopt},
        {"left of the body", 3.5, 10.0, std::nullopt},
        {"top-left corner", 0.5, 0.5, std::nullopt},
    };
    const QImage image = render(u"idle-0");
    for (const GridPoint &point : cases) {
        SCOPED_TRACE(point.what);
        expectColour(atGrid(image, point.x, point.y), point.colour);
    }
    // Nothing outside the centred square.
    for (const QPoint outside : {QPoint(19, 80), QPoint(185, 60), QPoint(5, 100)}) {
        EXPECT_EQ(qAlpha(image.pixel(outside)), 0) << outside.x() << "," << outside.y();
    }
}

TEST(PixelCatPlaceholderView, SizesFollowTheSquareItIsGiven)
{
    // In a 128 x 128 square one unit is 8 pixels: the body spans 32..96 by 56..104, the eyes are
    // 6.4 pixels wide around (51.2, 49.6) and (68.8, 49.6).
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PixelCatPlaceholderView::paint(painter, QRectF(0, 0, 128, 128), u"idle-0");
    painter.end();
    // Neighbouring pixels pin the body's edges: column 32 is inside and 31 outside, row 103 inside
    // and 104 outside. Pixel (60, 49) lies between the eyes, at 7.5 units.
    const std::pair<QPoint, std::optional<QColor>> cases[] = {
        {{32, 57}, kBodyCream},
        {{31, 57}, std::nullopt},
        {{95, 103}, kBodyCream},
        {{95, 104}, std::nullopt},
        {{51, 49}, kEyeBlue},
        {{69, 49}, kEyeBlue},
        {{60, 49}, kMaskBrown},
    };
    for (const auto &[pixel, colour] : cases) {
        SCOPED_TRACE(testing::Message() << pixel.x() << "," << pixel.y());
        expectColour(image.pixel(pixel), colour);
    }
}

TEST(PixelCatPlaceholderView, TailSwaysOnlyForTailSwayFrames)
{
    // Where dark tail pixels fall: resting, the tail leans a little left; swaying, it turns 22
    // degrees right and is shifted right and up, reaching past the cat's square.
    const struct
    {
        const char *what;
        double x;
        double y;
        bool restingDark;
        bool swayingDark;
    } cases[] = {
        {"upper tail, leaning left", 11.7, 6.0, true, false},
        {"upper tail, turned right", 15.5, 6.0, false, true},
        {"tail tip past the square", 16.3, 5.8, false, true},
        {"tail foot, only there when shifted right", 14.0, 11.9, false, true},
    };
    // The swaying name below has tail-sway-1 in its middle, so a match anywhere in the name
    // counts. The sample at x = 16.3 is pixel 183, past the square's edge at 180 but still on the
    // canvas.
    const QImage resting = render(u"idle-0");
    const QImage swaying = render(u"pose-tail-sway-1-x");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectColour(atGrid(resting, c.x, c.y), c.restingDark ? std::optional(kDarkPoint) : std::nullopt);
        expectColour(atGrid(swaying, c.x, c.y), c.swayingDark ? std::optional(kDarkPoint) : std::nullopt);
    }
    // Apart from the tail the cat is the same.
    expectColour(atGrid(swaying, 8.0, 11.0), kBodyCream);
    expectColour(atGrid(swaying, 6.4, 6.2), kEyeBlue);
}

TEST(PixelCatPlaceholderView, EveryOtherFrameNameDrawsTheSameCat)
{
    const QImage resting = render(u"idle-0");
    // The match is case-sensitive and needs the 1, so these names all leave the tail at rest. Text
    // after it does not matter: tail-sway-12 sways as well.
    for (const char16_t *name : {u"", u"run-left-3", u"sleep-1", u"tail-sway-0", u"Tail-Sway-1", u"tail-sway-"}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        EXPECT_EQ(render(name), resting);
    }
    EXPECT_EQ(render(u"tail-sway-1"), render(u"x tail-sway-12"));
    EXPECT_NE(render(u"tail-sway-1"), resting);
}

TEST(PixelCatPlaceholderView, DrawsNothingInAnEmptySpace)
{
    // Only the bounds are empty; the canvas keeps its size. The other rectangles are compared with
    // this image, and the final check against a cleared canvas shows that none of them drew
    // anything.
    const QImage empty = render(u"idle-0", false, QRectF());
    for (const QRectF bounds : {QRectF(), QRectF(50, 50, 0, 100), QRectF(10, 10, -40, -40)}) {
        EXPECT_EQ(render(u"idle-0", false, bounds), empty);
    }
    QImage transparent(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    EXPECT_EQ(empty, transparent);
}

TEST(PixelCatPlaceholderView, MirroredCatIsTheCatFlippedAboutItsCentre)
{
    const QImage mirrored = render(u"idle-0", true);
    // Mirroring maps grid x to 16 - x, so the tail at 11.7 moves to 4.3 and its old place is left
    // empty.
    expectColour(atGrid(mirrored, 16.0 - 11.7, 6.0), kDarkPoint);
    expectColour(atGrid(mirrored, 11.7, 6.0), std::nullopt);
    // The square sits in the middle of the canvas, so flipping the whole image, column x to 199 -
    // x, also flips the cat about its own centre.
    const QImage flipped = render(u"idle-0").mirrored(true, false);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb a = mirrored.pixel(x, y);
            const QRgb b = flipped.pixel(x, y);
            // The tolerance is for blended edges, which need not round alike when a mirrored cat
            // is drawn and when finished pixels are flipped.
            if (std::abs(qAlpha(a) - qAlpha(b)) > 8 || std::abs(qRed(a) - qRed(b)) > 8) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(PixelCatPlaceholderView, WidgetDrawsTheCatAndNamesIt)
{
    PixelCatPlaceholderView view(QStringLiteral("idle-0"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pixel Siamese cat"));
    view.resize(kWidth, kHeight);
    // The widget is rendered without being shown. Only opaque parts of the cat are sampled, so its
    // background does not matter.
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    expectColour(atGrid(shown, 8.0, 11.0), kBodyCream);
    expectColour(atGrid(shown, 11.7, 6.0), kDarkPoint);

    view.setFrameName(QStringLiteral("tail-sway-1"));
    view.setMirrored(true);
    const QImage swayedMirrored = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The swayed tail at 15.5 lands at 0.5, so this pixel is dark only if both setters took
    // effect.
    expectColour(atGrid(swayedMirrored, 16.0 - 15.5, 6.0), kDarkPoint);
}
