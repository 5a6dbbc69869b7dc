/*
 * Checks the shipped viza package from its catalog entry to its pixels. The tests sample the
 * animator over time to collect the frame names a state shows, turn a name into a row and a
 * column, and ask a frame cache for that cell of the sheet. The sampled names serve two opposite
 * checks: a cell that is named must have visible pixels and differ from the one shown next, and a
 * cell that no name reaches must be fully transparent. A cache has to finish loading the sheet
 * before it is asked for frames, so the tests wait for the atlas first.
 */
#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PetSpriteSheetView.h"
#include "core/PetState.h"
#include "core/SpriteAnimator.h"
#include "core/SpriteFrameMapping.h"
#include "core/ZiruruCatalog.h"
#include "tests/support/AtlasDecodeWait.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The built-in pet as the program ships it: the package in resources/BuiltinPets/viza, read by
// the real catalog and cut by the real frame cache for every frame the animator names.
namespace {

const QString kBuiltinPetsDirectory
    = QDir(QStringLiteral(ZORBLIN_SOURCE_DIR)).filePath(QStringLiteral("resources/BuiltinPets"));
// Half the shortest frame duration, so no frame of any loop is stepped over.
constexpr double kSampleStepSeconds = 0.125;
// Longer than two rounds of the slowest loop (lower-distraction idle, 9 s).
constexpr double kSampledSeconds = 20.0;

QUrl vizaSheet()
{
    return QUrl::fromLocalFile(QDir(kBuiltinPetsDirectory).filePath(QStringLiteral("viza/spritesheet.png")));
}

// Converts to ARGB32 first, so that alpha is read the same way whatever format comes in, and stops
// at the first pixel that is not fully transparent. An image without pixels counts as blank.
bool isBlank(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

std::string nameOf(PetState state, bool lowerDistractionMode)
{
    return "state " + std::to_string(int(state)) + (lowerDistractionMode ? ", lower distraction" : "");
}

// The frame names one state shows, in the order it shows them, each change kept once.
std::vector<QString> shownFrames(PetState state, bool lowerDistractionMode)
{
    const SpriteAnimator animator;
    std::vector<QString> names;
    // 160 samples, from 0 to 19.875 s. The step is a power of two, so the sum stays exact and the
    // loop neither gains nor loses a sample to rounding.
    for (double elapsed = 0; elapsed < kSampledSeconds; elapsed += kSampleStepSeconds) {
        const QString name = animator.frame(state, elapsed, lowerDistractionMode);
        // Drops consecutive repeats and nothing else: a loop A, B, A, B stays whole, so the step
        // from its last frame back to its first is compared as well.
        if (names.empty() || names.back() != name) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(VizaPackage, CatalogListsViZaFromTheShippedPackage)
{
    // An existing but empty folder for the user's pets, so that the count of one below depends on
    // the built-in folder alone.
    QTemporaryDir noUserPets;
    ASSERT_TRUE(noUserPets.isValid());
    const QList<PetAsset> pets = ZiruruCatalog(noUserPets.path(), kBuiltinPetsDirectory).loadPets();

    ASSERT_EQ(pets.size(), 1);
    EXPECT_EQ(pets.first().id, QStringLiteral("viza"));
    EXPECT_EQ(pets.first().displayName, QStringLiteral("ViZa"));
    EXPECT_EQ(pets.first().description, QStringLiteral("Built-in pixel-art Siamese kitten"));
    ASSERT_TRUE(pets.first().spriteSheetURL.has_value());
    // Canonical paths compare the files themselves, whatever links or relative parts either path
    // contains.
    EXPECT_EQ(QFileInfo(pets.first().spriteSheetURL->toLocalFile()).canonicalFilePath(),
        QFileInfo(vizaSheet().toLocalFile()).canonicalFilePath());
}

TEST(VizaPackage, EveryFrameTheAnimatorNamesIsDrawnAndDiffersFromTheNextOne)
{
    PetSpriteSheetFrameCache cache(&PetSpriteSheetFrameCache::loadAtlas);
    const QUrl sheet = vizaSheet();
    ASSERT_TRUE(waitForAtlas(cache, sheet));
    for (const PetState state : kAllPetStates) {
        for (const bool lowerDistractionMode : {false, true}) {
            SCOPED_TRACE(nameOf(state, lowerDistractionMode));
            const std::vector<QString> names = shownFrames(state, lowerDistractionMode);
            std::vector<QImage> frames;
            for (const QString &name : names) {
                SCOPED_TRACE(name.toStdString());
                const auto frame
                    = cache.frame(sheet, SpriteFrameMapping::row(name, state), PetSpriteSheetView::frameColumn(name));
                // Stops the test rather than going on, because the next lines dereference the
                // frame.
                ASSERT_TRUE(frame.has_value());
                EXPECT_FALSE(isBlank(*frame));
                frames.push_back(*frame);
            }
            // Written as index + 1 < size because size() - 1 would wrap around for an empty list.
            // A state with a single frame has nothing to compare.
            for (std::size_t index = 0; index + 1 < frames.size(); ++index) {
                SCOPED_TRACE(names[index].toStdString() + " then " + names[index + 1].toStdString());
                EXPECT_NE(frames[index], frames[index + 1]);
            }
        }
    }
}

TEST(VizaPackage, TheViewDrawsTheSheetRatherThanThePlaceholder)
{
    PetSpriteSheetFrameCache cache(&PetSpriteSheetFrameCache::loadAtlas);
    ASSERT_TRUE(waitForAtlas(cache, vizaSheet()));
    for (const auto &[state, name] : {std::pair {PetState::idle, QStringLiteral("idle-0")},
             std::pair {PetState::dragRunningLeft, QStringLiteral("run-left-3")},
             std::pair {PetState::sleeping, QStringLiteral("sleep-1")}}) {
        SCOPED_TRACE(name.toStdString());
        QImage canvas(128, 128, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        EXPECT_TRUE(PetSpriteSheetView::paint(painter, canvas.rect(), vizaSheet(), state, name, cache));
        // Painting has to be finished before the canvas is read.
        painter.end();
        EXPECT_FALSE(isBlank(canvas));
    }
}

TEST(VizaPackage, CellsNoAnimationShowsStayTransparent)
{
    // Collected over all states and both modes before any cell is looked at: one state using a
    // cell in one mode is enough to exempt it from the check.
    QSet<QPair<int, qint64>> shown;
    for (const PetState state : kAllPetStates) {
        for (const bool lowerDistractionMode : {false, true}) {
            for (const QString &name : shownFrames(state, lowerDistractionMode)) {
                shown.insert({SpriteFrameMapping::row(name, state), PetSpriteSheetView::frameColumn(name)});
            }
        }
    }
    PetSpriteSheetFrameCache cache(&PetSpriteSheetFrameCache::loadAtlas);
    ASSERT_TRUE(waitForAtlas(cache, vizaSheet()));
    for (int row = 0; row < PetSpriteSheetFrameCache::rows; ++row) {
        for (int column = 0; column < PetSpriteSheetFrameCache::columns; ++column) {
            if (shown.contains({row, column})) {
                continue;
            }
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
            const auto frame = cache.frame(vizaSheet(), row, column);
            // An unused cell still has to come back as an image; it is its pixels that must be
            // blank, not the result.
            ASSERT_TRUE(frame.has_value());
            EXPECT_TRUE(isBlank(*frame));
        }
    }
}

} // namespace
