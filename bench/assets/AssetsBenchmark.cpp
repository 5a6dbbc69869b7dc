// Costs on the drawing path of the pet: choosing the frame name, looking up a cut frame, drawing
// it, and the one-off decode and cut of a full-size atlas when a pet is first shown.
#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PetSpriteSheetView.h"
#include "app/petview/PixelCatPlaceholderView.h"
#include "core/SpriteAnimator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The sheet is divided evenly into the cache's columns and rows, so these sizes set how large a
// cut cell is.
constexpr int kAtlasWidth = 1536;
constexpr int kAtlasHeight = 1872;

// A pixel-art-like sheet: flat blocks of a few colours on transparency, so the PNG compresses
// the way a real sheet does.
QImage generatedAtlas()
{
    QImage image(kAtlasWidth, kAtlasHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int cellWidth = kAtlasWidth / PetSpriteSheetFrameCache::columns;
    const int cellHeight = kAtlasHeight / PetSpriteSheetFrameCache::rows;
    constexpr int kBlockPixels = 12;
    for (int row = 0; row < PetSpriteSheetFrameCache::rows; ++row) {
        for (int column = 0; column < PetSpriteSheetFrameCache::columns; ++column) {
            const QPoint origin(column * cellWidth, row * cellHeight);
            // Two blocks at the top and bottom and three at each side stay transparent. In a cell
            // 192 pixels wide there are 16 blocks across, of which 3 to 12 are drawn.
            for (int by = 2; by < cellHeight / kBlockPixels - 2; ++by) {
                for (int bx = 3; bx < cellWidth / kBlockPixels - 3; ++bx) {
                    // Gives 0 to 4, where 0 leaves a hole. For block (3, 2) of the first cell the
                    // sum is 21 + 26 = 47, so the shade is 2 and the colour has hue 110 and value
                    // 150.
                    const int shade = (bx * 7 + by * 13 + row * 5 + column * 3) % 5;
                    if (shade == 0) {
                        continue;
                    }
                    painter.fillRect(origin.x() + bx * kBlockPixels, origin.y() + by * kBlockPixels, kBlockPixels,
                        kBlockPixels, QColor::fromHsv(30 + shade * 40, 120, 90 + shade * 30));
                }
            }
        }
    }
    return image;
}

const QUrl &atlasURL()
{
    // Static, so the file outlasts the individual benchmarks and is removed at exit. The sheet is
    // drawn and written once, on the first call, which the benchmarks make before their timed
    // loops.
    static QTemporaryDir directory;
    static const QUrl url = [] {
        const QString path = directory.filePath(QStringLiteral("atlas.png"));
        if (!QImageWriter(path).write(generatedAtlas())) {
            std::abort();
        }
        return QUrl::fromLocalFile(path);
    }();
    return url;
}

// The cache decodes in the background; this waits for the decode as a view's event loop would.
void decodeAtlas(PetSpriteSheetFrameCache &cache, const QUrl &url)
{
    // The returned frame is dropped; the call is made to start the decode. The loop below shows
    // only that decoding has ended, not that it succeeded, which is why cachedFrameLookup and
    // drawCachedFrame test for a frame afterwards.
    static_cast<void>(cache.frame(url, 0, 0));
    while (cache.isDecoding()) {
        // Blocks until an event arrives instead of spinning, and relies on the application object
        // that main creates before running the benchmarks.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void spriteAnimatorFrame(benchmark::State &state)
{
    const SpriteAnimator animator;
    double elapsed = 0.0;
    size_t stateIndex = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.frame(kAllPetStates[stateIndex], elapsed, false));
        // Time advances 16 ms per call, about one screen refresh, while the state changes too, so
        // successive calls do not repeat the same question.
        elapsed += 0.016;
        stateIndex = (stateIndex + 1) % kAllPetStates.size();
    }
}
BENCHMARK(spriteAnimatorFrame);

void cachedFrameLookup(benchmark::State &state)
{
    PetSpriteSheetFrameCache cache(&PetSpriteSheetFrameCache::loadAtlas);
    const QUrl &url = atlasURL();
    decodeAtlas(cache, url);
    // Fetching every cell once before timing proves that the atlas decoded and keeps any first-use
    // cost out of the loop.
    for (int row = 0; row < PetSpriteSheetFrameCache::rows; ++row) {
        for (int column = 0; column < PetSpriteSheetFrameCache::columns; ++column) {
            if (!cache.frame(url, row, column)) {
                state.SkipWithError("the atlas did not decode");
                return;
            }
        }
    }
    int cell = 0;
    for (auto _ : state) {
        // Walks the cells row by row and starts over after the last one. With 8 columns, cell 17
        // is row 2, column 1.
        benchmark::DoNotOptimize(
            cache.frame(url, cell / PetSpriteSheetFrameCache::columns % PetSpriteSheetFrameCache::rows,
                cell % PetSpriteSheetFrameCache::columns));
        ++cell;
    }
}
BENCHMARK(cachedFrameLookup);

void decodeAndCutAtlas(benchmark::State &state)
{
    const QUrl &url = atlasURL();
    for (auto _ : state) {
        // A new cache for each iteration, so no decoded atlas carries over. Its construction and
        // destruction are part of the measured time.
        PetSpriteSheetFrameCache cache(&PetSpriteSheetFrameCache::loadAtlas);
        decodeAtlas(cache, url);
        for (int row = 0; row < PetSpriteSheetFrameCache::rows; ++row) {
            for (int column = 0; column < PetSpriteSheetFrameCache::columns; ++column) {
                benchmark::DoNotOptimize(cache.frame(url, row, column));
            }
        }
    }
    state.SetLabel("1536 x 1872, all 72 cells");
}
BENCHMARK(decodeAndCutAtlas)->Unit(benchmark::kMillisecond);

// A redraw of the pet: one lookup and one scaled draw into a 128 x 128 square.
void drawCachedFrame(benchmark::State &state)
{
    PetSpriteSheetFrameCache cache(&PetSpriteSheetFrameCache::loadAtlas);
    QImage target(128, 128, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    const QString frameName = QStringLiteral("run-left-3");
    // Only redraws are measured; the first draw decodes the atlas.
    decodeAtlas(cache, atlasURL());
    // This untimed draw also checks that the frame can be painted; otherwise the loop would
    // measure a draw that does nothing.
    if (!PetSpriteSheetView::paint(
            painter, QRectF(0, 0, 128, 128), atlasURL(), PetState::dragRunningLeft, frameName, cache)) {
        state.SkipWithError("the atlas did not decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PetSpriteSheetView::paint(
            painter, QRectF(0, 0, 128, 128), atlasURL(), PetState::dragRunningLeft, frameName, cache));
    }
}
BENCHMARK(drawCachedFrame);

void drawPlaceholderCat(benchmark::State &state)
{
    QImage target(128, 128, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    for (auto _ : state) {
        // The pose stays the same throughout, so the iterations repeat identical work.
        PixelCatPlaceholderView::paint(painter, QRectF(0, 0, 128, 128), u"tail-sway-1");
    }
}
BENCHMARK(drawPlaceholderCat);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, whose constructor picks the platform plugin. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt takes its own options out of argc and argv here, so the benchmark library then parses
    // only what is left and an argument neither knows ends the run with status 1.
    const QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
