/*
 * Works out which sheet cells are in use by playing each state through the animator, in both
 * distraction modes, and collecting the distinct frame names. Each name is then mapped to a row
 * and column, and names that land on the same cell are grouped and ordered. The result is computed
 * once and shared by later calls, while the describe functions turn frame names into readable
 * text.
 */
#include "app/petmaker/SpriteSheetCells.h"

#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PetSpriteSheetView.h"
#include "core/PetState.h"
#include "core/SpriteAnimator.h"
#include "core/SpriteFrameMapping.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Frames last a quarter of a second or more and every sequence loops within ten seconds, so
// sampling each state this finely for this long meets every frame.
constexpr double kSampleStepSeconds = 1.0 / 32;
constexpr double kSampledSeconds = 12.0;

// Cuts at the last hyphen, so "jump-3" gives "jump". A name without a hyphen, or with its only one
// in front, is its own prefix.
QString prefixOf(const QString &frameName)
{
    const qsizetype hyphen = frameName.lastIndexOf(QLatin1Char('-'));
    return hyphen > 0 ? frameName.first(hyphen) : frameName;
}

std::vector<SpriteSheetCells::Cell> findUsedCells()
{
    const SpriteAnimator animator;
    QStringList names;
    QHash<QString, int> rowOfName;
    for (const PetState state : kAllPetStates) {
        for (const bool lowerDistraction : {false, true}) {
            // Starting half a step in puts the samples at 1/64, 3/64 and so on, clear of frame
            // changes on multiples of 1/32. These values are exact in binary, so the sum does not
            // drift over the 384 samples.
            for (double elapsed = kSampleStepSeconds / 2; elapsed < kSampledSeconds; elapsed += kSampleStepSeconds) {
                const QString name = animator.frame(state, elapsed, lowerDistraction);
                // The state that shows a name first decides its row; later states showing the same
                // name do not map it again.
                if (!rowOfName.contains(name)) {
                    names.append(name);
                    rowOfName.insert(name, SpriteFrameMapping::row(name, state));
                }
            }
        }
    }
    // Within a row the animation with the most frames names the cells it shares.
    QHash<QString, int> framesOfPrefix;
    for (const QString &name : std::as_const(names)) {
        ++framesOfPrefix[prefixOf(name)];
    }
    // The ordered map sorts by row and then column, which gives used() its sheet order.
    std::map<std::pair<int, int>, QStringList> namesOfCell;
    for (const QString &name : std::as_const(names)) {
        // A frame number past the last column lands on the last column and shares that cell.
        const int column = static_cast<int>(
            std::clamp<qint64>(PetSpriteSheetView::frameColumn(name), 0, PetSpriteSheetFrameCache::columns - 1));
        namesOfCell[{rowOfName.value(name), column}].append(name);
    }
    std::vector<SpriteSheetCells::Cell> cells;
    for (auto &[position, cellNames] : namesOfCell) {
        // A stable sort leaves names with equally long animations in the order they were found.
        std::stable_sort(cellNames.begin(), cellNames.end(), [&framesOfPrefix](const QString &a, const QString &b) {
            return framesOfPrefix.value(prefixOf(a)) > framesOfPrefix.value(prefixOf(b));
        });
        cells.push_back(SpriteSheetCells::Cell {position.first, position.second, cellNames});
    }
    return cells;
}

} // namespace

const std::vector<SpriteSheetCells::Cell> &SpriteSheetCells::used()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Cell> cells = findUsedCells();
    return cells;
}

QString SpriteSheetCells::describeFrame(const QString &frameName)
{
    // This is the frame's own number, not the clamped column of its cell.
    return QStringLiteral("%1, frame %2").arg(prefixOf(frameName)).arg(PetSpriteSheetView::frameColumn(frameName));
}

QString SpriteSheetCells::describe(const Cell &cell)
{
    QStringList described;
    for (const QString &name : cell.frameNames) {
        described.append(describeFrame(name));
    }
    return described.join(QStringLiteral(" and "));
}
