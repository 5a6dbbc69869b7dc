#pragma once

#include "core/ClockCallback.h"
#include "core/PetState.h"
#include "core/SpriteAnimator.h"
#include "platform/MainThreadTask.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// The frame the pet shows, over time. Instead of re-evaluating at a fixed rate it works out
// from the animator when the drawn frame will next change and arms one single-shot timer for
// that moment, so a pet whose picture stays the same causes no wake-ups at all.
class PetAnimationTimeline : public QObject
{
    Q_OBJECT

public:
    // Frame changes are looked for on this grid, counted from the start of the animation: the
    // timeline never shows frames shorter than this.
    static constexpr double kSamplingIntervalSeconds = 0.25;
    // A frame that stays for longer than this is treated as still; the timer is not armed.
    static constexpr double kLongestWatchedFrameSeconds = 60.0;

    // Maps the wait until the next frame to the real one; tests move a fake clock instead.
    using TimerTiming = MainThreadTask::SleepTiming;

    PetAnimationTimeline(PetState state, bool lowerDistractionMode, ClockCallback clock, TimerTiming timing = {},
        QObject *parent = nullptr);

    // Seconds from a fixed point that only moves forward; immune to changes of the wall clock.
    [[nodiscard]] static ClockCallback monotonicClock();

    [[nodiscard]] const QString &frameName() const { return m_frameName; }
    [[nodiscard]] PetState state() const { return m_state; }
    [[nodiscard]] bool lowerDistractionMode() const { return m_lowerDistractionMode; }
    [[nodiscard]] double animationStartedAt() const { return m_animationStartedAt; }

    // The clock time for which the timer is armed; absent while the frame is still or the
    // timeline is paused.
    [[nodiscard]] std::optional<double> nextFrameChangeAt() const;

    // A different state starts its frame sequence from the first frame; the same state again
    // changes nothing.
    void setState(PetState state);
    void setLowerDistractionMode(bool enabled);

    // A timeline starts paused, since nothing needs to wake up before its frames are on screen;
    // resuming brings the frame up to date.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }

signals:
    // The drawn frame changed; nothing is emitted while the frame stays the same.
    void frameNameChanged();

private:
    void evaluate(std::optional<double> reachedElapsed = std::nullopt);
    void arm();
    [[nodiscard]] double currentElapsed() const;
    [[nodiscard]] QString frameAt(double elapsed) const;
    [[nodiscard]] double elapsedNow() const;

    SpriteAnimator m_animator;
    ClockCallback m_clock;
    TimerTiming m_timing;
    QTimer m_timer;
    PetState m_state;
    bool m_lowerDistractionMode;
    bool m_active = false;
    double m_animationStartedAt;
    // The timer's moment, as elapsed time; reached once it fires, so the frame never steps back.
    std::optional<double> m_armedElapsed;
    double m_reachedElapsed = 0.0;
    QString m_frameName;
};
