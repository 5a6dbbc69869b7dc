/*
 * Checks how SpriteFrameMapping finds the sprite sheet row for a frame name or for a pet state. A
 * name is matched by its prefix, and if no prefix fits, the row of the fallback state is used. The
 * last test joins this with SpriteAnimator, so that the names it produces and the prefixes known
 * here cannot drift apart.
 */
#include "core/SpriteFrameMapping.h"

#include "core/SpriteAnimator.h"

#include <gtest/gtest.h>

namespace {

// In the rows with a known prefix the fallback belongs to another row, so a missed prefix cannot
// pass by accident.
struct NameCase
{
    const char16_t *name;
    PetState fallback;
    int row;
};

} // namespace

// The match is exact, includes the dash and trims nothing: "Idle-0", "idle" and " idle-0" all go
// to the fallback. "run-3" matches neither run direction, so it takes row 6 from waving.
TEST(SpriteFrameMapping, RowOfFrameNameByPrefixThenFallbackState)
{
    const NameCase cases[] = {
        {u"idle-4", PetState::sleeping, 0},
        {u"run-right-7", PetState::idle, 1},
        {u"run-left-0", PetState::idle, 2},
        {u"petting-1", PetState::idle, 3},
        {u"wake-1", PetState::idle, 4},
        {u"jump-3", PetState::idle, 4},
        {u"failed-6", PetState::idle, 5},
        {u"reminder-0", PetState::idle, 6},
        {u"wave-0", PetState::idle, 6},
        {u"waiting-5", PetState::idle, 6},
        {u"running-3", PetState::idle, 7},
        {u"sleep-1", PetState::idle, 8},
        {u"review-5", PetState::idle, 8},
        // "running-" must not be taken for "run-..." and the other way round.
        {u"run-3", PetState::waving, 6},
        {u"Idle-0", PetState::sleeping, 8},
        {u"IDLE-0", PetState::petting, 3},
        {u"idle", PetState::sleeping, 8},
        {u"", PetState::automaticRunningLeft, 2},
        {u"tail-sway-1", PetState::failed, 5},
        {u" idle-0", PetState::running, 7},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(SpriteFrameMapping::row(QStringView(c.name), c.fallback), c.row);
    }
}

TEST(SpriteFrameMapping, RowOfEveryState)
{
    // Several states share a row, such as waking and jumping in row 4.
    const std::pair<PetState, int> cases[] = {
        {PetState::idle, 0},
        {PetState::blink, 0},
        {PetState::automaticBlink, 0},
        {PetState::dragRunningRight, 1},
        {PetState::automaticRunningRight, 1},
        {PetState::dragRunningLeft, 2},
        {PetState::automaticRunningLeft, 2},
        {PetState::petting, 3},
        {PetState::waking, 4},
        {PetState::jumping, 4},
        {PetState::failed, 5},
        {PetState::reminding, 6},
        {PetState::waving, 6},
        {PetState::waiting, 6},
        {PetState::running, 7},
        {PetState::sleeping, 8},
        {PetState::reviewing, 8},
    };
    // Stops when a state was added to kAllPetStates but not to this table.
    ASSERT_EQ(std::size(cases), kAllPetStates.size());
    for (const auto &[state, row] : cases) {
        SCOPED_TRACE(static_cast<int>(state));
        EXPECT_EQ(SpriteFrameMapping::row(state), row);
    }
}

// In normal mode every animator frame sits in its state's own row, so the fallback never decides.
TEST(SpriteFrameMapping, AnimatorFramesLandInTheirStatesRow)
{
    const SpriteAnimator animator;
    for (const PetState state : kAllPetStates) {
        // Steps of 0.125 s are half the shortest frame, and 3 s covers the longest normal cycle,
        // idle with 6 * 0.5 s, so no frame is skipped.
        for (double t = 0.0; t < 3.0; t += 0.125) {
            const QString name = animator.frame(state, t, false);
            SCOPED_TRACE(name.toStdString());
            // A fallback that differs from the state's row shows any name the prefixes miss.
            const PetState otherFallback = SpriteFrameMapping::row(state) == 0 ? PetState::sleeping : PetState::idle;
            EXPECT_EQ(SpriteFrameMapping::row(name, otherFallback), SpriteFrameMapping::row(state));
        }
    }
}
