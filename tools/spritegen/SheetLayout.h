#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Where each animation frame sits on the 8 x 9 sheet: one row per animation (two or three
// animations share a row and then its first cells), one column per frame. Only the cells listed
// here are ever shown; every other cell stays empty.
class SheetLayout
{
public:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 9;

    struct Cell
    {
        int row = 0;
        int column = 0;
        // Every frame name shown from this cell, the row's longest animation first. The first
        // name is the one the art source uses.
        QStringList names;
    };

    // Cells in sheet order: row by row, left to right.
    [[nodiscard]] static const std::vector<Cell> &usedCells();
    [[nodiscard]] static std::optional<Cell> cellNamed(QStringView name);
};
