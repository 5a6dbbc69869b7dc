/*
 * Drives the pet's state machine with a fake clock and checks where events and passing time lead.
 * Events go in through handle() and time through tick(); state, bubble text and active reminder
 * kind come out through getters and one change signal each, which the tests compare as a Snapshot
 * or count with spies. A machine starts idle and falls asleep 1800 seconds after the last user
 * interaction, unless it is reminding. Each case builds its own clock and machine, brings the
 * machine into place with enter(), and only then attaches spies, so that setup changes are not
 * counted.
 */
#include "core/PetStateMachine.h"

#include "tests/support/FakeClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

// No event leads into `blink`; this places the machine there so its rules can be checked.
class PetStateMachineTestAccess
{
public:
    // Assigns the member directly and bypasses handle() and tick(), so bubble text, reminder kind
    // and the inactivity count stay as they were.
    static void placeIn(PetStateMachine &machine, PetState state) { machine.m_state = state; }
};

namespace {

// Thirty minutes, in the seconds that the clock counts.
constexpr double kSleepDelaySeconds = 1800.0;
// The exact bubble texts the machine must publish for the two reminder kinds; a change of wording
// there has to be repeated here.
const QString kWaterText = QStringLiteral("喝点水吧");
const QString kRestText = QStringLiteral("休息一下吧");

// Brings a fresh machine into `target` through the events that lead there.
void enter(PetStateMachine &machine, FakeClock &clock, PetState target)
{
    // There is no default label, so a compiler that checks enum switches can point out a new state
    // that has no way in.
    switch (target) {
    case PetState::idle:
        break;
    case PetState::blink:
        PetStateMachineTestAccess::placeIn(machine, PetState::blink);
        break;
    case PetState::sleeping:
        // Moving the clock does nothing by itself; the machine notices the elapsed time in tick().
        // Exactly the delay is enough, because the limit is inclusive and a fresh machine has had
        // no interaction since construction.
        clock.advance(kSleepDelaySeconds);
        machine.tick();
        break;
    case PetState::waking:
        // Waking is reached from sleep only, so this goes there first. The clock is then already
        // 1800 seconds past construction.
        enter(machine, clock, PetState::sleeping);
        machine.handle(PetEvent::clicked());
        break;
    case PetState::petting:
        machine.handle(PetEvent::clicked());
        break;
    case PetState::reminding:
        // A reminder makes the pet wave first; the end of that animation settles it into
        // reminding. Both this case and waving leave a rest reminder open, and later tests count
        // on that kind.
        machine.handle(PetEvent::reminderFired(ReminderKind::rest));
        machine.handle(PetEvent::animationCompleted());
        break;
    case PetState::waving:
        machine.handle(PetEvent::reminderFired(ReminderKind::rest));
        break;
    case PetState::reviewing:
        machine.handle(PetEvent::expressiveAction(ExpressivePetAction::review));
        break;
    case PetState::jumping:
        machine.handle(PetEvent::expressiveAction(ExpressivePetAction::jump));
        break;
    case PetState::failed:
        machine.handle(PetEvent::expressiveAction(ExpressivePetAction::fail));
        break;
    case PetState::waiting:
        machine.handle(PetEvent::expressiveAction(ExpressivePetAction::wait));
        break;
    case PetState::running:
        machine.handle(PetEvent::expressiveAction(ExpressivePetAction::run));
        break;
    case PetState::dragRunningLeft:
        machine.handle(PetEvent::dragged(PetMovementDirection::left));
        break;
    case PetState::dragRunningRight:
        machine.handle(PetEvent::dragged(PetMovementDirection::right));
        break;
    case PetState::automaticBlink:
        // Automatic actions are accepted by an idle pet only, so this case and the two automatic
        // runs below need a machine that has not been moved yet.
        machine.handle(PetEvent::automaticAction(AutomaticPetAction::blink()));
        break;
    case PetState::automaticRunningLeft:
        machine.handle(PetEvent::automaticAction(AutomaticPetAction::running(PetMovementDirection::left)));
        break;
    case PetState::automaticRunningRight:
        machine.handle(PetEvent::automaticAction(AutomaticPetAction::running(PetMovementDirection::right)));
        break;
    }
    // ASSERT_EQ requires a void function and leaves enter() only, not the calling test, though the
    // failure is recorded against that test.
    ASSERT_EQ(machine.state(), target);
}

// Bundles everything the machine shows to the outside, so one comparison covers a whole step,
// including values that should not have moved. A missing bubble is nullopt, which differs from an
// empty text.
struct Snapshot
{
    PetState state;
    std::optional<QString> bubbleText;
    std::optional<ReminderKind> activeReminderKind;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const PetStateMachine &machine)
{
    return {machine.state(), machine.bubbleText(), machine.activeReminderKind()};
}

// The spies count from the moment they are constructed, so create this after enter() and before
// the step to be measured.
struct SignalCounts
{
    explicit SignalCounts(PetStateMachine &machine)
        : state(&machine, &PetStateMachine::stateChanged)
        , bubbleText(&machine, &PetStateMachine::bubbleTextChanged)
        , activeReminderKind(&machine, &PetStateMachine::activeReminderKindChanged)
    { }
    QSignalSpy state;
    QSignalSpy bubbleText;
    QSignalSpy activeReminderKind;
};

TEST(PetStateMachine, StartsIdleAndReadsTheClockOnceAtConstruction)
{
    FakeClock clock;
    int clockReads = 0;
    PetStateMachine machine([&] {
        ++clockReads;
        return clock.now();
    });
    // The single reading marks the start of the inactivity count, so a pet that is never touched
    // still falls asleep.
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(machine.state(), PetState::idle);
    EXPECT_EQ(machine.bubbleText(), std::nullopt);
    EXPECT_EQ(machine.activeReminderKind(), std::nullopt);
}

TEST(PetStateMachine, FallsAsleepExactlyThirtyMinutesAfterConstruction)
{
    FakeClock clock;
    const double constructedAt = clock.now();
    PetStateMachine machine(clock.callback());
    // Times are set from constructedAt and not added up, which keeps the two checks one
    // millisecond apart around the limit.
    clock.set(constructedAt + kSleepDelaySeconds - 0.001);
    machine.tick();
    EXPECT_EQ(machine.state(), PetState::idle);
    clock.set(constructedAt + kSleepDelaySeconds);
    machine.tick();
    EXPECT_EQ(machine.state(), PetState::sleeping);
    EXPECT_EQ(machine.bubbleText(), std::nullopt);
}

TEST(PetStateMachine, StateTableForAnimationCompletionAndInactivity)
{
    // One row per state, giving the state after a finished animation and the state after a long
    // pause. Waving moves on to reminding, while sleeping and reminding wait for something else to
    // end them. Reminding is also the one awake state that does not fall asleep.
    const struct
    {
        const char *name;
        PetState state;
        PetState afterAnimationCompleted;
        PetState afterLongInactivity;
    } rows[] = {
        {"idle", PetState::idle, PetState::idle, PetState::sleeping},
        {"blink", PetState::blink, PetState::idle, PetState::sleeping},
        {"sleeping", PetState::sleeping, PetState::sleeping, PetState::sleeping},
        {"waking", PetState::waking, PetState::idle, PetState::sleeping},
        {"petting", PetState::petting, PetState::idle, PetState::sleeping},
        {"reminding", PetState::reminding, PetState::reminding, PetState::reminding},
        {"waving", PetState::waving, PetState::reminding, PetState::sleeping},
        {"reviewing", PetState::reviewing, PetState::idle, PetState::sleeping},
        {"jumping", PetState::jumping, PetState::idle, PetState::sleeping},
        {"failed", PetState::failed, PetState::idle, PetState::sleeping},
        {"waiting", PetState::waiting, PetState::idle, PetState::sleeping},
        {"running", PetState::running, PetState::idle, PetState::sleeping},
        {"dragRunningLeft", PetState::dragRunningLeft, PetState::idle, PetState::sleeping},
        {"dragRunningRight", PetState::dragRunningRight, PetState::idle, PetState::sleeping},
        {"automaticBlink", PetState::automaticBlink, PetState::idle, PetState::sleeping},
        {"automaticRunningLeft", PetState::automaticRunningLeft, PetState::idle, PetState::sleeping},
        {"automaticRunningRight", PetState::automaticRunningRight, PetState::idle, PetState::sleeping},
    };
    // A state added to kAllPetStates fails here until it gets a row. Only the number is compared,
    // so the rows still have to name different states.
    ASSERT_EQ(std::size(rows), kAllPetStates.size());

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The two halves use separate machines, since the finished animation would otherwise
            // change the starting state of the inactivity check.
            FakeClock clock;
            PetStateMachine machine(clock.callback());
            enter(machine, clock, row.state);
            const Snapshot before = snapshot(machine);
            machine.handle(PetEvent::animationCompleted());
            EXPECT_EQ(machine.state(), row.afterAnimationCompleted);
            // A finished animation changes the state at most; on the way from waving to reminding
            // the bubble must stay open.
            EXPECT_EQ(machine.bubbleText(), before.bubbleText);
            EXPECT_EQ(machine.activeReminderKind(), before.activeReminderKind);
        }
        {
            FakeClock clock;
            PetStateMachine machine(clock.callback());
            enter(machine, clock, row.state);
            const Snapshot before = snapshot(machine);
            // Counts from the clock as enter() left it, because a click, drag or expressive action
            // there has restarted the count. The extra second puts the tick clearly past the
            // limit.
            clock.advance(kSleepDelaySeconds + 1.0);
            machine.tick();
            EXPECT_EQ(machine.state(), row.afterLongInactivity);
            // Falling asleep does not close a reminder: the waving row goes to sleep with its kind
            // still set.
            EXPECT_EQ(machine.activeReminderKind(), before.activeReminderKind);
            // Sleep removes the bubble, whereas reminding stays awake and must keep the text it
            // had.
            if (row.afterLongInactivity == PetState::sleeping) {
                EXPECT_EQ(machine.bubbleText(), std::nullopt);
            } else {
                EXPECT_EQ(machine.bubbleText(), before.bubbleText);
            }
        }
    }
}

