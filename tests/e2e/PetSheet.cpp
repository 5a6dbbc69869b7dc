/*
 * Makes sheets whose cell colours carry their own position, and turns screen pixels back into
 * cells. Red holds the row, green the column, and blue is a fixed mark; decode() reverses
 * cellColour(), and both shownCell() and codedSquare() rest on it. Sheets with real artwork have
 * no such code, so matchCell() compares the screen with each cell instead. The remaining functions
 * write packages and encode pictures for them.
 */
#include "PetSheet.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdlib>

namespace {

// With 9 rows and 8 columns, red runs from 20 to 220 and green from 20 to 230, so no channel
// overflows. More rows or columns would need smaller steps.
constexpr int kRedBase = 20;
constexpr int kRedStep = 25;
constexpr int kGreenBase = 20;
constexpr int kGreenStep = 30;
constexpr int kBlue = 250;
constexpr int kTolerance = 6;
// Far below half a step of 25 or 30, so a pixel cannot pass for two neighbouring cells.
constexpr int kChannelTolerance = 4;
// Share of compared pixels that may differ (anti-aliased edges of nothing: pixel art is crisp).
constexpr double kMismatchShare = 0.005;

bool near(int value, int expected, int tolerance)
{
    return std::abs(value - expected) <= tolerance;
}

bool sameColour(QRgb a, QRgb b)
{
    return near(qRed(a), qRed(b), kChannelTolerance) && near(qGreen(a), qGreen(b), kChannelTolerance)
        && near(qBlue(a), qBlue(b), kChannelTolerance);
}

} // namespace

// Row 3, column 7 gives red 95, green 230 and blue 250.
QRgb PetSheet::cellColour(const Cell &cell)
{
    return qRgb(kRedBase + cell.row * kRedStep, kGreenBase + cell.column * kGreenStep, kBlue);
}

QImage PetSheet::coded(int cellSide)
{
    QImage sheet(kColumns * cellSide, kRows * cellSide, QImage::Format_ARGB32);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QRgb colour = cellColour({row, column});
            for (int y = row * cellSide; y < (row + 1) * cellSide; ++y) {
                for (int x = column * cellSide; x < (column + 1) * cellSide; ++x) {
                    sheet.setPixel(x, y, colour);
                }
            }
        }
    }
    return sheet;
}

std::optional<PetSheet::Cell> PetSheet::decode(QRgb pixel)
{
    // A quick refusal of pixels without the blue mark; the comparison at the end still holds every
    // channel to the narrower tolerance.
    if (!near(qBlue(pixel), kBlue, kTolerance)) {
        return std::nullopt;
    }
    // Adding half a step rounds to the nearest row: red 97 gives (97 - 20 + 12) / 25 = 3. Colours
    // between two steps get a number here as well, and are refused by the last comparison.
    const int row = (qRed(pixel) - kRedBase + kRedStep / 2) / kRedStep;
    const int column = (qGreen(pixel) - kGreenBase + kGreenStep / 2) / kGreenStep;
    // Bright pixels can land past the end: red 255 gives row 9, one more than the last.
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
        return std::nullopt;
    }
    const Cell cell {row, column};
    return sameColour(pixel, cellColour(cell)) ? std::optional<Cell>(cell) : std::nullopt;
}

std::optional<PetSheet::Cell> PetSheet::shownCell(const QImage &screen, const QRect &square)
{
    const QPoint centre = square.center();
    std::optional<Cell> agreed;
    // The centre and four points around it must all decode to one cell, so a pixel that matches by
    // chance, or an edge running through the centre, gives no answer.
    for (const QPoint offset : {QPoint(0, 0), QPoint(-3, -3), QPoint(3, 3), QPoint(-3, 3), QPoint(3, -3)}) {
        const QPoint point = centre + offset;
        if (!screen.rect().contains(point)) {
            return std::nullopt;
        }
        const std::optional<Cell> cell = decode(screen.pixel(point));
        if (!cell || (agreed && *agreed != *cell)) {
            return std::nullopt;
        }
        agreed = cell;
    }
    return agreed;
}

