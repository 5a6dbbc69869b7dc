/*
 * Checks which action AutomaticActionPlayer picks for an occasion, given the stored settings and a
 * scripted source of random numbers. makePlayer writes the settings to a defaults file, loads a
 * SettingsStore from it and builds a player around a lambda that takes its answers from m_draws
 * and counts the calls in m_drawCount. The tests then ask the player for a choice, or let it play
 * one and read the result from the shared state machine. Each makePlayer call destroys the
 * previous player, so a reference from an earlier call must not be used again.
 */
#include "app/AutomaticActionPlayer.h"

#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>

// GoogleTest calls this when a comparison fails, so that the message shows the action in words. It
// looks for PrintTo in the namespace of the printed type, which is why the function stands outside
// the anonymous namespace.
static void PrintTo(const AutomaticPetAction &action, std::ostream *out)
{
    if (action.as<AutomaticPetAction::Blink>() != nullptr) {
        *out << "blink";
    } else if (const auto *running = action.as<AutomaticPetAction::Running>()) {
        *out << "running(" << (running->direction == PetMovementDirection::left ? "left" : "right") << ")";
    } else if (const auto *expressive = action.as<AutomaticPetAction::Expressive>()) {
        *out << "expressive(" << static_cast<int>(expressive->action) << ")";
    }
}

namespace {

using Occasion = AutomaticActionPlayer::Occasion;

// The choice alone: the settings come from a defaults file, the draws are answered as listed.
class AutomaticActionPlayerTest : public ::testing::Test
{
protected:
    // A test names just the values that matter to it. An empty initializer means actions on,
    // running off and normal distraction.
    struct Settings
    {
        bool lowerDistraction = false;
        bool actions = true;
        bool running = false;
        const char *direction = "random";
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_defaults = std::make_unique<DefaultsStore>(m_home.filePath(QStringLiteral("defaults.json")));
        m_petWindowController = std::make_unique<PetWindowController>(*m_defaults);
    }

    // A player over freshly loaded settings; earlier players are dropped.
    AutomaticActionPlayer &makePlayer(const Settings &settings)
    {
        // The old player goes first because replacing m_settings below destroys the store that
        // player was built on.
        m_player.reset();
        // The values have to be in the defaults before the SettingsStore is constructed from them.
        m_defaults->setBool(settings.lowerDistraction, QStringLiteral("settings.lowerDistractionMode"));
        m_defaults->setBool(settings.actions, QStringLiteral("settings.automaticActionsEnabled"));
        m_defaults->setBool(settings.running, QStringLiteral("settings.automaticRunningEnabled"));
        m_defaults->setString(
            QString::fromLatin1(settings.direction), DefaultsKey(QStringLiteral("settings.automaticRunDirectionMode")));
        m_settings = std::make_unique<SettingsStore>(*m_defaults);
        m_player = std::make_unique<AutomaticActionPlayer>(
            *m_settings, m_stateMachine, *m_petWindowController,
            [this](int) {
                // Counted before the queue is looked at, so a draw nobody scripted still shows up
                // in the count although it is answered with 0.
                ++m_drawCount;
                if (m_draws.empty()) {
                    return 0;
                }
                const int answer = m_draws.front();
                m_draws.pop_front();
                return answer;
            },
            MainThreadTask::SleepTiming {});
        return *m_player;
    }

    // Members are destroyed in reverse order, so the player goes before the settings, controller
    // and state machine it was given, and the clock outlives the state machine that calls it.
    QTemporaryDir m_home;
    std::unique_ptr<DefaultsStore> m_defaults;
    FakeClock m_clock;
    PetStateMachine m_stateMachine {m_clock.callback()};
    std::unique_ptr<PetWindowController> m_petWindowController;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AutomaticActionPlayer> m_player;
    std::deque<int> m_draws;
    int m_drawCount = 0;
};

} // namespace

