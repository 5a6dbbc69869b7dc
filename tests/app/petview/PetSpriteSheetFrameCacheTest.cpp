/*
 * Runs the sheet cache against real files in a temporary directory: how it cuts cells, what it
 * stores, which files it refuses and how its background decodes end. Asking for a frame starts the
 * decode and gives nothing at first; the result reaches the cache through the main thread's event
 * loop, and only then can frames be read, so the tests wait for the atlas before they look. The
 * fixture wraps the real loader to count decodes for each sheet and to hold one back, which makes
 * late results repeatable. Atlases whose pixels encode their own position show where a frame was
 * cut.
 */
#include "app/petview/PetSpriteSheetFrameCache.h"

#include "tests/support/AssetsLogRecorder.h"
#include "tests/support/AssetsTestImages.h"
#include "tests/support/AtlasDecodeWait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sys/stat.h>

using AssetsTestImages::decodePosition;
using AssetsTestImages::positionCodedAtlas;
using AssetsTestImages::writeImage;

namespace {

class PetSpriteSheetFrameCacheTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths in a
    // directory that does not exist.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Only builds the address; the file need not exist, which the cases for missing files rely on.
    QUrl sheet(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)); }

    // Uses EXPECT because the function returns a value, and the ASSERT macros compile only in
    // functions returning void.
    QUrl writeAtlas(const QString &name, int width, int height) const
    {
        EXPECT_TRUE(writeImage(positionCodedAtlas(width, height), m_dir.filePath(name)));
        return sheet(name);
    }

    // A failed ASSERT leaves just this helper; the calling test goes on and then fails at its own
    // checks.
    void writeBytes(const QString &name, const QByteArray &bytes) const
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QByteArray encoded(const QImage &image, const char *format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return bytes;
    }

    // The real decoder, counting how often each sheet is decoded. The decode of `heldBack` waits
    // until finishHeldBackDecode() lets it go.
    PetSpriteSheetFrameCache::AtlasLoader countingLoader(const QUrl &heldBack = {})
    {
        // Runs on pool threads. The address is captured by value since the decode may start after
        // this function's argument is gone, while the fixture is captured by pointer and has to
        // outlive every decode.
        return [this, heldBack](const QUrl &url) {
            {
                // The block releases the lock before the wait below. Were it kept, decodes() and
                // the loader for any other sheet would be stuck until the held-back decode is let
                // go.
                const QMutexLocker lock(&m_decodesMutex);
                ++m_decodes[url];
            }
            if (url == heldBack) {
                // Bounded, so a test that fails before letting the decode go does not leave a pool
                // thread waiting for good. The result is ignored because the decode goes on either
                // way.
                static_cast<void>(m_release.tryAcquire(1, kHoldBackBoundMilliseconds));
            }
            return PetSpriteSheetFrameCache::loadAtlas(url);
        };
    }

    PetSpriteSheetFrameCache countingCache(const QUrl &heldBack = {})
    {
        // A QObject can be neither copied nor moved. Returning the constructor expression itself
        // builds the cache directly in the caller's variable; a named local would not compile.
        return PetSpriteSheetFrameCache(countingLoader(heldBack));
    }

    int decodes(const QUrl &url)
    {
        const QMutexLocker lock(&m_decodesMutex);
        // Gives 0 for a sheet never decoded and, unlike operator[], adds no entry for it.
        return m_decodes.value(url);
    }

    // Lets a held-back decode finish and delivers whatever it queued for the main thread.
    void finishHeldBackDecode()
    {
        // Releasing has to come first, or waitForDone() would sit until the hold-back bound runs
        // out. Events come last, when every result has been queued.
        m_release.release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    static constexpr int kHoldBackBoundMilliseconds = 30000;

    QTemporaryDir m_dir;
    QMutex m_decodesMutex;
    QHash<QUrl, int> m_decodes;
    // Starts without permits, so the first tryAcquire() blocks until a release.
    QSemaphore m_release;
};