std::optional<QRect> PetSheet::codedSquare(const QImage &screen, const QRect &area)
{
    const QRect bounded = area.intersected(screen.rect());
    if (bounded.isEmpty()) {
        return std::nullopt;
    }
    const int centreX = bounded.center().x();
    int top = -1;
    int bottom = -1;
    // Takes the first and last coded pixels of the centre column, whatever lies between them.
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        if (decode(screen.pixel(centreX, y))) {
            if (top < 0) {
                top = y;
            }
            bottom = y;
        }
    }
    if (top < 0) {
        return std::nullopt;
    }
    const int middleY = (top + bottom) / 2;
    int left = centreX;
    while (left - 1 >= bounded.left() && decode(screen.pixel(left - 1, middleY))) {
        --left;
    }
    int right = centreX;
    while (right + 1 <= bounded.right() && decode(screen.pixel(right + 1, middleY))) {
        ++right;
    }
    // Both corners belong to the rectangle: left 10 and right 137 make a width of 128.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<PetSheet::Cell> PetSheet::matchCell(
    const QImage &sheet, const QImage &shown, const QImage &background, int scale)
{
    // In this format colours are not multiplied by alpha, so they can be compared directly.
    const QImage source = sheet.convertToFormat(QImage::Format_ARGB32);
    const int cellWidth = source.width() / kColumns;
    const int cellHeight = source.height() / kRows;
    if (scale <= 0 || shown.width() < cellWidth * scale || shown.height() < cellHeight * scale) {
        return std::nullopt;
    }
    std::optional<Cell> best;
    double bestShare = 1.0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            int compared = 0;
            int mismatched = 0;
            bool hasOpaquePixel = false;
            for (int y = 0; y < cellHeight * scale; ++y) {
                for (int x = 0; x < cellWidth * scale; ++x) {
                    // At scale 2, shown columns 0 and 1 both read source column 0. A given
                    // `background` must cover the same area as `shown`, as it is read at the same
                    // x and y.
                    const QRgb pixel = source.pixel(column * cellWidth + x / scale, row * cellHeight + y / scale);
                    QRgb expected = 0;
                    if (qAlpha(pixel) == 255) {
                        expected = pixel;
                        hasOpaquePixel = true;
                    } else if (qAlpha(pixel) == 0 && !background.isNull()) {
                        expected = background.pixel(x, y);
                    } else {
                        // Half-transparent pixels blend with what lies behind them, so no exact
                        // colour can be expected; they count neither way.
                        continue;
                    }
                    ++compared;
                    if (!sameColour(shown.pixel(x, y), expected)) {
                        ++mismatched;
                    }
                }
            }
            // A fully transparent cell would otherwise match the bare desktop perfectly.
            if (!hasOpaquePixel || compared == 0) {
                continue;
            }
            const double share = static_cast<double>(mismatched) / compared;
            // On a tie the earlier cell stays, so identical frames report the first in row order.
            if (share < bestShare) {
                bestShare = share;
                best = Cell {row, column};
            }
        }
    }
    // Of 2000 compared pixels, 10 may differ.
    return bestShare <= kMismatchShare ? best : std::nullopt;
}

bool PetSheet::writePackage(const QString &directory, const QString &id, const QString &displayName,
    const QString &sheetPath, const std::optional<QByteArray> &sheetBytes)
{
    if (!QDir().mkpath(directory)) {
        return false;
    }
    const QJsonObject metadata {
        {QStringLiteral("id"), id},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("description"), QStringLiteral("A test pet")},
        {QStringLiteral("spritesheetPath"), sheetPath},
    };
    QFile json(QDir(directory).filePath(QStringLiteral("pet.json")));
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(metadata).toJson()) < 0) {
        return false;
    }
    // Without bytes, the package names a sheet that is not written, which is how a broken package
    // is made.
    if (!sheetBytes) {
        return true;
    }
    // Folders inside `sheetPath` are not created, so they must exist already.
    QFile sheet(QDir(directory).filePath(sheetPath));
    return sheet.open(QIODevice::WriteOnly) && sheet.write(*sheetBytes) == sheetBytes->size();
}

QByteArray PetSheet::png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString toString(const PetSheet::Cell &cell)
{
    return QStringLiteral("row %1 column %2").arg(cell.row).arg(cell.column);
}
