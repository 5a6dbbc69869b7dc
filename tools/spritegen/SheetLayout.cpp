/*
 * Builds the list of sheet cells once from the animation table and answers lookups by frame name
 * from it. buildCells asks SpriteFrameMapping for a frame's row and takes the frame's index as its
 * column, so frames of several animations can land on one cell and pool their names there.
 * usedCells keeps the finished list for the rest of the run, and cellNamed searches it.
 */
#include "SheetLayout.h"

#include "core/SpriteFrameMapping.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace {

struct Animation
{
    PetState state;
    const char *prefix;
    // Frame indexes double as columns, so this must not exceed SheetLayout::kColumns.
    int frameCount;
};

// The frames the art draws for each animation. The row comes from the program's own mapping,
// so the sheet puts every frame where the pet looks for it; within a row the longest
// animation comes first, so it names the shared cells.
constexpr std::array kAnimations {
    Animation {PetState::idle, "idle", 6},
    Animation {PetState::dragRunningRight, "run-right", 8},
    Animation {PetState::dragRunningLeft, "run-left", 8},
    Animation {PetState::petting, "petting", 2},
    Animation {PetState::jumping, "jump", 5},
    Animation {PetState::waking, "wake", 2},
    Animation {PetState::failed, "failed", 8},
    Animation {PetState::waiting, "waiting", 6},
    Animation {PetState::reminding, "reminder", 2},
    Animation {PetState::waving, "wave", 2},
    Animation {PetState::running, "running", 6},
    Animation {PetState::reviewing, "review", 6},
    Animation {PetState::sleeping, "sleep", 2},
};

std::vector<SheetLayout::Cell> buildCells()
{
    std::vector<SheetLayout::Cell> cells;
    for (const Animation &animation : kAnimations) {
        for (int column = 0; column < animation.frameCount; ++column) {
            const QString name = QStringLiteral("%1-%2").arg(QLatin1String(animation.prefix)).arg(column);
            const int row = SpriteFrameMapping::row(name, animation.state);
            const auto existing = std::find_if(cells.begin(), cells.end(),
                [&](const SheetLayout::Cell &cell) { return cell.row == row && cell.column == column; });
            if (existing != cells.end()) {
                // Names follow the order of kAnimations. Moving a shorter animation ahead of a
                // longer one in the same row would change the first name, under which the art must
                // draw the frame.
                existing->names.append(name);
            } else {
                cells.push_back(SheetLayout::Cell {row, column, {name}});
            }
        }
    }
    // Cells were added in table order; callers are promised row by row, left to right.
    std::sort(cells.begin(), cells.end(), [](const SheetLayout::Cell &a, const SheetLayout::Cell &b) {
        return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    return cells;
}

} // namespace

const std::vector<SheetLayout::Cell> &SheetLayout::usedCells()
{
    static const std::vector<Cell> cells = buildCells();
    return cells;
}

// Gives a copy of the cell, or nullopt when no cell lists the name.
std::optional<SheetLayout::Cell> SheetLayout::cellNamed(QStringView name)
{
    for (const Cell &cell : usedCells()) {
        if (cell.names.contains(name)) {
            return cell;
        }
    }
    return std::nullopt;
}
