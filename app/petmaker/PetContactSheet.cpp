/*
 * Paints one labelled tile for each used cell of an atlas, keeping the rows and columns of the
 * sheet. draw() takes the cell size from cell 0, 0, sizes the picture with gridFor(), then walks
 * SpriteSheetCells::used() and paints checkerboard, frame and names in that order. tileRect()
 * computes positions from the same gridFor(), so it gives callers the very rectangles draw()
 * paints into.
 */
#include "app/petmaker/PetContactSheet.h"

#include "app/petmaker/PetSheetCheck.h"
#include "app/petmaker/SpriteSheetCells.h"
#include "app/petview/PetSpriteSheetFrameCache.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

using Cache = PetSpriteSheetFrameCache;

// Small cells are enlarged to about this side; large ones are shrunk to at most the limit, so a
// huge sheet still gives a picture of reasonable size.
constexpr int kTargetTileSidePixels = 128;
constexpr int kLargestTileSidePixels = 256;
constexpr int kMarginPixels = 16;
constexpr int kGapPixels = 12;
constexpr int kLabelGapPixels = 6;
constexpr int kLabelFontPixels = 12;
constexpr int kCheckerPixels = 8;
constexpr QRgb kPageColour = 0xfff7f3ec;
constexpr QRgb kCheckerLight = 0xffffffff;
constexpr QRgb kCheckerDark = 0xffe9e4dc;
constexpr QRgb kNameColour = 0xff3d2924;
constexpr QRgb kAliasColour = 0xff9a8478;
// The names of a cell the pet shows empty stand out.
constexpr QRgb kEmptyNameColour = 0xffc0392b;

QFont labelFont()
{
    QFont font;
    font.setPixelSize(kLabelFontPixels);
    return font;
}

struct Grid
{
    QSize tile;
    int labelLines = 0;
    int lineHeight = 0;
    int pitchX = 0;
    int pitchY = 0;
};

// One pitch serves the whole picture: the widest name and the longest list of names among the used
// cells decide it, so no label runs into a neighbouring tile. The measuring font must be the one
// draw() paints with, hence the shared labelFont().
Grid gridFor(const QSize &cellSize)
{
    const QFontMetrics metrics(labelFont());
    Grid grid;
    grid.tile = PetContactSheet::tileSize(cellSize);
    grid.lineHeight = metrics.height();
    int widestLabel = 0;
    for (const SpriteSheetCells::Cell &cell : SpriteSheetCells::used()) {
        grid.labelLines = std::max(grid.labelLines, int(cell.frameNames.size()));
        for (const QString &name : cell.frameNames) {
            widestLabel = std::max(widestLabel, metrics.horizontalAdvance(name));
        }
    }
    grid.pitchX = std::max(grid.tile.width(), widestLabel) + kGapPixels;
    grid.pitchY = grid.tile.height() + kLabelGapPixels + grid.labelLines * grid.lineHeight + kGapPixels;
    return grid;
}

// Squares are counted from the corner of the area, so each tile starts with a light one. The last
// square in a row or column is clipped: in an area 100 wide it starts at 96 and is 4 wide.
void drawChecker(QPainter &painter, const QRect &area)
{
    for (int y = 0; y < area.height(); y += kCheckerPixels) {
        for (int x = 0; x < area.width(); x += kCheckerPixels) {
            const bool dark = ((x / kCheckerPixels) + (y / kCheckerPixels)) % 2 == 1;
            painter.fillRect(QRect(area.x() + x, area.y() + y, std::min(kCheckerPixels, area.width() - x),
                                 std::min(kCheckerPixels, area.height() - y)),
                QColor::fromRgba(dark ? kCheckerDark : kCheckerLight));
        }
    }
}

} // namespace

QSize PetContactSheet::tileSize(const QSize &cellSize)
{
    const int side = std::max(cellSize.width(), cellSize.height());
    // An empty size also keeps zero out of the division below.
    if (side <= 0) {
        return {};
    }
    if (side > kLargestTileSidePixels) {
        return cellSize.scaled(kLargestTileSidePixels, kLargestTileSidePixels, Qt::KeepAspectRatio);
    }
    // Integer division keeps the factor whole: side 32 gives 4 and a tile of 128, side 48 gives 2
    // and 96. Side 200 would give 0, so the floor of 1 leaves it at its own size.
    return cellSize * std::max(1, kTargetTileSidePixels / side);
}

QRect PetContactSheet::tileRect(const QSize &cellSize, int row, int column)
{
    const Grid grid = gridFor(cellSize);
    return {QPoint(kMarginPixels + column * grid.pitchX, kMarginPixels + row * grid.pitchY), grid.tile};
}

QImage PetContactSheet::draw(const QImage &atlas)
{
    const std::optional<QRect> firstCell = Cache::cellRect(atlas.size(), 0, 0);
    if (!firstCell) {
        return {};
    }
    const QSize cellSize = firstCell->size();
    const Grid grid = gridFor(cellSize);
    // The last column and row need no gap after them, so one gap is taken off. Eight columns at
    // pitch 140 give 32 + 1120 - 12 = 1140 pixels.
    QImage picture(2 * kMarginPixels + Cache::columns * grid.pitchX - kGapPixels,
        2 * kMarginPixels + Cache::rows * grid.pitchY - kGapPixels, QImage::Format_ARGB32);
    // QImage is null when its memory cannot be had; the caller sees the same null image as for a
    // sheet too small for the grid.
    if (picture.isNull()) {
        return {};
    }
    picture.fill(kPageColour);
    QPainter painter(&picture);
    painter.setFont(labelFont());
    const QFontMetrics metrics(labelFont());
    for (const SpriteSheetCells::Cell &cell : SpriteSheetCells::used()) {
        const QRect tile = tileRect(cellSize, cell.row, cell.column);
        const QImage frame = atlas.copy(*Cache::cellRect(atlas.size(), cell.row, cell.column));
        drawChecker(painter, tile);
        // Nearest-neighbour, as the pet is drawn, so every pixel of the art stays a crisp square.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(tile, frame);
        // The cell's own name, then the names of the shorter animations that share it, one a line.
        const bool empty = PetSheetCheck::isEmpty(frame);
        for (qsizetype line = 0; line < cell.frameNames.size(); ++line) {
            const QRgb colour = empty ? kEmptyNameColour : (line == 0 ? kNameColour : kAliasColour);
            painter.setPen(QColor::fromRgba(colour));
            // bottom() is the last row inside the tile, so 1 is added to step past it, and
            // drawText() wants the baseline, hence the ascent. A tile at 16 with height 128 has
            // bottom() 143, so its first label starts at 150.
            const int baseline = tile.bottom() + 1 + kLabelGapPixels + int(line) * grid.lineHeight + metrics.ascent();
            painter.drawText(QPoint(tile.left(), baseline), cell.frameNames.at(line));
        }
    }
    return picture;
}
