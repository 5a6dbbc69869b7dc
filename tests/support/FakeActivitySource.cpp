/*
 * Answers idle and fullscreen questions from a State the test owns and changes. A request only
 * marks itself pending; a later take turns it into the seconds since the last input.
 */
#include "tests/support/FakeActivitySource.h"

FakeActivitySource::FakeActivitySource(State &state)
    : m_state(state)
{ }

void FakeActivitySource::requestIdleTime()
{
    if (!m_state.canTellIdleTime || m_state.requestPending) {
        return;
    }
    ++m_state.idleRequests;
    m_state.requestPending = true;
}

std::optional<double> FakeActivitySource::takeIdleSeconds()
{
    // Without a recorded input the request stays pending, so a take after the first input() still
    // answers it.
    if (!m_state.requestPending || !m_state.canTellIdleTime || !m_state.lastInputAt) {
        return std::nullopt;
    }
    m_state.requestPending = false;
    return m_state.clock() - *m_state.lastInputAt;
}

std::optional<bool> FakeActivitySource::isActiveWindowFullscreen()
{
    ++m_state.fullscreenQuestions;
    return m_state.activeWindowFullscreen;
}
