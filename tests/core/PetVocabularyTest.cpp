/*
 * Pins down the small value types that the pet logic shares: run direction modes, expressive
 * actions, states, automatic actions and events. The enum tests fix the size and order of the kAll
 * lists along with the conversions, so adding, removing or reordering a value means changing the
 * expected tables here too. The tests for actions and events pass a list of distinct values to
 * expectEqualOnlyToItself and then compare equal values that were built separately. No test
 * depends on another.
 */
#include "core/AutomaticPetAction.h"
#include "core/AutomaticRunDirectionMode.h"
#include "core/ExpressivePetAction.h"
#include "core/PetEvent.h"
#include "core/PetState.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace {

TEST(PetVocabulary, RunDirectionModeParsesOnlyItsExactStringForms)
{
    // Matching is exact in case, length and spacing: "Left", "random " and "rand" all give nullopt
    // instead of the nearest mode.
    const struct
    {
        const char *text;
        std::optional<AutomaticRunDirectionMode> expected;
    } cases[] = {
        {"left", AutomaticRunDirectionMode::left},
        {"right", AutomaticRunDirectionMode::right},
        {"random", AutomaticRunDirectionMode::random},
        {"Left", std::nullopt},
        {"RANDOM", std::nullopt},
        {"", std::nullopt},
        {"random ", std::nullopt},
        {" random", std::nullopt},
        {"rand", std::nullopt},
        {"up", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(automaticRunDirectionModeFrom(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(PetVocabulary, RunDirectionModesListInOrderAndRoundTripTheirStringForms)
{
    // An ASSERT, because the fixed indices below would read past the end of a shorter list.
    ASSERT_EQ(kAllAutomaticRunDirectionModes.size(), 3u);
    EXPECT_EQ(toString(kAllAutomaticRunDirectionModes[0]), QStringLiteral("left"));
    EXPECT_EQ(toString(kAllAutomaticRunDirectionModes[1]), QStringLiteral("right"));
    EXPECT_EQ(toString(kAllAutomaticRunDirectionModes[2]), QStringLiteral("random"));
    // The set counts distinct values, so a mode listed twice would leave its size below 3.
    QSet<AutomaticRunDirectionMode> modes;
    for (const AutomaticRunDirectionMode mode : kAllAutomaticRunDirectionModes) {
        EXPECT_EQ(automaticRunDirectionModeFrom(toString(mode)), mode);
        modes.insert(mode);
    }
    EXPECT_EQ(modes.size(), 3);
}

TEST(PetVocabulary, ExpressiveActionsListInOrderAndMapToTheirStates)
{
    const std::vector<std::pair<ExpressivePetAction, PetState>> expected = {
        {ExpressivePetAction::review, PetState::reviewing},
        {ExpressivePetAction::jump, PetState::jumping},
        {ExpressivePetAction::fail, PetState::failed},
        {ExpressivePetAction::wait, PetState::waiting},
        {ExpressivePetAction::run, PetState::running},
    };
    // The sizes must agree before the loop starts, since one counter indexes both lists.
    ASSERT_EQ(kAllExpressivePetActions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kAllExpressivePetActions[i], expected[i].first);
        EXPECT_EQ(petState(expected[i].first), expected[i].second);
    }
}

TEST(PetVocabulary, StatesFallIntoRestingWavingAndTransientGroups)
{
    ASSERT_EQ(kAllPetStates.size(), 17u);
    // The 3 resting and 13 transient states make 16 of the 17. The one left over belongs to
    // neither set, so the loop below expects both predicates to be false for it. A new state must
    // be added to the right set here, or be meant to stay outside both.
    const std::unordered_set<PetState> resting = {PetState::idle, PetState::sleeping, PetState::reminding};
    const std::unordered_set<PetState> transient = {PetState::blink, PetState::waking, PetState::petting,
        PetState::reviewing, PetState::jumping, PetState::failed, PetState::waiting, PetState::running,
        PetState::dragRunningLeft, PetState::dragRunningRight, PetState::automaticBlink, PetState::automaticRunningLeft,
        PetState::automaticRunningRight};
    const std::unordered_set<PetState> all(kAllPetStates.begin(), kAllPetStates.end());
    // A list of 17 entries that yields 17 distinct values holds no state twice.
    EXPECT_EQ(all.size(), 17u);
    EXPECT_EQ(kAllPetStates.front(), PetState::idle);
    EXPECT_EQ(kAllPetStates.back(), PetState::automaticRunningRight);
    for (const PetState state : kAllPetStates) {
        SCOPED_TRACE(static_cast<int>(state));
        EXPECT_EQ(isRestingState(state), resting.contains(state));
        EXPECT_EQ(isTransientState(state), transient.contains(state));
    }
}

// The values given are pairwise distinct: each must equal only itself.
template<typename T> void expectEqualOnlyToItself(const std::vector<T> &values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Runs over the full square instead of half of it, so each pair is compared in both orders
        // and each value with itself. Five values give 25 comparisons, of which the 5 with i == j
        // must be equal.
        for (std::size_t j = 0; j < values.size(); ++j) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            EXPECT_EQ(values[i] == values[j], i == j);
        }
    }
}

TEST(PetVocabulary, AutomaticActionsAreEqualOnlyInCaseAndPayload)
{
    // The list holds the same case with different payloads, such as running left and right, as
    // well as different cases, so equality that looked at only one of the two would fail here.
    expectEqualOnlyToItself<AutomaticPetAction>({
        AutomaticPetAction::running(PetMovementDirection::left),
        AutomaticPetAction::running(PetMovementDirection::right),
        AutomaticPetAction::expressive(ExpressivePetAction::jump),
        AutomaticPetAction::expressive(ExpressivePetAction::run),
        AutomaticPetAction::blink(),
    });
    // The helper compares an element only with itself, the very same object. Two values built
    // separately show that equality comes from the contents.
    EXPECT_EQ(AutomaticPetAction::expressive(ExpressivePetAction::jump),
        AutomaticPetAction::expressive(ExpressivePetAction::jump));
    EXPECT_EQ(AutomaticPetAction::blink(), AutomaticPetAction::blink());
}

TEST(PetVocabulary, EventsAreEqualOnlyInCaseAndPayload)
{
    expectEqualOnlyToItself<PetEvent>({
        PetEvent::dragged(PetMovementDirection::left),
        PetEvent::dragged(PetMovementDirection::right),
        PetEvent::expressiveAction(ExpressivePetAction::review),
        PetEvent::expressiveAction(ExpressivePetAction::wait),
        PetEvent::reminderFired(ReminderKind::rest),
        PetEvent::reminderFired(ReminderKind::water),
        PetEvent::automaticAction(AutomaticPetAction::blink()),
        PetEvent::automaticAction(AutomaticPetAction::running(PetMovementDirection::left)),
        PetEvent::clicked(),
        PetEvent::controlsOpened(),
        PetEvent::dismissedReminder(),
        PetEvent::animationCompleted(),
    });
    EXPECT_EQ(PetEvent::dragged(PetMovementDirection::left), PetEvent::dragged(PetMovementDirection::left));
    // as<T>() gives a pointer to the payload if the event holds that case, and null if it holds
    // another. This null check is an ASSERT because the next statement dereferences the pointer.
    // Each event is a temporary that lives to the end of its full expression, so the pointer is
    // used there and not kept.
    ASSERT_NE(PetEvent::dragged(PetMovementDirection::right).as<PetEvent::Dragged>(), nullptr);
    EXPECT_EQ(
        PetEvent::dragged(PetMovementDirection::right).as<PetEvent::Dragged>()->direction, PetMovementDirection::right);
    EXPECT_EQ(PetEvent::clicked().as<PetEvent::Dragged>(), nullptr);
}

} // namespace
