/*
 * Picks a frame name by turning elapsed time into a whole frame number and wrapping that into the
 * sequence of the state. The sequence and the time per frame come from two separate lookups over
 * the same state and mode, so a new state has to be considered in both. No position is kept
 * between calls: the tables are read-only, and equal arguments give equal names.
 */
#include "core/SpriteAnimator.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kNormalFrameSeconds = 0.25;
// Six idle frames at this pace make a loop of 3 seconds.
constexpr double kIdleFrameSeconds = 0.5;
constexpr double kSleepFrameSeconds = 1.0;
// The calm loop has six entries and lasts 9 seconds: 6 on idle-0, then 1.5 each on idle-4 and
// idle-5.
constexpr double kLowerDistractionFrameSeconds = 1.5;

// Numbers start at 0, so "wake-" with a count of 2 gives wake-0 and wake-1. The count must not be
// negative, since the cast would turn it into a huge reservation.
std::vector<QString> numberedFrames(QStringView prefix, int count)
{
    std::vector<QString> names;
    names.reserve(static_cast<size_t>(count));
    for (int column = 0; column < count; ++column) {
        names.push_back(prefix.toString() + QString::number(column));
    }
    return names;
}

// Built once on first use, so a call only copies a shared string and never allocates.
struct FrameTables
{
    std::vector<QString> idle = numberedFrames(u"idle-", 6);
    // A blink borrows the last two idle frames, so it has no "blink-" names of its own.
    std::vector<QString> blink = {QStringLiteral("idle-4"), QStringLiteral("idle-5")};
    std::vector<QString> sleeping = numberedFrames(u"sleep-", 2);
    std::vector<QString> waking = numberedFrames(u"wake-", 2);
    std::vector<QString> petting = numberedFrames(u"petting-", 2);
    std::vector<QString> reminding = numberedFrames(u"reminder-", 2);
    std::vector<QString> waving = numberedFrames(u"wave-", 2);
    std::vector<QString> reviewing = numberedFrames(u"review-", 6);
    std::vector<QString> jumping = numberedFrames(u"jump-", 5);
    std::vector<QString> failed = numberedFrames(u"failed-", 8);
    std::vector<QString> waiting = numberedFrames(u"waiting-", 6);
    std::vector<QString> running = numberedFrames(u"running-", 6);
    std::vector<QString> runLeft = numberedFrames(u"run-left-", 8);
    std::vector<QString> runRight = numberedFrames(u"run-right-", 8);
    // Mostly still, with a blink at the end of each slow cycle.
    std::vector<QString> lowerDistractionBlinkLoop = {QStringLiteral("idle-0"), QStringLiteral("idle-0"),
        QStringLiteral("idle-0"), QStringLiteral("idle-0"), QStringLiteral("idle-4"), QStringLiteral("idle-5")};
};

// The instance lives until the program ends, which keeps the spans handed out by frames() valid.
// The language runs its initialisation once, even when threads race for the first call.
const FrameTables &tables()
{
    static const FrameTables instance;
    return instance;
}

bool isBlink(PetState state)
{
    return state == PetState::blink || state == PetState::automaticBlink;
}

} // namespace

QString SpriteAnimator::frame(PetState state, double elapsedSeconds, bool lowerDistractionMode) const
{
    const std::span<const QString> sequence = frames(state, lowerDistractionMode);
    const double secondsPerFrame = duration(state, lowerDistractionMode);
    // The comparison is also false for not-a-number, which therefore becomes 0 just as a negative
    // time does.
    const double elapsed = elapsedSeconds > 0.0 ? elapsedSeconds : 0.0;
    // For running, 1.9 s at 0.25 s a frame is 7.6, cut to 7; 7 modulo 6 frames is 1, so running-1
    // is drawn.
    const double frameNumber = std::trunc(elapsed / secondsPerFrame);
    // An infinite time, or a division that overflows, ends here. fmod of infinity is not a number,
    // and converting that to an index would be undefined.
    if (!std::isfinite(frameNumber)) {
        return sequence.front();
    }
    // fmod is exact for whole numbers, so frame numbers beyond any integer type still loop.
    const auto index = static_cast<size_t>(std::fmod(frameNumber, static_cast<double>(sequence.size())));
    return sequence[index];
}

std::span<const QString> SpriteAnimator::frames(PetState state, bool lowerDistractionMode)
{
    const FrameTables &t = tables();
    // The mode outranks the state: even reminding or jumping shows the calm loop, and only the
    // blinks keep their own frames.
    if (lowerDistractionMode) {
        return isBlink(state) ? t.blink : t.lowerDistractionBlinkLoop;
    }
    switch (state) {
    case PetState::idle:
        return t.idle;
    case PetState::blink:
    case PetState::automaticBlink:
        return t.blink;
    case PetState::sleeping:
        return t.sleeping;
    case PetState::waking:
        return t.waking;
    case PetState::petting:
        return t.petting;
    case PetState::reminding:
        return t.reminding;
    case PetState::waving:
        return t.waving;
    case PetState::reviewing:
        return t.reviewing;
    case PetState::jumping:
        return t.jumping;
    case PetState::failed:
        return t.failed;
    case PetState::waiting:
        return t.waiting;
    case PetState::running:
        return t.running;
    case PetState::dragRunningLeft:
    case PetState::automaticRunningLeft:
        return t.runLeft;
    case PetState::dragRunningRight:
    case PetState::automaticRunningRight:
        return t.runRight;
    }
    // Reached only by a value outside the cases above. With no default label, compiler switch
    // warnings can point out a new state that lacks a case.
    return t.idle;
}

double SpriteAnimator::duration(PetState state, bool lowerDistractionMode)
{
    // Tested before the mode, so the two-frame blink takes half a second in either mode.
    if (isBlink(state)) {
        return kNormalFrameSeconds;
    }
    if (lowerDistractionMode) {
        return kLowerDistractionFrameSeconds;
    }
    switch (state) {
    case PetState::idle:
        return kIdleFrameSeconds;
    case PetState::sleeping:
        return kSleepFrameSeconds;
    default:
        return kNormalFrameSeconds;
    }
}
