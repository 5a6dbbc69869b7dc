#pragma once

#include "app/petwindow/ScreenLayout.h"

#include <QCoreApplication>

// A laptop screen of 1440 x 900 whose visible frame loses 25 points at the top to a menu bar,
// for the controller's offscreen tests.
class LaptopScreenLayout final : public ScreenLayout
{
public:
    ScreenLayoutSnapshot snapshot() const override { return {{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}}, 0}; }
    DesktopCoordinates coordinates() const override { return DesktopCoordinates(QRectF(0, 0, 1440, 900)); }
};

// Runs the controller's queued hops (each may queue the next) to their end.
inline void drainTasks()
{
    for (int pass = 0; pass < 10; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}
