#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

// Sprite sheets made for the tests, and how to tell from the screen which of their cells is
// drawn. Every cell of a coded sheet is one solid colour that names its row and column, so a
// single pixel of the pet says which animation frame is on screen.
class PetSheet
{
public:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 9;

    struct Cell
    {
        int row = 0;
        int column = 0;
        friend bool operator==(const Cell &, const Cell &) = default;
    };

    // A coded sheet of 8 x 9 cells of `cellSide` pixels.
    [[nodiscard]] static QImage coded(int cellSide);
    [[nodiscard]] static QRgb cellColour(const Cell &cell);
    // The cell whose colour this is, within a small tolerance.
    [[nodiscard]] static std::optional<Cell> decode(QRgb pixel);
    // The cell shown at the centre of `square` in a screen image, when the centre pixels agree.
    [[nodiscard]] static std::optional<Cell> shownCell(const QImage &screen, const QRect &square);
    // The bounds of the coded pixels around the centre column of `area` (the pet's square).
    [[nodiscard]] static std::optional<QRect> codedSquare(const QImage &screen, const QRect &area);

    // The cell of `sheet` that `shown` draws at a whole-number `scale`: its opaque pixels must be
    // on screen as they are, and its transparent ones must show `background` (when given).
    [[nodiscard]] static std::optional<Cell> matchCell(
        const QImage &sheet, const QImage &shown, const QImage &background, int scale);

    // A package directory with pet.json naming `sheetPath`; the sheet is written when given.
    [[nodiscard]] static bool writePackage(const QString &directory, const QString &id, const QString &displayName,
        const QString &sheetPath, const std::optional<QByteArray> &sheetBytes);
    [[nodiscard]] static QByteArray png(const QImage &image);
};

[[nodiscard]] QString toString(const PetSheet::Cell &cell);
