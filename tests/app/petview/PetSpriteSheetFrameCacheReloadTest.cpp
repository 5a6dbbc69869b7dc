/*
 * Drives reloads of a sprite sheet through a loader whose answer the test can change between
 * decodes. The cache decodes on the thread pool and delivers through the main thread's event loop,
 * so each test waits for the first decode, attaches a signal spy, changes the answer and then
 * either drains the pool or waits for the signal. A frame's colour tells which version of the
 * sheet the cache holds.
 */
#include "app/petview/PetSpriteSheetFrameCache.h"

#include "tests/support/AssetsTestImages.h"
#include "tests/support/AtlasDecodeWait.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// With 8 columns and 9 rows this makes an atlas of 16 by 18 pixels.
constexpr int kCellSide = 2;
constexpr int kDecodeBoundMilliseconds = 30000;

QImage filled(QRgb colour)
{
    QImage atlas(8 * kCellSide, 9 * kCellSide, QImage::Format_ARGB32_Premultiplied);
    atlas.fill(colour);
    return atlas;
}

// A sheet whose file the test rewrites: the decoder hands back what the file holds now, or
// nothing while it is "half written".
class ChangingSheet
{
public:
    // The lock is needed because the loader reads the image on a pool thread while the test
    // replaces it from the main thread.
    void set(std::optional<QImage> atlas)
    {
        const QMutexLocker lock(&m_mutex);
        m_atlas = std::move(atlas);
    }

    // The loader ignores the address, so all sheets get the same image. It keeps a pointer to this
    // object, which therefore has to be declared before the cache and outlive its decodes.
    [[nodiscard]] PetSpriteSheetFrameCache::AtlasLoader loader()
    {
        return [this](const QUrl &) {
            const QMutexLocker lock(&m_mutex);
            return m_atlas;
        };
    }

private:
    QMutex m_mutex;
    std::optional<QImage> m_atlas;
};

// Lets every decode still running end and delivers what it queued for the main thread.
void finishDecodes()
{
    // The order matters: a decode queues its result before the pool counts as done, so processing
    // events first could leave that result undelivered.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// Returns 0 when there is no frame. That cannot be mistaken for a colour made by qRgb(), which
// always has full alpha.
QRgb shownColour(PetSpriteSheetFrameCache &cache, const QUrl &sheet)
{
    const std::optional<QImage> frame = cache.frame(sheet, 0, 0);
    return frame ? frame->pixel(0, 0) : 0;
}

} // namespace

TEST(PetSpriteSheetFrameCacheReload, ASavedSheetReplacesTheFramesAndAHalfWrittenOneKeepsTheLastGoodFrames)
{
    const QUrl sheet = QUrl::fromLocalFile(QStringLiteral("/pets/mochi/sheet.png"));
    ChangingSheet file;
    file.set(filled(qRgb(255, 0, 0)));
    PetSpriteSheetFrameCache cache(file.loader());
    ASSERT_TRUE(waitForAtlas(cache, sheet));
    EXPECT_EQ(shownColour(cache, sheet), qRgb(255, 0, 0));

    // Attached after the first decode was announced, so it counts reloads only.
    QSignalSpy decoded(&cache, &PetSpriteSheetFrameCache::atlasDecoded);
    file.set(std::nullopt);
    cache.reloadSheet(sheet);
    finishDecodes();
    // The decode has ended and its events were delivered, so zero means the failure was not
    // announced, not that it is still pending.
    EXPECT_EQ(decoded.size(), 0);
    EXPECT_FALSE(cache.isDecoding());
    EXPECT_EQ(shownColour(cache, sheet), qRgb(255, 0, 0)) << "a file that does not decode is never shown";

    file.set(filled(qRgb(0, 0, 255)));
    cache.reloadSheet(sheet);
    // No events are processed between reloadSheet() and this line, so the new result cannot have
    // arrived yet.
    EXPECT_EQ(shownColour(cache, sheet), qRgb(255, 0, 0)) << "the old frames stay while the new file decodes";
    ASSERT_TRUE(decoded.wait(kDecodeBoundMilliseconds));
    EXPECT_EQ(decoded.takeFirst().at(0).toUrl(), sheet);
    EXPECT_EQ(shownColour(cache, sheet), qRgb(0, 0, 255));
}

TEST(PetSpriteSheetFrameCacheReload, OnlyTheSheetHeldIsDecodedAgain)
{
    const QUrl shown = QUrl::fromLocalFile(QStringLiteral("/pets/mochi/sheet.png"));
    const QUrl other = QUrl::fromLocalFile(QStringLiteral("/pets/tofu/sheet.png"));
    ChangingSheet file;
    file.set(filled(qRgb(0, 255, 0)));
    PetSpriteSheetFrameCache cache(file.loader());
    ASSERT_TRUE(waitForAtlas(cache, shown));

    QSignalSpy decoded(&cache, &PetSpriteSheetFrameCache::atlasDecoded);
    // Another colour, so that a reload wrongly applied to the held sheet would show in the frame.
    file.set(filled(qRgb(9, 9, 9)));
    cache.reloadSheet(other);
    finishDecodes();
    EXPECT_EQ(decoded.size(), 0);
    EXPECT_EQ(shownColour(cache, shown), qRgb(0, 255, 0));

    // A reload overtaken by a request for another sheet is dropped.
    cache.reloadSheet(shown);
    ASSERT_TRUE(waitForAtlas(cache, other));
    finishDecodes();
    // The loader succeeds for both sheets, so a reload that was not dropped would make this 2.
    EXPECT_EQ(decoded.size(), 1);
    EXPECT_EQ(decoded.first().at(0).toUrl(), other);
}

TEST(PetSpriteSheetFrameCacheReload, DecodeProblemsAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(AssetsTestImages::writeImage(filled(qRgb(1, 2, 3)), good));
    using Problem = PetSpriteSheetFrameCache::AtlasProblem;
    EXPECT_EQ(PetSpriteSheetFrameCache::decodeAtlas(QUrl::fromLocalFile(good)).problem, Problem::none);
    EXPECT_TRUE(PetSpriteSheetFrameCache::decodeAtlas(QUrl::fromLocalFile(good)).atlas.has_value());
    // A directory and a path with nothing there are reported as the same problem.
    EXPECT_EQ(PetSpriteSheetFrameCache::decodeAtlas(QUrl::fromLocalFile(dir.path())).problem, Problem::notARegularFile);
    EXPECT_EQ(PetSpriteSheetFrameCache::decodeAtlas(QUrl::fromLocalFile(dir.filePath("none.png"))).problem,
        Problem::notARegularFile);
}
