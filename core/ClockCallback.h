#pragma once

#include <QDateTime>

#include <functional>

// The current time in seconds; the state machine and schedulers take one so tests can move time.
using ClockCallback = std::function<double()>;

[[nodiscard]] inline ClockCallback wallClock()
{
    return [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
}
