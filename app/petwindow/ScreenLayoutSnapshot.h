#pragma once

#include <QList>
#include <QRectF>

#include <optional>

// The attached screens at one moment, in desktop coordinates: points, origin at the bottom-left
// of the primary screen, y growing upward.
struct ScreenLayoutSnapshot
{
    struct Screen
    {
        // The whole screen, and the part of it that windows may use (without panels and docks).
        QRectF frame;
        QRectF visibleFrame;

        bool operator==(const Screen &) const = default;
    };

    // In the system's order.
    QList<Screen> screens;
    // Index into `screens`; absent when the system names no main screen.
    std::optional<qsizetype> mainScreenIndex;

    [[nodiscard]] const Screen *mainScreen() const
    {
        if (!mainScreenIndex || *mainScreenIndex < 0 || *mainScreenIndex >= screens.size()) {
            return nullptr;
        }
        return &screens[*mainScreenIndex];
    }
};
