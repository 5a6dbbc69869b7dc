/*
 * Checks how PetWindowOutline turns an image into rectangles that cover its sufficiently opaque
 * pixels. Small images are drawn in memory and passed to opaqueRectangles. Simple shapes are
 * compared with an exact list, which also fixes the order of the rectangles. Complex drawings are
 * compared with a region built pixel by pixel, first by coverage and then by area, since coverage
 * alone would hide overlaps.
 */
#include "app/petwindow/PetWindowOutline.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegion>

#include <gtest/gtest.h>

// The outline cut from a drawing: which pixels count, and the rectangles that describe them.

namespace {

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill random opaque ones could appear
    // in the outline.
    image.fill(Qt::transparent);
    return image;
}

// The pixels at least half opaque, one by one: what the rectangles must cover exactly.
QRegion opaquePixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            // Uses the class's own threshold, so this helper would follow a changed value without
            // failing. The table of alpha values below is what fixes the limit between 127 and
            // 128.
            if (qAlpha(argb.pixel(x, y)) >= PetWindowOutline::kAlphaThreshold) {
                region += QRect(x, y, 1, 1);
            }
        }
    }
    return region;
}

QRegion unite(const QList<QRect> &rectangles)
{
    // A union swallows overlaps: the same rectangle twice gives the same region. That is why area
    // is compared as well.
    QRegion region;
    for (const QRect &rect : rectangles) {
        region += rect;
    }
    return region;
}

// Rectangles that overlap would be sent twice; the area of disjoint ones adds up to the region's.
qint64 area(const QList<QRect> &rectangles)
{
    qint64 total = 0;
    for (const QRect &rect : rectangles) {
        // Widened before multiplying, so that the product is computed in 64 bits.
        total += qint64(rect.width()) * rect.height();
    }
    return total;
}

qint64 area(const QRegion &region)
{
    qint64 total = 0;
    // The rectangles of a QRegion don't overlap, so their sum is the true number of pixels.
    for (const QRect &rect : region) {
        total += qint64(rect.width()) * rect.height();
    }
    return total;
}

TEST(PetWindowOutline, ANothingDrawnImageHasNoOutline)
{
    EXPECT_TRUE(PetWindowOutline::opaqueRectangles(transparentImage(40, 30)).isEmpty());
    EXPECT_TRUE(PetWindowOutline::opaqueRectangles(QImage()).isEmpty()) << "a null image";
}

TEST(PetWindowOutline, OnlyPixelsAtLeastHalfOpaqueBelongToIt)
{
    const struct
    {
        int alpha;
        bool inOutline;
    } cases[] = {{0, false}, {1, false}, {127, false}, {128, true}, {200, true}, {255, true}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.alpha);
        // A fresh image for each alpha, so no pixel from an earlier case remains.
        QImage image = transparentImage(5, 5);
        image.setPixelColor(2, 3, QColor(10, 20, 30, testCase.alpha));
        const QList<QRect> expected = testCase.inOutline ? QList<QRect> {QRect(2, 3, 1, 1)} : QList<QRect> {};
        EXPECT_EQ(PetWindowOutline::opaqueRectangles(image), expected);
    }
}

TEST(PetWindowOutline, RowsWithTheSameSpansMergeIntoOneBand)
{
    QImage image = transparentImage(60, 50);
    QPainter(&image).fillRect(QRect(10, 5, 30, 20), Qt::black);
    EXPECT_EQ(PetWindowOutline::opaqueRectangles(image), QList<QRect> {QRect(10, 5, 30, 20)});

    // Two spans side by side over the same rows: one band of two rectangles; a wider row
    // below starts a new band.
    QImage twoSpans = transparentImage(60, 50);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&twoSpans);
        painter.fillRect(QRect(0, 0, 10, 8), Qt::black);
        painter.fillRect(QRect(20, 0, 5, 8), Qt::black);
        painter.fillRect(QRect(0, 8, 60, 2), Qt::black);
    }
    // List equality depends on order: bands from top to bottom, and within a band from left to
    // right. The row at y = 8 has a different span, so it can't join the band above.
    EXPECT_EQ(PetWindowOutline::opaqueRectangles(twoSpans),
        (QList<QRect> {QRect(0, 0, 10, 8), QRect(20, 0, 5, 8), QRect(0, 8, 60, 2)}));
}

TEST(PetWindowOutline, CoversExactlyTheOpaquePixelsOfAnyDrawing)
{
    const struct
    {
        const char *name;
        QImage image;
    } drawings[] = {
        {"an opaque image",
            [] {
                QImage image(17, 9, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                return image;
            }()},
        {"a soft-edged circle",
            [] {
                QImage image = transparentImage(64, 64);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(Qt::red);
                painter.setPen(Qt::NoPen);
                // Fractional edges with antialiasing give rim pixels of partial alpha, so the
                // threshold decides which of them count.
                painter.drawEllipse(QRectF(3.5, 6.25, 50, 41));
                return image;
            }()},
        {"noise",
            [] {
                QImage image = transparentImage(48, 40);
                // The fixed seed gives the same noise on each run, so a failure can be repeated.
                QRandomGenerator random(7);
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        image.setPixelColor(x, y, QColor(0, 0, 0, random.bounded(256)));
                    }
                }
                return image;
            }()},
    };
    for (const auto &drawing : drawings) {
        SCOPED_TRACE(drawing.name);
        const QList<QRect> rectangles = PetWindowOutline::opaqueRectangles(drawing.image);
        const QRegion expected = opaquePixels(drawing.image);
        // Finds missing and surplus pixels. The area check after it finds doubles: a 10 x 8
        // rectangle listed twice still covers 80 pixels but sums to 160.
        EXPECT_EQ(unite(rectangles), expected);
        EXPECT_EQ(area(rectangles), area(expected)) << "no pixel is covered twice";
    }
}

TEST(PetWindowOutline, ReadsImagesOfOtherFormatsByTheirAlpha)
{
    QImage drawn = transparentImage(20, 10);
    QPainter(&drawn).fillRect(QRect(4, 2, 6, 3), QColor(0, 0, 0, 200));
    // Alpha 200 survives the formats with less precision: four bits can hold it only in steps of
    // 17, and both neighbours, 187 and 204, are above the threshold. Alpha8 keeps no colour at
    // all, so the result can rest on alpha alone.
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGBA8888,
        QImage::Format_ARGB4444_Premultiplied, QImage::Format_Alpha8, QImage::Format_RGBA64};
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(format);
        EXPECT_EQ(PetWindowOutline::opaqueRectangles(drawn.convertToFormat(format)), QList<QRect> {QRect(4, 2, 6, 3)});
    }
    // Without an alpha channel, every pixel is opaque.
    EXPECT_EQ(PetWindowOutline::opaqueRectangles(drawn.convertToFormat(QImage::Format_RGB888)),
        QList<QRect> {QRect(0, 0, 20, 10)});
}

} // namespace
