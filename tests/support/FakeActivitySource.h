#pragma once

#include "app/desktop/ActivitySource.h"

#include <functional>
#include <optional>

// An activity source the test drives. Its idle time is the time since the last input() on the
// test's clock; like the desktop's services it answers a request by the next take, not at once.
class FakeActivitySource : public ActivitySource
{
public:
    // What the test keeps hold of once the source belongs to the code under test.
    struct State
    {
        std::function<double()> clock;
        std::optional<double> lastInputAt;
        bool canTellIdleTime = true;
        std::optional<bool> locked;
        bool preparingForSleep = false;
        std::optional<bool> activeWindowFullscreen;
        int idleRequests = 0;
        int fullscreenQuestions = 0;
        bool requestPending = false;

        void input() { lastInputAt = clock(); }
    };

    explicit FakeActivitySource(State &state);

    void requestIdleTime() override;
    [[nodiscard]] std::optional<double> takeIdleSeconds() override;
    [[nodiscard]] bool canTellIdleTime() const override { return m_state.canTellIdleTime; }
    [[nodiscard]] std::optional<bool> isLocked() const override { return m_state.locked; }
    [[nodiscard]] bool isPreparingForSleep() const override { return m_state.preparingForSleep; }
    [[nodiscard]] std::optional<bool> isActiveWindowFullscreen() override;

private:
    State &m_state;
};
