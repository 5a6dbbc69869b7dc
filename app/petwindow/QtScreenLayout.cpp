#include "app/petwindow/QtScreenLayout.h"

#include "app/petwindow/PetWindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>

ScreenLayoutSnapshot QtScreenLayout::snapshot() const
{
    const DesktopCoordinates desktop = coordinates();
    const QScreen *primary = QGuiApplication::primaryScreen();
    ScreenLayoutSnapshot layout;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen == primary) {
            layout.mainScreenIndex = layout.screens.size();
        }
        layout.screens.append(
            {desktop.toDesktop(QRectF(screen->geometry())), desktop.toDesktop(QRectF(screen->availableGeometry()))});
    }
    return layout;
}

DesktopCoordinates QtScreenLayout::coordinates() const
{
    // Without any screen the fallback visible frame stands in for the primary screen, so frames
    // computed from it land at the same place in both coordinate systems.
    const QScreen *primary = QGuiApplication::primaryScreen();
    return DesktopCoordinates(
        primary != nullptr ? QRectF(primary->geometry()) : PetWindowGeometry::kFallbackVisibleFrame);
}