// CRC-32 as PNG chunks carry it.
quint32 pngCrc(QByteArrayView bytes)
{
    // The register starts as all ones, takes each byte lowest bit first and is inverted at the
    // end. The constant used below is the CRC-32 polynomial in reversed bit order, matching the
    // shifts to the right.
    quint32 crc = 0xffffffffU;
    for (const char byte : bytes) {
        // The cast keeps a negative char from being sign-extended, which would flip the upper 24
        // bits of the register as well.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xedb88320U : crc >> 1;
        }
    }
    return ~crc;
}

// Lays a chunk out as length, type, data and checksum, so a chunk without data takes 12 bytes.
QByteArray pngChunk(QByteArrayView type, QByteArrayView data)
{
    QByteArray chunk(4, '\0');
    // The length is big-endian and counts the data alone, not the type or the checksum.
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    chunk.append(type.data(), type.size());
    chunk.append(data.data(), data.size());
    QByteArray crc(4, '\0');
    // The checksum covers type and data; sliced(4) leaves out the length in front of them.
    qToBigEndian<quint32>(pngCrc(QByteArrayView(chunk).sliced(4)), crc.data());
    return chunk + crc;
}

int pngChunkCount(const QByteArray &png)
{
    int count = 0;
    // Starts behind the 8-byte signature and goes on while a smallest chunk of 12 bytes still
    // fits. The header chunk with its 13 bytes of data moves the offset from 8 to 33.
    for (qsizetype offset = 8; offset + 12 <= png.size(); ++count) {
        offset += 12 + qFromBigEndian<quint32>(png.constData() + offset);
    }
    return count;
}

// A whole PNG with `extraChunks` empty private chunks (which decoders skip) after its header.
QByteArray pngWithExtraChunks(const QByteArray &png, int extraChunks)
{
    static constexpr qsizetype kHeaderEnd = 8 + 12 + 13; // signature, then IHDR and its 13 bytes
    // The lower-case first letter marks a chunk as optional, so a decoder that does not know it
    // may pass over it.
    const QByteArray extra = pngChunk("prVt", {});
    // The header must stay the first chunk of a PNG, so the extra ones go in at byte 33, directly
    // behind it.
    QByteArray result = png.left(kHeaderEnd);
    result.reserve(png.size() + extra.size() * extraChunks);
    for (int i = 0; i < extraChunks; ++i) {
        result.append(extra);
    }
    return result + png.mid(kHeaderEnd);
}

// The expected rectangle is in atlas pixels: its size is that of the frame, and its corners are
// the positions the frame's first and last pixels must decode to.
struct CellCase
{
    int atlasWidth;
    int atlasHeight;
    int row;
    int column;
    QRect expected;
};

} // namespace

TEST_F(PetSpriteSheetFrameCacheTest, CutsCellsCountedFromTheTopLeft)
{
    // A cell is an eighth of the width and a ninth of the height, both rounded down. For 1001 by
    // 1873 that is 125 by 208, so row 8, column 7 starts at 875, 1664 and ends one pixel short of
    // the atlas on both axes.
    const CellCase cases[] = {
        {1536, 1872, 2, 3, QRect(576, 416, 192, 208)},
        {1536, 1872, 0, 0, QRect(0, 0, 192, 208)},
        {1536, 1872, 8, 7, QRect(1344, 1664, 192, 208)},
        // The last pixel column and row lie outside every cell.
        {1001, 1873, 8, 7, QRect(875, 1664, 125, 208)},
        {1001, 1873, 4, 5, QRect(625, 832, 125, 208)},
        {1001, 1873, 0, 0, QRect(0, 0, 125, 208)},
        {8, 9, 8, 7, QRect(7, 8, 1, 1)},
    };
    for (const CellCase &c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.atlasWidth << "x" << c.atlasHeight << " row " << c.row << " column " << c.column);
        PetSpriteSheetFrameCache cache = countingCache();
        const QUrl url = writeAtlas(
            QStringLiteral("atlas-%1x%2.png").arg(c.atlasWidth).arg(c.atlasHeight), c.atlasWidth, c.atlasHeight);
        ASSERT_TRUE(waitForAtlas(cache, url));
        const std::optional<QImage> frame = cache.frame(url, c.row, c.column);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->size(), c.expected.size());
        EXPECT_EQ(frame->devicePixelRatio(), 1.0);
        // Checking two opposite corners fixes both where the cut begins and how far it reaches;
        // the frame's size alone would also fit a neighbouring cell.
        EXPECT_EQ(decodePosition(frame->pixel(0, 0)), c.expected.topLeft());
        EXPECT_EQ(decodePosition(frame->pixel(frame->width() - 1, frame->height() - 1)), c.expected.bottomRight());
    }
}