TEST_F(AutomaticActionPlayerTest, ChoosesByOccasionSettingsAndDraws)
{
    struct Case
    {
        const char *name;
        Occasion occasion;
        Settings settings;
        std::deque<int> draws;
        AutomaticPetAction expected;
        int drawsMade;
    };
    // Actions and running are both on, so a blink can only come from lower distraction taking
    // precedence.
    const Settings lowerDistraction {.lowerDistraction = true, .actions = true, .running = true};
    const Settings runningRight {.running = true, .direction = "right"};
    const Settings runningRandom {.running = true, .direction = "random"};
    const Settings runningOff {.running = false};
    const Settings actionsOff {.actions = false, .running = false};
    // In these cases a first draw of 1 means jump, 2 fail, 3 wait and 4 run. With random direction
    // and draws {4, 0}, the 4 selects the run and the 0 sends it left, which makes two draws; a
    // fixed direction needs only the first.
    const Case cases[] = {
        {"due in lower distraction: a blink, no draw", Occasion::due, lowerDistraction, {4},
            AutomaticPetAction::blink(), 0},
        {"feedback in lower distraction", Occasion::feedback, lowerDistraction, {4}, AutomaticPetAction::blink(), 0},
        {"running feedback in lower distraction", Occasion::runningFeedback, lowerDistraction, {4},
            AutomaticPetAction::blink(), 0},
        {"due, drawn jump", Occasion::due, runningRight, {1}, AutomaticPetAction::expressive(ExpressivePetAction::jump),
            1},
        {"due, drawn run with running off: in place", Occasion::due, runningOff, {4},
            AutomaticPetAction::expressive(ExpressivePetAction::run), 1},
        {"due, drawn run with running on: across", Occasion::due, runningRight, {4},
            AutomaticPetAction::running(PetMovementDirection::right), 1},
        {"due, drawn run, random direction heads", Occasion::due, runningRandom, {4, 0},
            AutomaticPetAction::running(PetMovementDirection::left), 2},
        {"due with actions off still plays what it draws", Occasion::due, actionsOff, {2},
            AutomaticPetAction::expressive(ExpressivePetAction::fail), 1},
        {"feedback, drawn run: in place even with running on", Occasion::feedback, runningRight, {4},
            AutomaticPetAction::expressive(ExpressivePetAction::run), 1},
        {"feedback with actions off: a blink", Occasion::feedback, actionsOff, {4}, AutomaticPetAction::blink(), 0},
        {"running feedback runs without an action draw", Occasion::runningFeedback, runningRight, {0},
            AutomaticPetAction::running(PetMovementDirection::right), 0},
        {"running feedback, random direction tails", Occasion::runningFeedback, runningRandom, {1},
            AutomaticPetAction::running(PetMovementDirection::right), 1},
        {"running feedback with running off: an expressive action", Occasion::runningFeedback, runningOff, {3},
            AutomaticPetAction::expressive(ExpressivePetAction::wait), 1},
        {"running feedback with running and actions off: a blink", Occasion::runningFeedback, actionsOff, {3},
            AutomaticPetAction::blink(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AutomaticActionPlayer &player = makePlayer(c.settings);
        // Assigned afresh for each case, since a case that ends in a blink leaves its scripted
        // draws in the queue.
        m_draws = c.draws;
        m_drawCount = 0;
        EXPECT_EQ(player.chooseAction(c.occasion), c.expected);
        EXPECT_EQ(m_drawCount, c.drawsMade);
    }
}

TEST_F(AutomaticActionPlayerTest, ADrawOutsideTheListPlaysWait)
{
    const AutomaticActionPlayer &player = makePlayer({});
    // The values just below and just above the valid indexes, 4 being the last one that selects an
    // action.
    for (const int draw : {-1, 5}) {
        SCOPED_TRACE(draw);
        m_draws = {draw};
        EXPECT_EQ(player.randomExpressiveAction(), ExpressivePetAction::wait);
    }
}

TEST_F(AutomaticActionPlayerTest, PlayingSendsTheChosenActionToThePet)
{
    // With running on and a fixed direction, running feedback needs no draw, so m_draws can stay
    // empty.
    AutomaticActionPlayer &player = makePlayer({.running = true, .direction = "left"});
    player.play(Occasion::runningFeedback);
    EXPECT_EQ(m_stateMachine.state(), PetState::automaticRunningLeft);
}
