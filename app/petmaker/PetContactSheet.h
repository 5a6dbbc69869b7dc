#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// A picture of every cell of a sprite sheet that the pet shows, each enlarged with hard pixel
// edges on a checkerboard and labelled with its frame names, laid out as the sheet is: a maker
// sees at a glance which drawing plays where. Needs a QGuiApplication for the labels' font.
class PetContactSheet
{
public:
    PetContactSheet() = delete;

    [[nodiscard]] static QImage draw(const QImage &atlas);

    // Where the enlarged cell at `row` and `column` lies in the picture of a sheet with cells of
    // `cellSize`.
    [[nodiscard]] static QRect tileRect(const QSize &cellSize, int row, int column);
    // The size a cell is drawn at: whole-number enlargement of small cells, large ones shrunk to fit.
    [[nodiscard]] static QSize tileSize(const QSize &cellSize);
};
