/*
 * Checks how one cell of a sprite sheet is picked, scaled and painted, and what stands in when
 * there is no such cell. The tests write small generated sheets into a temporary directory, wait
 * for the atlas cache to finish decoding, then compare painted pixels with known colours or with
 * the placeholder cat. The wait has to come before a check for sheet pixels, because until then
 * the cat is what gets drawn. Static painting uses the fixture's own cache while widgets read the
 * shared one, so the wait must name the cache that the code under test reads.
 */
#include "app/petview/PetSpriteSheetView.h"

#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PixelCatPlaceholderView.h"
#include "tests/support/AssetsTestImages.h"
#include "tests/support/AtlasDecodeWait.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using AssetsTestImages::cellColour;
using AssetsTestImages::cellColouredAtlas;
using AssetsTestImages::writeImage;

namespace {

// A new QImage holds uninitialised memory, so the fill is what makes unpainted pixels read as
// alpha 0 and lets whole images be compared.
QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

class PetSpriteSheetViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Uses EXPECT because a fatal ASSERT can only return from a void function. After a failed
    // write the URL is still returned and the test goes on.
    QUrl writeSheet(const QString &name, const QImage &atlas) const
    {
        EXPECT_TRUE(writeImage(atlas, m_dir.filePath(name)));
        return QUrl::fromLocalFile(m_dir.filePath(name));
    }

    QTemporaryDir m_dir;
    PetSpriteSheetFrameCache m_cache {&PetSpriteSheetFrameCache::loadAtlas};
};

} // namespace

TEST(PetSpriteSheetView, FrameColumnIsTheTrailingNumber)
{
    // The number is the last non-empty piece between hyphens: "idle--4--" gives 4, while "idle-"
    // falls back to the piece "idle" and gives 0. The piece must parse as a whole, in ASCII digits
    // with at most a plus in front, so "5a", " 5" and U+0663 give 0. A value one past the largest
    // qint64 also gives 0 instead of wrapping.
    const std::pair<const char16_t *, qint64> cases[] = {
        {u"idle-3", 3},
        {u"run-right-5", 5},
        {u"tail-sway-1", 1},
        {u"run-left-12", 12},
        {u"idle-", 0},
        {u"idle--4--", 4},
        {u"idle", 0},
        {u"7", 7},
        {u"", 0},
        {u"---", 0},
        {u"idle-+5", 5},
        {u"idle-+", 0},
        {u"idle-5a", 0},
        {u"idle- 5", 0},
        {u"idle-\u0663", 0},
        {u"idle-007", 7},
        {u"idle-9223372036854775807", 9223372036854775807},
        {u"idle-9223372036854775808", 0},
        {u"idle-99999999999999999999", 0},
    };
    for (const auto &[name, column] : cases) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        EXPECT_EQ(PetSpriteSheetView::frameColumn(QStringView(name)), column);
    }
}

TEST_F(PetSpriteSheetViewTest, DrawsTheCellOfTheFrameScaledToFitAndCentred)
{
    const QUrl url = writeSheet(QStringLiteral("cells.png"), cellColouredAtlas(16, 16));
    // The row comes from the frame name if that names a row, and otherwise from the state:
    // run-left-2 lands in row 2 although the state is idle, while tail-sway-1 takes row 5 from
    // failed. A column past the end is clamped: 12 becomes 7, the last of eight, where wrapping
    // would give 4.
    const struct
    {
        PetState state;
        const char16_t *frameName;
        int row;
        int column;
    } cases[] = {
        {PetState::idle, u"run-left-2", 2, 2},
        {PetState::failed, u"tail-sway-1", 5, 1},
        {PetState::sleeping, u"sleep-1", 8, 1},
        {PetState::idle, u"idle-12", 0, 7},
    };
    ASSERT_TRUE(waitForAtlas(m_cache, url));
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.frameName).toStdString());
        QImage image = transparentImage(200, 100);
        QPainter painter(&image);
        EXPECT_TRUE(PetSpriteSheetView::paint(painter, QRectF(0, 0, 200, 100), url, c.state, c.frameName, m_cache));
        painter.end();
        const QRgb expected = cellColour(c.row, c.column).rgb();
        // A square cell in a 200 x 100 space fills the middle 100 x 100.
        for (const QPoint inside : {QPoint(50, 0), QPoint(100, 50), QPoint(149, 99)}) {
            EXPECT_EQ(image.pixel(inside), expected) << inside.x() << "," << inside.y();
        }
        // The drawn square covers x from (200 - 100) / 2 = 50 to 149, so 49 and 150 are the
        // columns right beside it and a shift of one pixel either way is caught.
        for (const QPoint outside : {QPoint(49, 50), QPoint(150, 50), QPoint(0, 0), QPoint(199, 99)}) {
            EXPECT_EQ(qAlpha(image.pixel(outside)), 0) << outside.x() << "," << outside.y();
        }
    }
}

