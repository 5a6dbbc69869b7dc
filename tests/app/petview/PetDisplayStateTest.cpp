/*
 * Checks that an optional scale override replaces the scale passed in, and that its signal fires
 * only when the stored value changes.
 */
#include "app/petview/PetDisplayState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(PetDisplayState, AnnouncesOnlyRealChangesOfTheOverride)
{
    PetDisplayState state;
    QSignalSpy changes(&state, &PetDisplayState::petScaleOverrideChanged);
    // One state runs through all steps and the counts add up: the second 2.5 stays at 1, clearing
    // raises 2 to 3, and clearing again adds nothing.
    const struct
    {
        std::optional<double> assigned;
        int expectedChanges;
    } steps[] = {{std::nullopt, 0}, {2.5, 1}, {2.5, 1}, {2.0, 2}, {std::nullopt, 3}, {std::nullopt, 3}, {0.0, 4}};
    for (const auto &step : steps) {
        state.setPetScaleOverride(step.assigned);
        EXPECT_EQ(state.petScaleOverride(), step.assigned);
        EXPECT_EQ(changes.count(), step.expectedChanges);
    }
}

TEST(PetDisplayState, EffectiveScaleIsTheOverrideWhenPresent)
{
    PetDisplayState state;
    EXPECT_EQ(state.effectivePetScale(1.25), 1.25);
    state.setPetScaleOverride(2.5);
    EXPECT_EQ(state.effectivePetScale(1.25), 2.5);
    // Zero is an override like any other; testing the value instead of its presence would fall
    // back to 1.25.
    state.setPetScaleOverride(0.0);
    EXPECT_EQ(state.effectivePetScale(1.25), 0.0);
}

} // namespace
