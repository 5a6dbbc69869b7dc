#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

// A small hand-drawn bitmap font for the labels of the contact sheet, so the pictures come out
// the same on every machine whatever fonts are installed. It knows lower-case letters, digits,
// '-', '/' and space; other characters are drawn as blanks.
class PixelFont
{
public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 9; // two rows below the baseline for descenders
    static constexpr int kAdvance = 6;

    [[nodiscard]] static int textWidth(const QString &text, int scale);
    // Draws text with its top-left corner at origin, each font pixel a scale x scale square.
    static void draw(QImage &image, QPoint origin, const QString &text, QRgb colour, int scale);
};
