#pragma once

#include <functional>

// A clock the test moves by hand; `callback()` is what the clocked classes take.
class FakeClock
{
public:
    explicit FakeClock(double startSeconds = 1'000'000.0)
        : m_now(startSeconds)
    { }

    [[nodiscard]] double now() const { return m_now; }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }

    [[nodiscard]] std::function<double()> callback() const
    {
        return [this] { return m_now; };
    }

private:
    double m_now;
};