TEST_F(PetSpriteSheetFrameCacheTest, ClampsRowAndColumnIntoTheGrid)
{
    // The extreme values would expose a cast to int before clamping, or a multiplication by the
    // cell size that overflows.
    constexpr qint64 huge = std::numeric_limits<qint64>::max();
    constexpr qint64 tiny = std::numeric_limits<qint64>::min();
    const struct
    {
        qint64 row;
        qint64 column;
        QPoint cellTopLeft;
    } cases[] = {
        {0, 12, {7 * 192, 0}},
        {-3, 2, {2 * 192, 0}},
        {20, -5, {0, 8 * 208}},
        {huge, tiny, {0, 8 * 208}},
        {tiny, huge, {7 * 192, 0}},
    };
    // The atlas has cells of 192 by 208. Column 12 is held to 7 and gives x 1344, row 20 is held
    // to 8 and gives y 1664, and negative values become 0.
    PetSpriteSheetFrameCache cache = countingCache();
    const QUrl url = writeAtlas(QStringLiteral("atlas.png"), 1536, 1872);
    ASSERT_TRUE(waitForAtlas(cache, url));
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const std::optional<QImage> frame = cache.frame(url, c.row, c.column);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(decodePosition(frame->pixel(0, 0)), c.cellTopLeft);
    }
}

TEST_F(PetSpriteSheetFrameCacheTest, CutsEachCellOnceAndKeysItByTheClampedCell)
{
    PetSpriteSheetFrameCache cache = countingCache();
    const QUrl url = writeAtlas(QStringLiteral("atlas.png"), 1536, 1872);
    ASSERT_TRUE(waitForAtlas(cache, url));
    // Columns 12 and 9 both clamp to 7, so the first three requests name one cell. A store keyed
    // by the column as given would cut it three times.
    const std::optional<QImage> twelve = cache.frame(url, 0, 12);
    const std::optional<QImage> nine = cache.frame(url, 0, 9);
    const std::optional<QImage> seven = cache.frame(url, 0, 7);
    const std::optional<QImage> other = cache.frame(url, 0, 6);
    ASSERT_TRUE(twelve && nine && seven && other);
    // The same stored image comes back, not a fresh cut of the same pixels.
    EXPECT_EQ(nine->cacheKey(), twelve->cacheKey());
    // Copies of one QImage share a cacheKey(), while images made separately differ in it even when
    // their pixels are equal.
    EXPECT_EQ(seven->cacheKey(), twelve->cacheKey());
    EXPECT_NE(other->cacheKey(), twelve->cacheKey());
    EXPECT_EQ(decodes(url), 1);
}

TEST_F(PetSpriteSheetFrameCacheTest, HoldsOnlyTheSheetAskedForLast)
{
    PetSpriteSheetFrameCache cache = countingCache();
    const QUrl a = writeAtlas(QStringLiteral("a.png"), 16, 18);
    const QUrl b = writeAtlas(QStringLiteral("b.png"), 32, 36);

    ASSERT_TRUE(waitForAtlas(cache, a));
    const std::optional<QImage> firstOfA = cache.frame(a, 1, 1);
    ASSERT_TRUE(firstOfA.has_value());
    EXPECT_TRUE(cache.frame(a, 2, 2).has_value());
    ASSERT_TRUE(waitForAtlas(cache, b));
    const std::optional<QImage> ofB = cache.frame(b, 1, 1);
    ASSERT_TRUE(ofB.has_value());
    // A quarter of nothing is shared between the sheets: 32 pixels over 8 columns give cells of 4,
    // while the first sheet's 16 give cells of 2, so the size tells which sheet was cut.
    EXPECT_EQ(ofB->size(), QSize(4, 4));
    ASSERT_TRUE(waitForAtlas(cache, a));
    const std::optional<QImage> againOfA = cache.frame(a, 1, 1);
    ASSERT_TRUE(againOfA.has_value());

    // Asking for the second sheet drops the first one with its frames, so coming back costs a new
    // decode.
    EXPECT_EQ(decodes(a), 2);
    EXPECT_EQ(decodes(b), 1);
    EXPECT_EQ(againOfA->size(), QSize(2, 2));
    // A newly cut image with the same pixels. The first copy is still held here, which keeps its
    // data alive and lets both keys and pixels be compared.
    EXPECT_NE(againOfA->cacheKey(), firstOfA->cacheKey());
    EXPECT_EQ(*againOfA, *firstOfA);
}

