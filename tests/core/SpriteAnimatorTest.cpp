/*
 * Checks which frame name SpriteAnimator returns for a pet state, an elapsed time in seconds and
 * the lower distraction flag. The animator is used as a const object without any start or tick
 * call, so the time passed in alone picks the frame. One test probes exact boundaries and odd
 * times, one walks whole cycles, and one uses times beyond integer range. With the flag set, every
 * state except the two blinks plays one slow idle loop.
 */
#include "core/SpriteAnimator.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One probe at a single point in time. The expected name is a literal, so it does not depend on
// how sequences are built.
struct FrameCase
{
    PetState state;
    double elapsed;
    bool lowerDistraction;
    const char *expected;
};

// Builds prefix0 up to prefix(count - 1): "wake-" with 2 gives wake-0 and wake-1.
QStringList numbered(const QString &prefix, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << prefix + QString::number(i);
    }
    return names;
}

// A complete cycle: its length in seconds is the number of frames times secondsPerFrame, and a
// frame shown longer than the others is repeated in the list.
struct SequenceCase
{
    PetState state;
    bool lowerDistraction;
    QStringList frames;
    double secondsPerFrame;
};

} // namespace

// The index is the elapsed time divided by the frame time, rounded down and wrapped at the
// sequence length. Jumping at 1.3 s is 1.3 / 0.25 = 5.2, so index 5, which wraps to 0 with five
// frames. A frame begins exactly on its boundary: idle at 0.49 is still idle-0, at 0.5 it is
// idle-1. Negative times, NaN and minus infinity give the first frame of the sequence, which for a
// blink is idle-4.
TEST(SpriteAnimator, FrameAtBoundaryTimes)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const FrameCase cases[] = {
        {PetState::idle, 0.0, false, "idle-0"},
        {PetState::idle, 0.49, false, "idle-0"},
        {PetState::idle, 0.5, false, "idle-1"},
        {PetState::idle, 2.9, false, "idle-5"},
        {PetState::idle, 3.0, false, "idle-0"},
        {PetState::sleeping, 0.99, false, "sleep-0"},
        {PetState::sleeping, 1.0, false, "sleep-1"},
        {PetState::sleeping, 2.0, false, "sleep-0"},
        {PetState::waving, 0.25, false, "wave-1"},
        {PetState::reminding, 0.25, false, "reminder-1"},
        {PetState::reminding, 0.5, false, "reminder-0"},
        {PetState::jumping, 1.0, false, "jump-4"},
        {PetState::jumping, 1.3, false, "jump-0"},
        {PetState::failed, 1.75, false, "failed-7"},
        {PetState::failed, 2.0, false, "failed-0"},
        {PetState::dragRunningLeft, 0.74, false, "run-left-2"},
        {PetState::automaticRunningLeft, 0.74, false, "run-left-2"},
        {PetState::dragRunningRight, 1.99, false, "run-right-7"},
        {PetState::automaticRunningRight, 1.99, false, "run-right-7"},
        {PetState::blink, 0.25, false, "idle-5"},
        {PetState::automaticBlink, 0.25, false, "idle-5"},
        {PetState::blink, 0.5, false, "idle-4"},
        {PetState::idle, 5.9, true, "idle-0"},
        {PetState::idle, 6.0, true, "idle-4"},
        {PetState::idle, 7.5, true, "idle-5"},
        {PetState::idle, 9.0, true, "idle-0"},
        {PetState::reminding, 7.6, true, "idle-5"},
        {PetState::automaticRunningLeft, 6.0, true, "idle-4"},
        {PetState::automaticBlink, 0.25, true, "idle-5"},
        {PetState::blink, 0.5, true, "idle-4"},
        {PetState::failed, -3.0, false, "failed-0"},
        {PetState::sleeping, -3.0, true, "idle-0"},
        {PetState::automaticBlink, -3.0, true, "idle-4"},
        {PetState::waking, nan, false, "wake-0"},
        {PetState::jumping, -std::numeric_limits<double>::infinity(), false, "jump-0"},
    };
    const SpriteAnimator animator;
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << " t " << c.elapsed << " lower "
                                        << c.lowerDistraction);
        EXPECT_EQ(animator.frame(c.state, c.elapsed, c.lowerDistraction), QString::fromLatin1(c.expected));
    }
}