TEST_F(PetSpriteSheetViewTest, ScalesWithHardPixelEdges)
{
    // 2 x 2 pixel cells, each pixel of its own colour: blown up 50 times, every pixel drawn must be
    // one of the four, with no blend between them.
    const QUrl url = writeSheet(QStringLiteral("tiny.png"), AssetsTestImages::positionCodedAtlas(16, 18));
    ASSERT_TRUE(waitForAtlas(m_cache, url));
    const std::optional<QImage> cell = m_cache.frame(url, 3, 4);
    ASSERT_TRUE(cell.has_value());
    QImage image = transparentImage(100, 100);
    QPainter painter(&image);
    PetSpriteSheetView::paintFrame(painter, QRectF(0, 0, 100, 100), *cell);
    painter.end();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Integer division maps 0 to 49 onto cell pixel 0 and 50 to 99 onto 1. ASSERT ends the
            // test at the first mismatch instead of reporting up to 10,000 of them.
            ASSERT_EQ(image.pixel(x, y), cell->pixel(x / 50, y / 50)) << x << "," << y;
        }
    }
}

TEST_F(PetSpriteSheetViewTest, DrawsThePlaceholderCatWhenThereIsNoFrame)
{
    const QUrl missing = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png")));
    // A sheet is cut into 8 columns and 9 rows, so 7 pixels of width cannot give each column even
    // one pixel: the file exists but yields no cell.
    const QUrl tooSmall = writeSheet(QStringLiteral("small.png"), QImage(7, 9, QImage::Format_RGB32));
    for (const QUrl &url : {missing, tooSmall}) {
        SCOPED_TRACE(url.toString().toStdString());
        // The wait also succeeds for a sheet that cannot be used, since it waits for an outcome
        // and not for an image.
        ASSERT_TRUE(waitForAtlas(m_cache, url));
        for (const char16_t *frameName : {u"idle-0", u"tail-sway-1", u"run-left-3"}) {
            QImage drawn = transparentImage(200, 100);
            QPainter painter(&drawn);
            // False means that no sheet cell was drawn, yet the cat has been painted by then. The
            // reference below is given only the frame name, so the cat has to follow the name and
            // not the state.
            EXPECT_FALSE(PetSpriteSheetView::paint(
                painter, QRectF(0, 0, 200, 100), url, PetState::dragRunningLeft, frameName, m_cache));
            painter.end();

            QImage placeholder = transparentImage(200, 100);
            QPainter placeholderPainter(&placeholder);
            PixelCatPlaceholderView::paint(placeholderPainter, QRectF(0, 0, 200, 100), frameName);
            placeholderPainter.end();
            EXPECT_EQ(drawn, placeholder);
        }
    }
}

TEST_F(PetSpriteSheetViewTest, WidgetShowsTheFrameAndNamesWhatItShows)
{
    const QUrl sheetURL = writeSheet(QStringLiteral("widget.png"), cellColouredAtlas(10, 10));
    const QUrl missing = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png")));

    // The widget takes no cache argument and reads the shared one, so m_cache plays no part here.
    PetSpriteSheetView view(sheetURL, PetState::dragRunningRight, QStringLiteral("run-right-6"));
    view.resize(120, 60);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pixel Siamese cat")) << "the cat stands in while decoding";
    ASSERT_TRUE(waitForAtlas(PetSpriteSheetFrameCache::shared(), sheetURL));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Ziruru pet"));
    QImage shown = view.grab().toImage();
    // In a 120 x 60 widget the square cell spans x 30 to 89, which puts (60, 30) well inside it.
    // Row 1 belongs to dragRunningRight and column 6 comes from the name.
    EXPECT_EQ(shown.pixel(60, 30), cellColour(1, 6).rgb());

    // No wait is needed here, as the sheet is already decoded and only the cell changes.
    view.setFrame(PetState::waiting, QStringLiteral("waiting-4"));
    shown = view.grab().toImage();
    EXPECT_EQ(shown.pixel(60, 30), cellColour(6, 4).rgb());

    // The name turns back to the cat at once, before the new sheet's outcome is known, and has to
    // stay so once the load has failed.
    view.setSpriteSheetURL(missing);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pixel Siamese cat"));
    ASSERT_TRUE(waitForAtlas(PetSpriteSheetFrameCache::shared(), missing));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pixel Siamese cat"));
    shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage placeholder = transparentImage(120, 60);
    QPainter painter(&placeholder);
    PixelCatPlaceholderView::paint(painter, QRectF(0, 0, 120, 60), u"waiting-4");
    painter.end();
    EXPECT_EQ(shown.pixel(60, 40), placeholder.pixel(60, 40));

    view.setSpriteSheetURL(sheetURL);
    ASSERT_TRUE(waitForAtlas(PetSpriteSheetFrameCache::shared(), sheetURL));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Ziruru pet"));
}