TEST_F(PetSpriteSheetFrameCacheTest, SheetsThatCannotBeCutGiveNoFramesSilentlyAndAreNotRetried)
{
    // Big enough that half of an encoded file still has a valid start, so the cut-short cases fail
    // in the image data and not at the signature.
    const QImage atlas = positionCodedAtlas(1536, 1872);
    const QByteArray png = encoded(atlas, "PNG");
    const QByteArray jpeg = encoded(atlas, "JPEG");
    const QByteArray bmp = encoded(atlas, "BMP");
    QImage twoColours(16, 18, QImage::Format_RGB32);
    twoColours.fill(Qt::white);
    twoColours.setPixel(5, 5, qRgb(0, 0, 255));
    const QByteArray gif = AssetsTestImages::gifOf(twoColours);
    // Small on disk, but 64 million pixels once decoded.
    QImage bomb(8000, 8000, QImage::Format_Mono);
    // One bit per pixel and all of it equal, so 8000 by 8000 pixels compress to very little.
    bomb.fill(0);
    const QByteArray bombPng = encoded(bomb, "PNG");
    // Each case makes its file only when it is run and returns the address to ask for. The loop
    // then expects the same of all of them: no frame, one decode and no log message.
    const std::pair<const char *, std::function<QUrl()>> cases[] = {
        {"missing file", [&] { return sheet(QStringLiteral("missing.png")); }},
        {"directory",
            [&] {
                EXPECT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
                return sheet(QStringLiteral("folder.png"));
            }},
        {"empty file",
            [&] {
                writeBytes(QStringLiteral("empty.png"), QByteArray());
                return sheet(QStringLiteral("empty.png"));
            }},
        {"not an image",
            [&] {
                writeBytes(QStringLiteral("text.png"), "this is not a picture of a cat");
                return sheet(QStringLiteral("text.png"));
            }},
        {"cut-short PNG",
            [&] {
                writeBytes(QStringLiteral("short.png"), png.left(png.size() / 2));
                return sheet(QStringLiteral("short.png"));
            }},
        {"PNG without its end",
            [&] {
                // The closing chunk of a PNG has no data and so takes 12 bytes. Cutting it off
                // leaves the image data whole, and the sheet must still be refused.
                writeBytes(QStringLiteral("noend.png"), png.left(png.size() - 12));
                return sheet(QStringLiteral("noend.png"));
            }},
        {"cut-short JPEG",
            [&] {
                writeBytes(QStringLiteral("short.jpg"), jpeg.left(jpeg.size() / 2));
                return sheet(QStringLiteral("short.jpg"));
            }},
        {"cut-short BMP",
            [&] {
                writeBytes(QStringLiteral("short.bmp"), bmp.left(bmp.size() / 2));
                return sheet(QStringLiteral("short.bmp"));
            }},
        {"cut-short GIF",
            [&] {
                writeBytes(QStringLiteral("short.gif"), gif.left(gif.size() - 2));
                return sheet(QStringLiteral("short.gif"));
            }},
        {"decompression bomb",
            [&] {
                writeBytes(QStringLiteral("bomb.png"), bombPng);
                return sheet(QStringLiteral("bomb.png"));
            }},
        {"pipe",
            [&] {
                // Opening a pipe for reading normally blocks until something writes to it, so a
                // decode that simply opened this one would never end.
                EXPECT_EQ(mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
                return sheet(QStringLiteral("pipe.png"));
            }},
        {"narrower than 8 pixels", [&] { return writeAtlas(QStringLiteral("narrow.png"), 7, 900); }},
        {"lower than 9 pixels", [&] { return writeAtlas(QStringLiteral("low.png"), 800, 8); }},
        {"not a local file", [] { return QUrl(QStringLiteral("https://example.org/sheet.png")); }},
        {"name with a NUL character",
            [&] {
                // File functions taking C strings stop at the NUL and would look for "a" instead
                // of the name given.
                return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b"));
            }},
    };
    for (const auto &[name, prepare] : cases) {
        SCOPED_TRACE(name);
        PetSpriteSheetFrameCache cache = countingCache();
        // The file is made before the recorder exists, so only messages from decoding and asking
        // for frames can be recorded.
        const QUrl url = prepare();
        const AssetsLogRecorder log;
        ASSERT_TRUE(waitForAtlas(cache, url));
        // Two different cells are asked for after the failure; a cache that remembered the failure
        // for a single cell would start another decode and push the count below to 2.
        EXPECT_EQ(cache.frame(url, 0, 0), std::nullopt);
        EXPECT_EQ(cache.frame(url, 4, 3), std::nullopt);
        EXPECT_FALSE(cache.isDecoding());
        EXPECT_EQ(decodes(url), 1);
        EXPECT_EQ(log.messages(), QStringList());
    }
}

TEST_F(PetSpriteSheetFrameCacheTest, ASheetThatFailedIsTriedAgainAfterAnotherOne)
{
    PetSpriteSheetFrameCache cache = countingCache();
    const QUrl late = sheet(QStringLiteral("late.png"));
    const QUrl other = writeAtlas(QStringLiteral("other.png"), 16, 18);
    ASSERT_TRUE(waitForAtlas(cache, late));
    EXPECT_EQ(cache.frame(late, 0, 0), std::nullopt);
    writeAtlas(QStringLiteral("late.png"), 16, 18);
    // The file is there by now, but the failure stands for as long as this sheet is the one held.
    // No decode is started, so a broken sheet is not read again on each request.
    EXPECT_EQ(cache.frame(late, 0, 0), std::nullopt);
    EXPECT_FALSE(cache.isDecoding());
    // Moving to another sheet makes the cache forget the failure of the first.
    ASSERT_TRUE(waitForAtlas(cache, other));
    EXPECT_TRUE(cache.frame(other, 0, 0).has_value());
    ASSERT_TRUE(waitForAtlas(cache, late));
    EXPECT_TRUE(cache.frame(late, 0, 0).has_value());
    // One decode while the file was missing and one after the return; the request in between added
    // none.
    EXPECT_EQ(decodes(late), 2);
}

TEST_F(PetSpriteSheetFrameCacheTest, DecodesWholeFilesOfTheCommonFormats)
{
    QImage atlas(16, 18, QImage::Format_ARGB32);
    atlas.fill(Qt::transparent);
    // Cells are 2 by 2, so the pixel at 3, 2 belongs to row 1, column 1 and appears at 1, 0 of
    // that frame.
    atlas.setPixel(3, 2, qRgba(255, 0, 0, 255));
    const std::pair<const char *, QByteArray> cases[] = {
        {"sheet.png", encoded(atlas, "PNG")},
        {"sheet.bmp", encoded(atlas, "BMP")},
        {"sheet.ppm", encoded(atlas, "PPM")},
        {"sheet.gif", AssetsTestImages::gifOf(atlas)},
        // Content decides, not the name.
        {"png-named.bmp", encoded(atlas, "PNG")},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        PetSpriteSheetFrameCache cache = countingCache();
        writeBytes(QString::fromLatin1(name), bytes);
        ASSERT_TRUE(waitForAtlas(cache, sheet(QString::fromLatin1(name))));
        const std::optional<QImage> frame = cache.frame(sheet(QString::fromLatin1(name)), 1, 1);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->size(), QSize(2, 2));
        EXPECT_EQ(frame->pixel(1, 0), qRgba(255, 0, 0, 255));
    }
    // Transparency is checked on a PNG alone, since the formats above include PPM, which cannot
    // store it.
    PetSpriteSheetFrameCache cache = countingCache();
    writeBytes(QStringLiteral("alpha.png"), encoded(atlas, "PNG"));
    ASSERT_TRUE(waitForAtlas(cache, sheet(QStringLiteral("alpha.png"))));
    const std::optional<QImage> frame = cache.frame(sheet(QStringLiteral("alpha.png")), 1, 1);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(qAlpha(frame->pixel(0, 0)), 0);
}

