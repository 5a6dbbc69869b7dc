#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The cells of a sprite sheet that the pet ever shows, found by asking the sprite animator for
// every frame of every state and mapping each name to its cell as the pet view does, so that the
// checks and pictures of a sheet follow the animations as they are.
class SpriteSheetCells
{
public:
    SpriteSheetCells() = delete;

    struct Cell
    {
        int row = 0;
        int column = 0;
        // Every frame name shown from this cell, the row's longest animation first.
        QStringList frameNames;
    };

    // In sheet order: row by row, left to right.
    [[nodiscard]] static const std::vector<Cell> &used();

    // "jump-3" read as "jump, frame 3".
    [[nodiscard]] static QString describeFrame(const QString &frameName);
    // Every name of the cell so: "jump, frame 0 and wake, frame 0".
    [[nodiscard]] static QString describe(const Cell &cell);
};
