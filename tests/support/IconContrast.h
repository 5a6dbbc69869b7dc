#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRgb>

// How a small picture, a tray icon say, reads on a plain panel colour. A drawn pixel stands out
// when its colour, laid over the panel, has at least the 3:1 contrast that non-text marks need.
// A readable icon has a contour that stands out all round: walking in from the picture's border
// over clear pixels and pixels that do not stand out never reaches the drawing itself, only the
// light or dark edge drawn around it to keep it apart from the panel.
class IconContrast
{
public:
    static constexpr double kMinimumRatio = 3.0;

    // The contrast ratio of two opaque colours, from 1 (the same) to 21 (black and white).
    [[nodiscard]] static double ratio(QRgb first, QRgb second);
    // The pixel laid over the panel colour.
    [[nodiscard]] static QRgb over(QRgb pixel, QRgb panel);
    // The drawn pixels (at least half opaque) that melt into the panel: reached from the border
    // without crossing a pixel that stands out. Pixels of `edge` colour do not count.
    [[nodiscard]] static QList<QPoint> blendedPixels(const QImage &icon, QRgb panel, QRgb edge);
    // How many drawn pixels stand out on the panel.
    [[nodiscard]] static int standingOut(const QImage &icon, QRgb panel);
};