TEST_F(PetSpriteSheetFrameCacheTest, GivesNothingUntilTheSheetIsDecodedInTheBackgroundThenAnnouncesIt)
{
    PetSpriteSheetFrameCache cache = countingCache();
    const QUrl url = writeAtlas(QStringLiteral("atlas.png"), 16, 18);
    // Attached before the first request, so no announcement can be missed and the count of 1
    // further down is exact.
    const QSignalSpy decoded(&cache, &PetSpriteSheetFrameCache::atlasDecoded);
    // This request is what starts the decode; it returns at once and does not wait for the file.
    EXPECT_EQ(cache.frame(url, 1, 1), std::nullopt);
    EXPECT_TRUE(cache.isDecoding());
    EXPECT_EQ(cache.frame(url, 2, 2), std::nullopt) << "asking again starts no second decode";
    EXPECT_EQ(decoded.count(), 0) << "announced from the event loop, never from inside frame()";

    ASSERT_TRUE(waitForAtlas(cache, url));
    ASSERT_EQ(decoded.count(), 1);
    EXPECT_EQ(decoded.at(0).at(0).toUrl(), url);
    EXPECT_TRUE(cache.frame(url, 1, 1).has_value());
    // Three requests for different cells led to a single decode, because the sheet is decoded
    // whole and cells are cut from it afterwards.
    EXPECT_EQ(decodes(url), 1);
}

