#pragma once

#include <optional>

// What the desktop can tell of the user at the desk: how long since their last input, whether
// the session is locked, whether the system is about to sleep, whether a fullscreen window is
// active. Any answer may be absent when the desktop cannot tell. Nothing here waits: the idle
// time is asked for in one cycle and read in a later one, the rest is kept up to date from the
// desktop's signals.
class ActivitySource
{
public:
    virtual ~ActivitySource() = default;

    // Starts one reading of the idle time; a reading still under way is not asked again.
    virtual void requestIdleTime() = 0;
    // The seconds since the last input of the reading that came since the last call; once only.
    [[nodiscard]] virtual std::optional<double> takeIdleSeconds() = 0;
    // False once the source found that it cannot tell the idle time (no service, no extension).
    [[nodiscard]] virtual bool canTellIdleTime() const = 0;

    [[nodiscard]] virtual std::optional<bool> isLocked() const = 0;
    // Between the system's word that it is going to sleep and its word that it woke.
    [[nodiscard]] virtual bool isPreparingForSleep() const = 0;

    // Whether the window with the keyboard focus fills its screen. Asked only while a rest
    // reminder is due, so a source may answer it with a round trip.
    [[nodiscard]] virtual std::optional<bool> isActiveWindowFullscreen() = 0;

protected:
    ActivitySource() = default;
    ActivitySource(const ActivitySource &) = default;
    ActivitySource &operator=(const ActivitySource &) = default;
};
