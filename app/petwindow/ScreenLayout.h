#pragma once

#include "app/petwindow/DesktopCoordinates.h"
#include "app/petwindow/ScreenLayoutSnapshot.h"

// Where the screens are: the pet window asks each time it places itself, since screens come
// and go while the program runs.
class ScreenLayout
{
public:
    virtual ~ScreenLayout() = default;

    [[nodiscard]] virtual ScreenLayoutSnapshot snapshot() const = 0;
    // The conversion between the snapshot's coordinates and the windowing system's.
    [[nodiscard]] virtual DesktopCoordinates coordinates() const = 0;
};