TEST(PetStateMachine, OnlyUserInteractionsRestartTheInactivityCount)
{
    // Every event arrives 1000 seconds after construction. If it counts as an interaction, sleep
    // moves from second 1800 to second 2800; otherwise it stays at 1800.
    const struct
    {
        const char *name;
        PetEvent event;
        bool recordsInteraction;
    } cases[] = {
        {"dragged", PetEvent::dragged(PetMovementDirection::left), true},
        {"expressiveAction", PetEvent::expressiveAction(ExpressivePetAction::jump), true},
        {"clicked", PetEvent::clicked(), true},
        {"controlsOpened", PetEvent::controlsOpened(), true},
        {"dismissedReminder", PetEvent::dismissedReminder(), true},
        {"reminderFired", PetEvent::reminderFired(ReminderKind::water), false},
        {"automaticAction", PetEvent::automaticAction(AutomaticPetAction::blink()), false},
        {"animationCompleted", PetEvent::animationCompleted(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        const double constructedAt = clock.now();
        PetStateMachine machine(clock.callback());
        clock.set(constructedAt + 1000.0);
        machine.handle(c.event);
        const PetState afterEvent = machine.state();

        clock.set(constructedAt + kSleepDelaySeconds);
        machine.tick();
        // A fired reminder belongs here too: the pet is still waving at second 1800, and waving
        // does not hold off sleep.
        if (!c.recordsInteraction) {
            EXPECT_EQ(machine.state(), PetState::sleeping);
            continue;
        }
        // The original limit has passed without sleep, so the count did restart. The next two
        // ticks, at 2799.999 and 2800 seconds, show that it restarted at the event itself.
        EXPECT_EQ(machine.state(), afterEvent);
        clock.set(constructedAt + 1000.0 + kSleepDelaySeconds - 0.001);
        machine.tick();
        EXPECT_EQ(machine.state(), afterEvent);
        clock.set(constructedAt + 1000.0 + kSleepDelaySeconds);
        machine.tick();
        EXPECT_EQ(machine.state(), PetState::sleeping);
    }
}

TEST(PetStateMachine, EventsFromAnIdlePet)
{
    // Automatic fail and review end in the same states as their user-driven counterparts, while
    // automatic runs and blinks have states of their own. Opening the controls or dismissing a
    // reminder leaves an idle pet idle.
    const struct
    {
        const char *name;
        PetEvent event;
        PetState expected;
    } cases[] = {
        {"dragged left", PetEvent::dragged(PetMovementDirection::left), PetState::dragRunningLeft},
        {"dragged right", PetEvent::dragged(PetMovementDirection::right), PetState::dragRunningRight},
        {"review", PetEvent::expressiveAction(ExpressivePetAction::review), PetState::reviewing},
        {"jump", PetEvent::expressiveAction(ExpressivePetAction::jump), PetState::jumping},
        {"fail", PetEvent::expressiveAction(ExpressivePetAction::fail), PetState::failed},
        {"wait", PetEvent::expressiveAction(ExpressivePetAction::wait), PetState::waiting},
        {"run", PetEvent::expressiveAction(ExpressivePetAction::run), PetState::running},
        {"clicked", PetEvent::clicked(), PetState::petting},
        {"controlsOpened", PetEvent::controlsOpened(), PetState::idle},
        {"dismissedReminder", PetEvent::dismissedReminder(), PetState::idle},
        {"automatic run left", PetEvent::automaticAction(AutomaticPetAction::running(PetMovementDirection::left)),
            PetState::automaticRunningLeft},
        {"automatic run right", PetEvent::automaticAction(AutomaticPetAction::running(PetMovementDirection::right)),
            PetState::automaticRunningRight},
        {"automatic fail", PetEvent::automaticAction(AutomaticPetAction::expressive(ExpressivePetAction::fail)),
            PetState::failed},
        {"automatic review", PetEvent::automaticAction(AutomaticPetAction::expressive(ExpressivePetAction::review)),
            PetState::reviewing},
        {"automatic blink", PetEvent::automaticAction(AutomaticPetAction::blink()), PetState::automaticBlink},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        PetStateMachine machine(clock.callback());
        machine.handle(c.event);
        EXPECT_EQ(machine.state(), c.expected);
        // None of these events is a reminder, so neither a bubble nor a kind may appear.
        EXPECT_EQ(machine.bubbleText(), std::nullopt);
        EXPECT_EQ(machine.activeReminderKind(), std::nullopt);
    }
}

TEST(PetStateMachine, AutomaticActionsChangeNothingUnlessIdle)
{
    // One action of each form is enough; the trace message prints the index of the form that
    // failed.
    const AutomaticPetAction actions[] = {
        AutomaticPetAction::running(PetMovementDirection::right),
        AutomaticPetAction::expressive(ExpressivePetAction::fail),
        AutomaticPetAction::blink(),
    };
    for (const PetState state : kAllPetStates) {
        if (state == PetState::idle) {
            continue;
        }
        for (const AutomaticPetAction &action : actions) {
            SCOPED_TRACE(
                testing::Message() << "state " << static_cast<int>(state) << ", action " << action.value().index());
            FakeClock clock;
            PetStateMachine machine(clock.callback());
            enter(machine, clock, state);
            const Snapshot before = snapshot(machine);
            // Attached after enter(), whose own transitions would otherwise be counted.
            SignalCounts spies(machine);
            machine.handle(PetEvent::automaticAction(action));
            // An ignored action must leave the open bubble and reminder kind alone as well as the
            // state. A sleeping pet is not woken by it.
            EXPECT_EQ(snapshot(machine), before);
            // Zero signals also rules out a change that is made and then undone within the step,
            // which the snapshots could not show.
            EXPECT_EQ(spies.state.count() + spies.bubbleText.count() + spies.activeReminderKind.count(), 0);
        }
    }
}

TEST(PetStateMachine, WaysOutOfSleep)
{
    // A drag, click, expressive action or opened controls wakes the pet and is then used up: after
    // waking it is idle, not running or dragged. Dismissal skips waking and goes straight to idle,
    // and a reminder goes straight to waving. Automatic actions and finished animations leave it
    // asleep.
    const struct
    {
        const char *name;
        PetEvent event;
        PetState expected;
        PetState afterAnimationCompleted;
    } cases[] = {
        {"dragged left", PetEvent::dragged(PetMovementDirection::left), PetState::waking, PetState::idle},
        {"dragged right", PetEvent::dragged(PetMovementDirection::right), PetState::waking, PetState::idle},
        {"expressive run", PetEvent::expressiveAction(ExpressivePetAction::run), PetState::waking, PetState::idle},
        {"clicked", PetEvent::clicked(), PetState::waking, PetState::idle},
        {"controlsOpened", PetEvent::controlsOpened(), PetState::waking, PetState::idle},
        {"dismissedReminder", PetEvent::dismissedReminder(), PetState::idle, PetState::idle},
        {"reminderFired", PetEvent::reminderFired(ReminderKind::water), PetState::waving, PetState::reminding},
        {"automatic run", PetEvent::automaticAction(AutomaticPetAction::running(PetMovementDirection::right)),
            PetState::sleeping, PetState::sleeping},
        {"automatic blink", PetEvent::automaticAction(AutomaticPetAction::blink()), PetState::sleeping,
            PetState::sleeping},
        {"animationCompleted", PetEvent::animationCompleted(), PetState::sleeping, PetState::sleeping},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        PetStateMachine machine(clock.callback());
        enter(machine, clock, PetState::sleeping);
        machine.handle(c.event);
        EXPECT_EQ(machine.state(), c.expected);
        // Runs for every row, so an action wrongly kept for after waking would show up in the last
        // column.
        machine.handle(PetEvent::animationCompleted());
        EXPECT_EQ(machine.state(), c.afterAnimationCompleted);
    }
}

TEST(PetStateMachine, ClickWakesASleepingPetAndPetsAnAwakeOne)
{
    FakeClock clock;
    PetStateMachine machine(clock.callback());
    // The same event is sent twice and means different things: to a sleeping pet it means wake up,
    // to an idle one it means petting.
    enter(machine, clock, PetState::sleeping);
    machine.handle(PetEvent::clicked());
    EXPECT_EQ(machine.state(), PetState::waking);
    machine.handle(PetEvent::animationCompleted());
    EXPECT_EQ(machine.state(), PetState::idle);
    machine.handle(PetEvent::clicked());
    EXPECT_EQ(machine.state(), PetState::petting);
}

TEST(PetStateMachine, ReminderOpensHoldsAndClosesOnlyOnDismissal)
{
    FakeClock clock;
    PetStateMachine machine(clock.callback());
    machine.handle(PetEvent::reminderFired(ReminderKind::rest));
    // The bubble and the kind appear in the same step as the wave, not when the waving ends.
    EXPECT_EQ(snapshot(machine), (Snapshot {PetState::waving, kRestText, ReminderKind::rest}));
    machine.handle(PetEvent::animationCompleted());
    EXPECT_EQ(snapshot(machine), (Snapshot {PetState::reminding, kRestText, ReminderKind::rest}));

    // The steps add up to more than 10,001,800 seconds, about 116 days, and the reminder must
    // outlast them all.
    for (const double later : {1.0, kSleepDelaySeconds, 1.0e7}) {
        clock.advance(later);
        machine.tick();
        EXPECT_EQ(snapshot(machine), (Snapshot {PetState::reminding, kRestText, ReminderKind::rest}));
    }

    machine.handle(PetEvent::dismissedReminder());
    // Dismissal counts as an interaction. Without that, the last one would lie months back and the
    // tick at 1799 seconds would already put the pet to sleep.
    const double dismissedAt = clock.now();
    EXPECT_EQ(snapshot(machine), (Snapshot {PetState::idle, std::nullopt, std::nullopt}));
    clock.set(dismissedAt + kSleepDelaySeconds - 1.0);
    machine.tick();
    EXPECT_EQ(machine.state(), PetState::idle);
    clock.set(dismissedAt + kSleepDelaySeconds);
    machine.tick();
    EXPECT_EQ(machine.state(), PetState::sleeping);
}

TEST(PetStateMachine, NewerReminderReplacesTheOpenOne)
{
    // Reminders are not queued: the second takes over text and kind, and the first leaves nothing
    // behind. The third row shows that this also holds when the first reminder reached a sleeping
    // pet.
    const struct
    {
        const char *name;
        PetState from;
        ReminderKind first;
        ReminderKind second;
        QString expectedText;
    } cases[] = {
        {"rest then water while waving", PetState::idle, ReminderKind::rest, ReminderKind::water, kWaterText},
        {"water then rest while waving", PetState::idle, ReminderKind::water, ReminderKind::rest, kRestText},
        {"rest then water while asleep", PetState::sleeping, ReminderKind::rest, ReminderKind::water, kWaterText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        PetStateMachine machine(clock.callback());
        enter(machine, clock, c.from);
        machine.handle(PetEvent::reminderFired(c.first));
        machine.handle(PetEvent::reminderFired(c.second));
        EXPECT_EQ(snapshot(machine), (Snapshot {PetState::waving, c.expectedText, c.second}));
    }

    // Once the pet has settled into reminding, a new kind makes it wave again, so the change is
    // shown and not just written into the bubble.
    FakeClock clock;
    PetStateMachine machine(clock.callback());
    enter(machine, clock, PetState::reminding);
    machine.handle(PetEvent::reminderFired(ReminderKind::water));
    EXPECT_EQ(snapshot(machine), (Snapshot {PetState::waving, kWaterText, ReminderKind::water}));
}

TEST(PetStateMachine, SleepTakesTheBubbleButKeepsTheReminderOfAWavingPet)
{
    FakeClock clock;
    PetStateMachine machine(clock.callback());
    enter(machine, clock, PetState::sleeping);
    machine.handle(PetEvent::reminderFired(ReminderKind::water));
    EXPECT_EQ(snapshot(machine), (Snapshot {PetState::waving, kWaterText, ReminderKind::water}));
    // The clock has not moved since the pet fell asleep. The reminder did not restart the count,
    // so the 1800 seconds are still over and this tick sends the waving pet back to sleep at once.
    // An animationCompleted event before the tick would have moved it to reminding, which stays
    // awake.
    machine.tick();
    EXPECT_EQ(snapshot(machine), (Snapshot {PetState::sleeping, std::nullopt, ReminderKind::water}));
}

TEST(PetStateMachine, InteractionsDuringAReminderClearTheBubbleButKeepTheKind)
{
    const struct
    {
        const char *name;
        PetState from;
        PetEvent event;
        PetState expected;
    } cases[] = {
        {"controls while reminding", PetState::reminding, PetEvent::controlsOpened(), PetState::idle},
        {"click while reminding", PetState::reminding, PetEvent::clicked(), PetState::petting},
        {"drag while waving", PetState::waving, PetEvent::dragged(PetMovementDirection::left),
            PetState::dragRunningLeft},
        {"expressive while reminding", PetState::reminding, PetEvent::expressiveAction(ExpressivePetAction::wait),
            PetState::waiting},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        PetStateMachine machine(clock.callback());
        enter(machine, clock, c.from);
        machine.handle(c.event);
        // The kind is rest in every row because enter() opens a rest reminder for both waving and
        // reminding. It stays set after the bubble has gone; dismissal is what clears it.
        EXPECT_EQ(snapshot(machine), (Snapshot {c.expected, std::nullopt, ReminderKind::rest}));
    }
}

TEST(PetStateMachine, PublishesEachRealChangeOnceAndRepeatedAssignmentsNothing)
{
    const struct
    {
        const char *name;
        PetState from;
        // Takes the clock as well as the machine, because sleep steps have to advance time before
        // they tick. The three numbers that follow are the expected signal counts for that step
        // alone.
        std::function<void(PetStateMachine &, FakeClock &)> step;
        int stateSignals;
        int bubbleTextSignals;
        int reminderKindSignals;
    } cases[] = {
        {"reminder opens", PetState::idle,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::reminderFired(ReminderKind::rest)); }, 1, 1, 1},
        {"same reminder again", PetState::waving,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::reminderFired(ReminderKind::rest)); }, 0, 0, 0},
        {"other reminder while waving", PetState::waving,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::reminderFired(ReminderKind::water)); }, 0, 1, 1},
        {"waving to reminding", PetState::waving,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::animationCompleted()); }, 1, 0, 0},
        {"dismissal", PetState::reminding,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::dismissedReminder()); }, 1, 1, 1},
        {"dismissal with nothing open", PetState::idle,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::dismissedReminder()); }, 0, 0, 0},
        {"controls on an idle pet", PetState::idle,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::controlsOpened()); }, 0, 0, 0},
        {"drag in the same direction", PetState::dragRunningLeft,
            [](PetStateMachine &m, FakeClock &) { m.handle(PetEvent::dragged(PetMovementDirection::left)); }, 0, 0, 0},
        {"waving pet falls asleep", PetState::waving,
            [](PetStateMachine &m, FakeClock &c) {
                // The expected counts are 1, 1, 0: state and bubble change, and the reminder kind
                // outlives the sleep.
                c.advance(kSleepDelaySeconds);
                m.tick();
            },
            1, 1, 0},
        {"sleeping pet ticked again", PetState::sleeping,
            [](PetStateMachine &m, FakeClock &c) {
                // Another full delay passes, so the sleep condition holds again, but the pet is
                // already asleep and nothing may be published.
                c.advance(kSleepDelaySeconds);
                m.tick();
            },
            0, 0, 0},
        {"tick before the delay", PetState::idle,
            [](PetStateMachine &m, FakeClock &c) {
                // One second short of the limit, so the tick finds nothing to do.
                c.advance(kSleepDelaySeconds - 1.0);
                m.tick();
            },
            0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        PetStateMachine machine(clock.callback());
        enter(machine, clock, c.from);
        SignalCounts spies(machine);
        c.step(machine, clock);
        EXPECT_EQ(spies.state.count(), c.stateSignals);
        EXPECT_EQ(spies.bubbleText.count(), c.bubbleTextSignals);
        EXPECT_EQ(spies.activeReminderKind.count(), c.reminderKindSignals);
    }
}

TEST(PetStateMachine, ObserversSeeTheWholeStepWhenTold)
{
    FakeClock clock;
    PetStateMachine machine(clock.callback());
    std::vector<Snapshot> seen;
    // Reads all three values on every signal, whichever one it announces, so a half-finished step
    // would be caught.
    const auto record = [&] { seen.push_back(snapshot(machine)); };
    // Connected without a receiver object, the lambda runs directly inside the emit and sees the
    // machine exactly as it is at that moment.
    QObject::connect(&machine, &PetStateMachine::stateChanged, record);
    QObject::connect(&machine, &PetStateMachine::bubbleTextChanged, record);
    QObject::connect(&machine, &PetStateMachine::activeReminderKindChanged, record);

    machine.handle(PetEvent::reminderFired(ReminderKind::water));
    const Snapshot expected {PetState::waving, kWaterText, ReminderKind::water};
    // Three identical snapshots mean that all three values are assigned before the first signal
    // goes out. If each signal followed its own assignment, the first entry could show a waving
    // pet without text or kind. The length of three also confirms one signal per changed value.
    EXPECT_EQ(seen, std::vector<Snapshot>(3, expected));
}

} // namespace
