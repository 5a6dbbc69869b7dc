/*
 * Builds images whose pixels can be checked by calculation and writes them as files or GIF bytes.
 * Position and colour codings come in pairs, one function painting and the other telling what to
 * expect, so both sides of a pair must change together.
 */
#include "tests/support/AssetsTestImages.h"

#include <QImageWriter>
#include <QList>
#include <QPainter>

namespace AssetsTestImages {

QImage positionCodedAtlas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red and green hold the low eight bits of x and y, blue the next four of each, so
            // positions up to 4095 are unique. For (300, 520) this gives red 44, green 8 and blue
            // 1 | 2 << 4 = 33, from which `decodePosition` gets 44 + 256 and 8 + 512.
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
    // Stays within a colour channel for 9 rows and 8 columns: at most 220 and 195.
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

QByteArray gifOf(const QImage &image)
{
    // Uncompressed LZW: with 2-bit pixels a clear code after every two pixels keeps the table from
    // growing, so every code stays 3 bits wide.
    constexpr int kClearCode = 4;
    constexpr int kEndCode = 5;
    constexpr int kCodeBits = 3;
    QList<QRgb> palette;
    QByteArray indices;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y) | 0xff000000u;
            if (!palette.contains(colour)) {
                palette.append(colour);
            }
            indices.append(static_cast<char>(palette.indexOf(colour)));
        }
    }
    Q_ASSERT(palette.size() <= 4);
    // The header below declares four entries, so a smaller palette is padded with black.
    palette.resize(4, qRgb(0, 0, 0));

    QByteArray codes;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    // Packs codes from the lowest bit up. Codes 4, 1, 2 make 4 + 8 + 128 = 140: one byte goes out
    // and one bit stays for the next.
    const auto emitCode = [&](int code) {
        bitBuffer |= static_cast<quint32>(code) << bitCount;
        bitCount += kCodeBits;
        while (bitCount >= 8) {
            codes.append(static_cast<char>(bitBuffer & 0xff));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) {
            emitCode(kClearCode);
        }
        emitCode(indices[i]);
    }
    emitCode(kEndCode);
    // The last codes may fill only part of a byte; its upper bits stay zero.
    if (bitCount > 0) {
        codes.append(static_cast<char>(bitBuffer & 0xff));
    }

    const auto le16 = [](QByteArray &out, int value) {
        out.append(static_cast<char>(value & 0xff));
        out.append(static_cast<char>((value >> 8) & 0xff));
    };
    QByteArray gif("GIF89a");
    le16(gif, image.width());
    le16(gif, image.height());
    gif.append(static_cast<char>(0x91)); // global colour table of 4 entries
    gif.append('\0');
    gif.append('\0');
    for (const QRgb colour : palette) {
        gif.append(static_cast<char>(qRed(colour)));
        gif.append(static_cast<char>(qGreen(colour)));
        gif.append(static_cast<char>(qBlue(colour)));
    }
    gif.append(',');
    le16(gif, 0);
    le16(gif, 0);
    le16(gif, image.width());
    le16(gif, image.height());
    gif.append('\0');
    gif.append(static_cast<char>(2)); // minimum code size
    // Each block carries its length in one byte, so 600 bytes go out as 255, 255 and 90. The zero
    // length after the loop ends the image data.
    for (qsizetype offset = 0; offset < codes.size(); offset += 255) {
        const QByteArray block = codes.mid(offset, 255);
        gif.append(static_cast<char>(block.size()));
        gif.append(block);
    }
    gif.append('\0');
    gif.append(';');
    return gif;
}

bool writeImage(const QImage &image, const QString &path)
{
    QImageWriter writer(path);
    return writer.write(image);
}

} // namespace AssetsTestImages
