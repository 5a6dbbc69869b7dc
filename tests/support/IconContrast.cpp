/*
 * Measures contrast with the WCAG luminance formula and uses it to find where an icon disappears
 * into a panel. Colours are compared as they look once laid over the panel. blendedPixels() floods
 * inward from the border through pixels below the minimum ratio and reports the drawn ones it
 * reached, while standingOut() counts the drawn pixels that meet the ratio, wherever they lie.
 */
#include "tests/support/IconContrast.h"

#include <algorithm>

#include <cmath>
#include <vector>

namespace {

constexpr int kHalfOpaque = 128;

double channelLuminance(int channel)
{
    // Undoes the sRGB curve, whose dark end is a straight line: channel 10 (0.039) is divided,
    // channel 11 (0.043) takes the power.
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour)
{
    return 0.2126 * channelLuminance(qRed(colour)) + 0.7152 * channelLuminance(qGreen(colour))
        + 0.0722 * channelLuminance(qBlue(colour));
}

} // namespace

double IconContrast::ratio(QRgb first, QRgb second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter. Adding 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QRgb IconContrast::over(QRgb pixel, QRgb panel)
{
    const int alpha = qAlpha(pixel);
    // Adding 127 rounds to the nearest value: 101 at alpha 128 over 0 is 50.7 and becomes 51, not
    // 50.
    const auto mix = [alpha](int top, int bottom) { return (top * alpha + bottom * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(pixel), qRed(panel)), mix(qGreen(pixel), qGreen(panel)), mix(qBlue(pixel), qBlue(panel)));
}

QList<QPoint> IconContrast::blendedPixels(const QImage &icon, QRgb panel, QRgb edge)
{
    const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const auto standsOut = [&](int x, int y) { return ratio(over(image.pixel(x, y), panel), panel) >= kMinimumRatio; };
    std::vector<bool> reached(std::size_t(width) * std::size_t(height), false);
    std::vector<QPoint> pending;
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        const std::size_t index = std::size_t(y) * std::size_t(width) + std::size_t(x);
        // A pixel that stands out is a wall, neither marked nor queued. The others are marked as
        // they are queued, so each enters `pending` at most once and the flood ends.
        if (reached[index] || standsOut(x, y)) {
            return;
        }
        reached[index] = true;
        pending.emplace_back(x, y);
    };
    for (int x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
    while (!pending.empty()) {
        const QPoint point = pending.back();
        pending.pop_back();
        // Only side neighbours are tried, so a contour whose pixels touch just at their corners
        // still holds the flood back.
        visit(point.x() - 1, point.y());
        visit(point.x() + 1, point.y());
        visit(point.x(), point.y() - 1);
        visit(point.x(), point.y() + 1);
    }
    QList<QPoint> blended;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Alpha is left out of the colour comparison, so a partly clear pixel of the edge
            // colour still counts as edge.
            const bool drawn = qAlpha(pixel) >= kHalfOpaque && (pixel | 0xff000000) != (edge | 0xff000000);
            if (drawn && reached[std::size_t(y) * std::size_t(width) + std::size_t(x)]) {
                blended.append({x, y});
            }
        }
    }
    return blended;
}

int IconContrast::standingOut(const QImage &icon, QRgb panel)
{
    const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) >= kHalfOpaque && ratio(over(pixel, panel), panel) >= kMinimumRatio) {
                ++count;
            }
        }
    }
    return count;
}
