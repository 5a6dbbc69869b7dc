#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QJsonObject>

#include <thread>

using namespace std::chrono_literals;

// What of a drag survives the program being killed (SIGKILL, as a power cut or the
// out-of-memory killer ends it) while the pet is held or right after it is dropped.

namespace {

const QString kFrameKey = QStringLiteral("window.pet.frame");
const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
const QJsonObject kCodedPetSelected {{QStringLiteral("settings.selectedPetID"), QStringLiteral("coded")}};
// Up and to the left, in steps a hand makes in a few milliseconds each.
const QPoint kStep(-15, -10);
constexpr int kSteps = 12;

class DragSaveE2eTest : public ZorblinE2eTest
{
protected:
    // The coded pet's window at its first frame, nothing stored yet; absent after a failure.
    std::optional<xcb_window_t> launchPet()
    {
        installCodedPet(QStringLiteral("coded"), QStringLiteral("Coded"));
        if (!session().writeDefaults(kCodedPetSelected)) {
            ADD_FAILURE() << "the defaults cannot be written";
            return std::nullopt;
        }
        m_zorblin = &session().launch();
        const std::optional<xcb_window_t> pet = waitForPetWindow(*m_zorblin);
        if (!pet) {
            ADD_FAILURE() << "no pet window";
            return std::nullopt;
        }
        if (!waitForGeometry(*pet, kDefaultWindow, 5s)) {
            ADD_FAILURE() << "the pet window is at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y();
            return std::nullopt;
        }
        const auto square = [&] { return petSquare(geometryOf(*pet), 1.0); };
        if (!waitForCell(
                square, [](const PetSheet::Cell &) { return true; }, 10s)) {
            ADD_FAILURE() << "the coded pet is not drawn";
            return std::nullopt;
        }
        return pet;
    }

    // Presses on the pet and moves the pointer through all steps without waiting for the
    // window, so the moves come faster than their saves may; the button stays down. Where the
    // window ends, once it is there; absent after a failure.
    std::optional<QRect> dragWithoutRelease(xcb_window_t pet)
    {
        const QPoint grip = petSquare(kDefaultWindow, 1.0).center();
        if (!movePointer(grip) || !session().input().press()) {
            ADD_FAILURE() << "no press on the pet";
            return std::nullopt;
        }
        for (int step = 1; step <= kSteps; ++step) {
            if (!movePointer(grip + step * kStep)) {
                ADD_FAILURE() << "the pointer does not reach step " << step;
                return std::nullopt;
            }
        }
        const QRect end = kDefaultWindow.translated(kSteps * kStep);
        if (!waitForGeometry(pet, end, 5s)) {
            ADD_FAILURE() << "the window is at " << geometryOf(pet).x() << "," << geometryOf(pet).y() << " instead of "
                          << end.x() << "," << end.y();
            return std::nullopt;
        }
        return end;
    }

    // Kills the program and waits until it is gone.
    [[nodiscard]] bool kill() const
    {
        m_zorblin->kill();
        return m_zorblin->waitForExit(10s);
    }

    ZorblinInstance *m_zorblin = nullptr;
};

} // namespace

TEST_F(DragSaveE2eTest, AKillWhileThePetIsHeldStillAfterADragKeepsWhereItIsHeld)
{
    const std::optional<xcb_window_t> pet = launchPet();
    ASSERT_TRUE(pet);
    noteStoredFrameFault(kDefaultWindow);
    const std::optional<QRect> held = dragWithoutRelease(*pet);
    ASSERT_TRUE(held);

    // Held still with the button down. The last step is saved a quarter of a second after the
    // save before it at the latest; the rest of the wait is margin for a machine loaded by the
    // sanitizers and by the tests that run beside this one, where the program's timer wakes late.
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(kill()) << "SIGKILL did not end the program";
    EXPECT_EQ(session().storedString(kFrameKey).value_or(QString()).toStdString(), frameText(*held).toStdString());
    ASSERT_TRUE(session().input().release());

    // The next launch reads what the kill left and opens where the pet was held.
    ZorblinInstance &again = session().launch();
    const std::optional<xcb_window_t> reopened = waitForPetWindow(again);
    ASSERT_TRUE(reopened) << "no pet window on the next launch";
    EXPECT_TRUE(waitForGeometry(*reopened, *held, 5s))
        << "opened at " << geometryOf(*reopened).x() << "," << geometryOf(*reopened).y();
    ZORBLIN_E2E_FINISH();
}

TEST_F(DragSaveE2eTest, AKillRightAfterTheDropKeepsWhereThePetWasDropped)
{
    const std::optional<xcb_window_t> pet = launchPet();
    ASSERT_TRUE(pet);
    noteStoredFrameFault(kDefaultWindow);
    const std::optional<QRect> dropped = dragWithoutRelease(*pet);
    ASSERT_TRUE(dropped);

    ASSERT_TRUE(session().input().release());
    // The next thing the program is given: a right click, whose menu it can only open once it
    // has handled the release before it. The kill comes as soon as the menu shows, as a rule
    // before the quarter of a second is up that a save of a move may wait.
    ASSERT_TRUE(openPetMenu(petSquare(*dropped, 1.0).center())) << "no menu on a right click on the pet";
    ASSERT_TRUE(kill()) << "SIGKILL did not end the program";
    EXPECT_EQ(session().storedString(kFrameKey).value_or(QString()).toStdString(), frameText(*dropped).toStdString());
    ZORBLIN_E2E_FINISH();
}
