#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

// Sprite-sheet fixtures for the asset tests and benchmarks.
namespace AssetsTestImages {

// An opaque atlas whose every pixel tells its own position, so a cut frame shows where it came from.
[[nodiscard]] QImage positionCodedAtlas(int width, int height);
[[nodiscard]] QPoint decodePosition(QRgb pixel);

// An atlas of 8 x 9 cells, each filled with `cellColour(row, column)`.
[[nodiscard]] QImage cellColouredAtlas(int cellWidth, int cellHeight);
[[nodiscard]] QColor cellColour(int row, int column);

// A GIF of an image with at most four colours (Qt reads GIF but cannot write it).
[[nodiscard]] QByteArray gifOf(const QImage &image);

// Writes the image (PNG unless the name says otherwise) and returns whether it worked.
[[nodiscard]] bool writeImage(const QImage &image, const QString &path);

} // namespace AssetsTestImages
