#include "app/petview/PetAnimationTimeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Shorter waits are kept precise: a quarter-second frame drifting by a twentieth would show.
constexpr double kCoarseTimerThresholdMilliseconds = 1000.0;

} // namespace

PetAnimationTimeline::PetAnimationTimeline(
    PetState state, bool lowerDistractionMode, ClockCallback clock, TimerTiming timing, QObject *parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : monotonicClock())
    , m_timing(std::move(timing))
    , m_state(state)
    , m_lowerDistractionMode(lowerDistractionMode)
    , m_animationStartedAt(m_clock())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { evaluate(m_armedElapsed); });
    m_frameName = frameAt(elapsedNow());
}

ClockCallback PetAnimationTimeline::monotonicClock()
{
    return [] {
        const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double>(sinceStart).count();
    };
}

std::optional<double> PetAnimationTimeline::nextFrameChangeAt() const
{
    if (!m_timer.isActive() || !m_armedElapsed.has_value()) {
        return std::nullopt;
    }
    return m_animationStartedAt + *m_armedElapsed;
}

void PetAnimationTimeline::setState(PetState state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    m_animationStartedAt = m_clock();
    m_reachedElapsed = 0.0;
    evaluate();
}

void PetAnimationTimeline::setLowerDistractionMode(bool enabled)
{
    if (enabled == m_lowerDistractionMode) {
        return;
    }
    m_lowerDistractionMode = enabled;
    evaluate();
}

void PetAnimationTimeline::setActive(bool active)
{
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (m_active) {
        evaluate();
    } else {
        m_timer.stop();
        m_armedElapsed.reset();
    }
}

QString PetAnimationTimeline::frameAt(double elapsed) const
{
    return m_animator.frame(m_state, elapsed, m_lowerDistractionMode);
}

double PetAnimationTimeline::elapsedNow() const
{
    return m_clock() - m_animationStartedAt;
}

void PetAnimationTimeline::evaluate(std::optional<double> reachedElapsed)
{
    if (reachedElapsed.has_value()) {
        // The timer fired for this moment; the clock read may fall a hair short of it.
        m_reachedElapsed = std::max(m_reachedElapsed, *reachedElapsed);
    }
    const QString name = frameAt(currentElapsed());
    const bool changed = name != m_frameName;
    m_frameName = name;
    if (changed) {
        emit frameNameChanged();
    }
    // Armed after observers ran, from the time as it is then: they may have changed the state.
    arm();
}

double PetAnimationTimeline::currentElapsed() const
{
    return std::max(elapsedNow(), m_reachedElapsed);
}

void PetAnimationTimeline::arm()
{
    m_timer.stop();
    m_armedElapsed.reset();
    const double elapsed = currentElapsed();
    if (!m_active || !std::isfinite(elapsed)) {
        return;
    }
    // Grid points are exact multiples of the interval, so the animator sees exact frame
    // boundaries and the first differing point is the moment the frame changes.
    const double firstIndex = std::floor(elapsed / kSamplingIntervalSeconds);
    const int probeCount = static_cast<int>(kLongestWatchedFrameSeconds / kSamplingIntervalSeconds);
    std::optional<double> changeAt;
    for (int step = 1; step <= probeCount; ++step) {
        const double candidate = (firstIndex + step) * kSamplingIntervalSeconds;
        if (frameAt(candidate) != m_frameName) {
            changeAt = candidate;
            break;
        }
    }
    if (!changeAt.has_value()) {
        return;
    }
    const double delaySeconds = std::max(0.0, *changeAt - elapsedNow());
    std::chrono::nanoseconds delay(static_cast<std::chrono::nanoseconds::rep>(std::llround(delaySeconds * 1.0e9)));
    if (m_timing) {
        delay = m_timing(delay);
    }
    const double milliseconds
        = std::ceil(static_cast<double>(std::max<std::chrono::nanoseconds::rep>(delay.count(), 0)) / 1.0e6);
    m_armedElapsed = changeAt;
    // Long waits may end a little early so the system can batch wake-ups; the frame is then
    // shown as of the armed moment, which never steps back.
    m_timer.setTimerType(milliseconds >= kCoarseTimerThresholdMilliseconds ? Qt::CoarseTimer : Qt::PreciseTimer);
    m_timer.start(static_cast<int>(std::min<double>(milliseconds, std::numeric_limits<int>::max())));
}