TEST_F(PetSpriteSheetViewTest, WidgetShowsTheCatForASheetRefusedForItsSize)
{
    // The signature and 1 GiB of zeros, sparse on disk.
    const QString path = m_dir.filePath(QStringLiteral("sparse.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // write(const char *) stops at the first zero byte. The signature contains none, so its 8
    // bytes all go out.
    ASSERT_EQ(file.write("\x89PNG\r\n\x1a\n"), 8);
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    const QUrl sparse = QUrl::fromLocalFile(path);

    PetSpriteSheetView view(sparse, PetState::idle, QStringLiteral("idle-0"));
    view.resize(120, 60);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pixel Siamese cat"));
    ASSERT_TRUE(waitForAtlas(PetSpriteSheetFrameCache::shared(), sparse));
    // Checked before and after the wait: the first cat only means that decoding is pending, the
    // second that the sheet was turned down.
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pixel Siamese cat"));
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage placeholder = transparentImage(120, 60);
    QPainter painter(&placeholder);
    PixelCatPlaceholderView::paint(painter, QRectF(0, 0, 120, 60), u"idle-0");
    painter.end();
    for (const QPoint point : {QPoint(60, 40), QPoint(60, 30), QPoint(50, 20)}) {
        EXPECT_EQ(shown.pixel(point), placeholder.pixel(point)) << point.x() << "," << point.y();
    }
}

TEST(PetSpriteSheetView, RepaintingOnlyTheChangedAreaGivesTheWholeNewFrame)
{
    QImage previous = transparentImage(32, 32);
    // The two changed pixels span x 7 to 19 and y 3 to 20, so the changed area has to cover a box
    // and not just one pixel.
    QImage next = previous.copy();
    next.setPixel(7, 20, qRgba(200, 40, 10, 255));
    next.setPixel(19, 3, qRgba(0, 0, 255, 255));
    QImage cornerOnly = previous.copy();
    cornerOnly.setPixel(31, 31, qRgba(10, 255, 10, 255));

    struct Case
    {
        const char *name;
        QRectF bounds;
        const QImage &before;
        const QImage &after;
    };
    // At scale 4 that box covers x 12 + 7 * 4 = 40 to 12 + 20 * 4 = 92. The letterboxed case goes
    // from next to previous, so pixels vanish instead of appearing. In the last case a cell pixel
    // is 61.25 / 32, about 1.9, wide, and the image ends at 64.75, so the area must round outwards
    // to take in the partly covered edge.
    const Case cases[] = {
        {"scale 4", QRectF(12, 12, 128, 128), previous, next},
        {"fractional scale and offset", QRectF(10.4, 7.7, 97.3, 97.3), previous, next},
        {"wide bounds, letterboxed", QRectF(0, 5, 150, 90), next, previous},
        {"last pixel of the cell", QRectF(3.5, 3.5, 61.25, 61.25), previous, cornerOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect changed = PetSpriteSheetView::changedArea(c.bounds, c.before, c.after);
        ASSERT_FALSE(changed.isEmpty());
        // Returning the full bounds would pass the pixel comparison below, so the area must also
        // stay under half of them.
        EXPECT_LT(changed.width() * changed.height(), c.bounds.width() * c.bounds.height() / 2);

        QImage whole = transparentImage(170, 170);
        QImage partial = whole.copy();
        {
            QPainter painter(&whole);
            PetSpriteSheetView::paintFrame(painter, c.bounds, c.after);
        }
        {
            QPainter painter(&partial);
            PetSpriteSheetView::paintFrame(painter, c.bounds, c.before);
            // What a widget repaint of `changed` does: clear it, then paint clipped to it.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            // Painting a see-through pixel over an old one leaves the old one visible, so the area
            // has to be cleared first. The mode must then go back to SourceOver, or the new frame
            // would erase instead of draw.
            painter.fillRect(changed, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setClipRect(changed);
            PetSpriteSheetView::paintFrame(painter, c.bounds, c.after);
        }
        EXPECT_EQ(partial, whole);
    }
}

TEST(PetSpriteSheetView, ChangedAreaIsNothingForTheSamePixelsAndAllForAnotherSize)
{
    const QRectF bounds(12, 12, 128, 128);
    const QImage frame = transparentImage(32, 32);
    // frame.copy() has its own buffer, so an empty result shows that pixel values are compared and
    // not just shared data.
    EXPECT_TRUE(PetSpriteSheetView::changedArea(bounds, frame, frame.copy()).isEmpty());
    EXPECT_EQ(PetSpriteSheetView::changedArea(bounds, frame, transparentImage(32, 16)), bounds.toAlignedRect());
    // A null image has size 0 x 0 and so counts as another size, whether it is the old frame or
    // the new one.
    EXPECT_EQ(PetSpriteSheetView::changedArea(bounds, QImage(), frame), bounds.toAlignedRect());
    EXPECT_EQ(PetSpriteSheetView::changedArea(bounds, frame, QImage()), bounds.toAlignedRect());
}
