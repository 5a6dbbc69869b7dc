#pragma once

#include "core/ClockCallback.h"

// Tells how long the system slept between two looks. CLOCK_MONOTONIC stands still while the
// system is suspended and CLOCK_BOOTTIME does not, so their difference grows by exactly the
// time asleep, whatever the wall clock does meanwhile.
class SuspendDetector
{
public:
    struct Clocks
    {
        ClockCallback monotonic;
        ClockCallback boottime;
    };
    [[nodiscard]] static Clocks systemClocks();

    // Gaps shorter than this are the time between reading the two clocks, not sleep.
    static constexpr double kShortestSuspendSeconds = 1.0;

    explicit SuspendDetector(Clocks clocks = systemClocks());

    // Seconds asleep since the previous call (or construction); 0 when the system stayed awake.
    [[nodiscard]] double takeSuspendedSeconds();

private:
    [[nodiscard]] double gap() const;

    Clocks m_clocks;
    double m_lastGap;
};
