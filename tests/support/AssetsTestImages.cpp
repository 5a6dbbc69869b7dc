#include "AssetsTestImages.h"

#include <QImageWriter>
#include <QPainter>

namespace AssetsTestImages {

QImage positionCodedAtlas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qRgb(x & 0xff, y & 0xff, (x >> 8) | ((y >> 8) << 4));
        }
    }
    return image;
}

QPoint decodePosition(QRgb pixel)
{
    return {qRed(pixel) | ((qBlue(pixel) & 0x0f) << 8), qGreen(pixel) | ((qBlue(pixel) >> 4) << 8)};
}

QColor cellColour(int row, int column)
{
    return QColor(20 + row * 25, 20 + column * 25, 200);
}

QImage cellColouredAtlas(int cellWidth, int cellHeight)
{
    QImage image(cellWidth * 8, cellHeight * 9, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 8; ++column) {
            painter.fillRect(column * cellWidth, row * cellHeight, cellWidth, cellHeight, cellColour(row, column));
        }
    }
    return image;
}

bool writeImage(const QImage &image, const QString &path)
{
    QImageWriter writer(path);
    return writer.write(image);
}

} // namespace AssetsTestImages
