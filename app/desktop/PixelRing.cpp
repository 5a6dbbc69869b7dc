/*
 * Outlines the drawn part of an image in place, growing the outline outward by one pixel a step.
 */
#include "app/desktop/PixelRing.h"

void ringDrawnPixels(QImage &image, QRgb colour, int thicknessPixels)
{
    for (int step = 0; step < thicknessPixels; ++step) {
        // Neighbours are tested on this copy; on the image itself, pixels coloured in this step
        // would spread along the row.
        const QImage before = image;
        const auto drawn
            = [&before](int x, int y) { return before.rect().contains(x, y) && qAlpha(before.pixel(x, y)) != 0; };
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!drawn(x, y) && (drawn(x - 1, y) || drawn(x + 1, y) || drawn(x, y - 1) || drawn(x, y + 1))) {
                    image.setPixel(x, y, colour);
                }
            }
        }
    }
}
