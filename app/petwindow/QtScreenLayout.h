#pragma once

#include "app/petwindow/ScreenLayout.h"

// The screens Qt knows (QGuiApplication::screens()), with their available geometry as the
// visible frame and the primary screen as the main screen.
class QtScreenLayout final : public ScreenLayout
{
public:
    [[nodiscard]] ScreenLayoutSnapshot snapshot() const override;
    [[nodiscard]] DesktopCoordinates coordinates() const override;
};