TEST_F(PetSpriteSheetFrameCacheTest, RefusesSheetsLargerThanTheLimitWithoutReadingThem)
{
    const QByteArray png = encoded(positionCodedAtlas(16, 18), "PNG");
    // Enough to be taken for a PNG by its first 8 bytes, with no chunk following.
    const QByteArray signature("\x89PNG\r\n\x1a\n");
    // Files made long by resizing are sparse: they take no disk space, whatever their size.
    const struct
    {
        const char *name;
        QByteArray start;
        qint64 size;
        // The limit itself is allowed: a whole PNG padded to exactly that size decodes, and one
        // more byte makes it refused although the image in it is intact.
        bool decodes;
    } cases[] = {
        {"PNG padded to the limit", png, PetSpriteSheetFrameCache::kMaximumSheetBytes, true},
        {"PNG padded one byte past the limit", png, PetSpriteSheetFrameCache::kMaximumSheetBytes + 1, false},
        {"signature and zeros up to the limit", signature, PetSpriteSheetFrameCache::kMaximumSheetBytes, false},
        {"signature and 1 GiB of zeros", signature, qint64(1) << 30, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        writeBytes(name, c.start);
        // Growing a file this way fills the added part with zeros, which in the first two cases
        // lie behind the PNG's closing chunk.
        ASSERT_TRUE(QFile::resize(m_dir.filePath(name), c.size));
        PetSpriteSheetFrameCache cache = countingCache();
        const AssetsLogRecorder log;
        ASSERT_TRUE(waitForAtlas(cache, sheet(name)));
        const std::optional<QImage> frame = cache.frame(sheet(name), 1, 1);
        EXPECT_EQ(frame.has_value(), c.decodes);
        if (frame) {
            // Row 1, column 1 of an atlas with cells of 2 by 2 starts at 2, 2.
            EXPECT_EQ(decodePosition(frame->pixel(0, 0)), QPoint(2, 2));
        }
        EXPECT_EQ(log.messages(), QStringList());
        ASSERT_TRUE(QFile::remove(m_dir.filePath(name)));
    }
}

TEST_F(PetSpriteSheetFrameCacheTest, RefusesAPngOfMoreChunksThanTheWalkAllows)
{
    const QByteArray png = encoded(positionCodedAtlas(16, 18), "PNG");
    // The encoder's own chunks (header, image data, end and whatever else it writes) count too.
    const int ownChunks = pngChunkCount(png);
    // A whole PNG has at least a header, image data and an end; fewer would mean the count is
    // wrong, and the limits computed from it as well.
    ASSERT_GE(ownChunks, 3);
    // The first file has exactly the permitted number of chunks in total, the second one more. If
    // the encoder writes 3 of its own, the first gets the limit less 3 as extras.
    const std::pair<int, bool> cases[] = {
        {PetSpriteSheetFrameCache::kMaximumPngChunks - ownChunks, true},
        {PetSpriteSheetFrameCache::kMaximumPngChunks - ownChunks + 1, false},
    };
    for (const auto &[extraChunks, decodes] : cases) {
        SCOPED_TRACE(testing::Message() << extraChunks << " extra chunks");
        const QString name = QStringLiteral("chunks-%1.png").arg(extraChunks);
        writeBytes(name, pngWithExtraChunks(png, extraChunks));
        PetSpriteSheetFrameCache cache = countingCache();
        const AssetsLogRecorder log;
        ASSERT_TRUE(waitForAtlas(cache, sheet(name)));
        EXPECT_EQ(cache.frame(sheet(name), 0, 0).has_value(), decodes);
        EXPECT_EQ(log.messages(), QStringList());
    }
}

TEST_F(PetSpriteSheetFrameCacheTest, ADecodeOvertakenByAnotherSheetIsDropped)
{
    const QUrl slow = writeAtlas(QStringLiteral("slow.png"), 16, 18);
    const QUrl fast = writeAtlas(QStringLiteral("fast.png"), 32, 36);
    PetSpriteSheetFrameCache cache = countingCache(slow);
    // Starts the slow decode, which then waits in the loader while the other sheet is asked for
    // and finishes.
    EXPECT_EQ(cache.frame(slow, 0, 0), std::nullopt);
    ASSERT_TRUE(waitForAtlas(cache, fast));

    // Attached after the fast sheet was announced, so anything counted here could come only from
    // the slow one.
    const QSignalSpy decoded(&cache, &PetSpriteSheetFrameCache::atlasDecoded);
    finishHeldBackDecode();
    EXPECT_EQ(decodes(slow), 1) << "the slow decode ran to its end";
    EXPECT_EQ(decoded.count(), 0);
    EXPECT_FALSE(cache.isDecoding());
    const std::optional<QImage> frame = cache.frame(fast, 1, 1);
    ASSERT_TRUE(frame.has_value());
    // The slow sheet is 16 pixels wide and would give cells of 2; 32 pixels over 8 columns give 4.
    EXPECT_EQ(frame->size(), QSize(4, 4)) << "a cell of the sheet asked for last, not of the slow one";
    EXPECT_EQ(decodes(fast), 1);
}

TEST_F(PetSpriteSheetFrameCacheTest, ADecodeThatEndsAfterItsCacheIsGoneCallsNothingBack)
{
    const QUrl slow = writeAtlas(QStringLiteral("slow.png"), 16, 18);
    // Held by pointer so the test can destroy the cache while its decode is still waiting in the
    // loader.
    auto cache = std::make_unique<PetSpriteSheetFrameCache>(countingLoader(slow));
    int announcements = 0;
    const QObject receiver;
    QObject::connect(cache.get(), &PetSpriteSheetFrameCache::atlasDecoded, &receiver, [&] { ++announcements; });
    EXPECT_EQ(cache->frame(slow, 0, 0), std::nullopt);
    // A result delivered to the cache now would be a use of freed memory, which the sanitizer
    // build turns into a failure.
    cache.reset();
    // Let go only now, so the decode ends with no cache left. The loader itself still works, as it
    // uses the fixture and not the cache.
    finishHeldBackDecode();
    // Shows that the decode did start, without which the absence of announcements would prove
    // nothing.
    EXPECT_EQ(decodes(slow), 1);
    EXPECT_EQ(announcements, 0);
}
