#include "SheetLayout.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace {

struct Animation
{
    int row;
    const char *prefix;
    int frameCount;
};

// The longest animation of a row comes first, so it names the shared cells.
constexpr std::array kAnimations {
    Animation {0, "idle", 6},
    Animation {1, "run-right", 8},
    Animation {2, "run-left", 8},
    Animation {3, "petting", 2},
    Animation {4, "jump", 5},
    Animation {4, "wake", 2},
    Animation {5, "failed", 8},
    Animation {6, "waiting", 6},
    Animation {6, "reminder", 2},
    Animation {6, "wave", 2},
    Animation {7, "running", 6},
    Animation {8, "review", 6},
    Animation {8, "sleep", 2},
};

std::vector<SheetLayout::Cell> buildCells()
{
    std::vector<SheetLayout::Cell> cells;
    for (const Animation &animation : kAnimations) {
        for (int column = 0; column < animation.frameCount; ++column) {
            const QString name = QStringLiteral("%1-%2").arg(QLatin1String(animation.prefix)).arg(column);
            const auto existing = std::find_if(cells.begin(), cells.end(),
                [&](const SheetLayout::Cell &cell) { return cell.row == animation.row && cell.column == column; });
            if (existing != cells.end()) {
                existing->names.append(name);
            } else {
                cells.push_back(SheetLayout::Cell {animation.row, column, {name}});
            }
        }
    }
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

std::optional<SheetLayout::Cell> SheetLayout::cellNamed(QStringView name)
{
    for (const Cell &cell : usedCells()) {
        if (cell.names.contains(name)) {
            return cell;
        }
    }
    return std::nullopt;
}