// Walks every state's whole cycle in both modes, one probe in the middle of each frame, then
// checks that the next cycle starts over.
TEST(SpriteAnimator, EveryStateLoopsThroughItsSequence)
{
    // Six entries of 1.5 s make a 9 s cycle: idle-0 holds for the first 6 s, then idle-4 and
    // idle-5 follow. This is why reminding at 7.6 s with the flag set shows idle-5.
    const QStringList lowerLoop = {QStringLiteral("idle-0"), QStringLiteral("idle-0"), QStringLiteral("idle-0"),
        QStringLiteral("idle-0"), QStringLiteral("idle-4"), QStringLiteral("idle-5")};
    // Blinks borrow the last two idle frames and keep this sequence and its 0.25 s pace in both
    // modes.
    const QStringList blink = {QStringLiteral("idle-4"), QStringLiteral("idle-5")};
    std::vector<SequenceCase> cases = {
        {PetState::idle, false, numbered(QStringLiteral("idle-"), 6), 0.5},
        {PetState::blink, false, blink, 0.25},
        {PetState::automaticBlink, false, blink, 0.25},
        {PetState::sleeping, false, numbered(QStringLiteral("sleep-"), 2), 1.0},
        {PetState::waking, false, numbered(QStringLiteral("wake-"), 2), 0.25},
        {PetState::petting, false, numbered(QStringLiteral("petting-"), 2), 0.25},
        {PetState::reminding, false, numbered(QStringLiteral("reminder-"), 2), 0.25},
        {PetState::waving, false, numbered(QStringLiteral("wave-"), 2), 0.25},
        {PetState::reviewing, false, numbered(QStringLiteral("review-"), 6), 0.25},
        {PetState::jumping, false, numbered(QStringLiteral("jump-"), 5), 0.25},
        {PetState::failed, false, numbered(QStringLiteral("failed-"), 8), 0.25},
        {PetState::waiting, false, numbered(QStringLiteral("waiting-"), 6), 0.25},
        {PetState::running, false, numbered(QStringLiteral("running-"), 6), 0.25},
        {PetState::dragRunningLeft, false, numbered(QStringLiteral("run-left-"), 8), 0.25},
        {PetState::automaticRunningLeft, false, numbered(QStringLiteral("run-left-"), 8), 0.25},
        {PetState::dragRunningRight, false, numbered(QStringLiteral("run-right-"), 8), 0.25},
        {PetState::automaticRunningRight, false, numbered(QStringLiteral("run-right-"), 8), 0.25},
    };
    // The lower distraction cases come from kAllPetStates, so a new state is covered here at once,
    // while its normal sequence has to be added to the list by hand.
    for (const PetState state : kAllPetStates) {
        const bool isBlink = state == PetState::blink || state == PetState::automaticBlink;
        cases.push_back({state, true, isBlink ? blink : lowerLoop, isBlink ? 0.25 : 1.5});
    }

    const SpriteAnimator animator;
    for (const SequenceCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << " lower " << c.lowerDistraction);
        const qsizetype count = c.frames.size();
        for (qsizetype i = 0; i < count; ++i) {
            // For idle, index 2 is probed at 2.5 * 0.5 = 1.25 s. The middle of a frame keeps
            // rounding errors away from the boundaries.
            EXPECT_EQ(animator.frame(c.state, (static_cast<double>(i) + 0.5) * c.secondsPerFrame, c.lowerDistraction),
                c.frames[i]);
        }
        // The end of a cycle already belongs to the next one: idle has 6 * 0.5 = 3.0 s and must be
        // back at idle-0.
        EXPECT_EQ(
            animator.frame(c.state, static_cast<double>(count) * c.secondsPerFrame, c.lowerDistraction), c.frames[0]);
        // The step back of 0.01 s is far shorter than the shortest frame of 0.25 s, so it always
        // lands in the last frame, idle-5 at 2.99 s.
        EXPECT_EQ(animator.frame(c.state, static_cast<double>(count) * c.secondsPerFrame - 0.01, c.lowerDistraction),
            c.frames[count - 1]);
    }
}

// Converting such a quotient straight to an integer would be undefined behaviour, so wrapping has
// to work on the floating point value.
TEST(SpriteAnimator, HugeElapsedTimesStillGiveAFrameOfTheSequence)
{
    const SpriteAnimator animator;
    // 2^70 quarter seconds: far past any integer type, and a whole number of jump cycles plus 4 frames
    // (2^70 mod 5 = 4).
    EXPECT_EQ(animator.frame(PetState::jumping, std::ldexp(1.0, 70) * 0.25, false), QStringLiteral("jump-4"));
    // The largest double is an even whole number and the failed cycle lasts 8 * 0.25 = 2 s, so the
    // remainder is zero and the first frame is the exact answer.
    EXPECT_EQ(animator.frame(PetState::failed, std::numeric_limits<double>::max(), false), QStringLiteral("failed-0"));
    // Infinity has no remainder, so it falls back to the first frame like NaN does.
    EXPECT_EQ(animator.frame(PetState::idle, std::numeric_limits<double>::infinity(), true), QStringLiteral("idle-0"));
}
