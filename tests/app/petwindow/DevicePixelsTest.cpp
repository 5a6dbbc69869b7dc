#include "app/petwindow/DevicePixels.h"

#include <gtest/gtest.h>

// Points and the X server's pixels at whole and fractional device pixel ratios.

namespace {

TEST(DevicePixels, ConvertsRectanglesBothWaysAtTheRatio)
{
    const struct
    {
        qreal ratio;
        QRect pixels;
        QRectF points;
    } cases[] = {
        {1.0, {10, 20, 176, 224}, {10, 20, 176, 224}},
        {2.0, {10, 20, 176, 224}, {5, 10, 88, 112}},
        {1.25, {10, 20, 220, 280}, {8, 16, 176, 224}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.ratio);
        const DevicePixels pixels(testCase.ratio);
        EXPECT_EQ(pixels.toPoints(testCase.pixels), testCase.points);
        EXPECT_EQ(pixels.toPixels(testCase.points), QRectF(testCase.pixels));
    }
}

TEST(DevicePixels, RegionsCoverEveryPixelTheyTouch)
{
    const QRegion points = QRegion(1, 1, 3, 3) + QRect(10, 1, 1, 1);
    EXPECT_EQ(
        DevicePixels(1.0).toPixels(points), (QList<QRect> {QRect(1, 1, 3, 1), QRect(10, 1, 1, 1), QRect(1, 2, 3, 2)}));
    // At 1.5 the square spans 1.5 to 6 pixels: the pixel cut in half is taken whole.
    EXPECT_EQ(DevicePixels(1.5).toPixels(QRegion(1, 1, 3, 3)), QList<QRect> {QRect(1, 1, 5, 5)});
}

} // namespace
