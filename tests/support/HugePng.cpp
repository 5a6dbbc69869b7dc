/*
 * Builds a PNG in memory: the signature, then header, data and end chunks, each framed with its
 * length and checksum. The size asked for changes only numbers in the header, so the result stays
 * small whatever it announces.
 */
#include "tests/support/HugePng.h"

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, which
            // mixes in the polynomial without a branch.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (const int shift : {24, 16, 8, 0}) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

void appendChunk(QByteArray &png, const QByteArray &typeAndData)
{
    // The length leaves out the four type letters, though the checksum covers them: the 17 bytes
    // of IHDR announce 13.
    appendBigEndian(png, quint32(typeAndData.size() - 4));
    png.append(typeAndData);
    appendBigEndian(png, crc32(typeAndData));
}

} // namespace

QByteArray hugePng(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header("IHDR");
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // 8 bits a channel, RGBA, standard compression, filter and no interlacing.
    header.append(static_cast<char>(8));
    header.append(static_cast<char>(6));
    header.append(QByteArray(3, '\0'));
    appendChunk(png, header);
    appendChunk(png, QByteArrayLiteral("IDAT") + QByteArray(64, '\x11'));
    appendChunk(png, QByteArrayLiteral("IEND"));
    return png;
}
