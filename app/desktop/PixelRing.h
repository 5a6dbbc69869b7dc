#pragma once

#include <QImage>

// Gives every clear pixel beside a drawn one (four-neighbour, as pixel art is outlined) the
// colour, `thicknessPixels` times over: a ring that closes around every drawn part. The art
// generator rings the tray icon files with it too, so they and the fallback paw agree.
void ringDrawnPixels(QImage &image, QRgb colour, int thicknessPixels);
