#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QJsonObject>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
constexpr int kIdleRow = 0;
constexpr int kRunRightRow = 1;
constexpr int kRunLeftRow = 2;

const QJsonObject kCodedPetSelected {{QStringLiteral("settings.selectedPetID"), QStringLiteral("coded")}};

} // namespace

TEST_F(ZorblinE2eTest, DraggingThePetLeftRunsLeftAndTheNextLaunchOpensWhereItWasDropped)
{
    installCodedPet(QStringLiteral("coded"), QStringLiteral("Coded"));
    ASSERT_TRUE(session().writeDefaults(kCodedPetSelected));
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForIdleCodedPet(zorblin, kDefaultWindow);
    ASSERT_TRUE(pet);
    const auto square = [&] { return petSquare(geometryOf(*pet), 1.0); };
    noteStoredFrameFault(kDefaultWindow);
    if (hasKnownFault()) {
        // A drag starts from where the program believes the window is; here that is wrong.
        GTEST_SKIP() << knownFaults().toStdString();
    }

    // Held down on the pet and moved left in steps: the window follows every step, and the
    // pet runs left while it is dragged.
    constexpr int kStep = 15;
    constexpr int kSteps = 20;
    const QPoint grip = square().center();
    ASSERT_TRUE(movePointer(grip));
    ASSERT_TRUE(session().input().press());
    QList<PetSheet::Cell> seen;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint pointer = grip - QPoint(step * kStep, 0);
        ASSERT_TRUE(movePointer(pointer));
        const QRect expected = kDefaultWindow.translated(-step * kStep, 0);
        const bool followed
            = eventually([&] { return geometryOf(*pet) == expected || atFaultCorner(geometryOf(*pet)); }, 5s);
        if (atFaultCorner(geometryOf(*pet))) {
            ASSERT_TRUE(session().input().release());
            noteFault(QStringLiteral("the drag moved the window from the top-left corner"));
            GTEST_SKIP() << knownFaults().toStdString();
        }
        ASSERT_TRUE(followed) << "step " << step << ": the window is at " << geometryOf(*pet).x() << ","
                              << geometryOf(*pet).y() << " instead of " << expected.x() << "," << expected.y();
        if (const std::optional<PetSheet::Cell> cell = shownCell(square())) {
            seen.append(*cell);
        }
    }
    // The last steps may still be on their way to the screen; give the frame a moment to show.
    const bool ranLeft
        = std::any_of(seen.cbegin(), seen.cend(), [](const auto &cell) { return cell.row == kRunLeftRow; })
        || waitForCell(
            square, [](const PetSheet::Cell &cell) { return cell.row == kRunLeftRow; }, 2s, &seen);
    ASSERT_TRUE(session().input().release());
    EXPECT_TRUE(ranLeft) << "no running-left frame while dragged";
    EXPECT_FALSE(std::any_of(seen.cbegin(), seen.cend(), [](const auto &cell) { return cell.row == kRunRightRow; }))
        << "a running-right frame while dragged left";

    const QRect dropped = kDefaultWindow.translated(-kSteps * kStep, 0);
    EXPECT_TRUE(waitForStored(QStringLiteral("window.pet.frame"), frameText(dropped)))
        << "stored " << session().storedString(QStringLiteral("window.pet.frame")).value_or(QString()).toStdString();
    EXPECT_TRUE(waitForCell(
        square, [](const PetSheet::Cell &cell) { return cell.row == kIdleRow; }, 10s))
        << "the pet does not settle after the drag";

    // Quit from the pet's menu: Up wraps to the last entry.
    ASSERT_TRUE(openPetMenu(square().center())) << "no menu on a right click on the pet";
    ASSERT_TRUE(pressKeys({QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(zorblin.waitForExit(30s)) << "Quit did not end the program";
    EXPECT_TRUE(zorblin.exitedNormally());
    EXPECT_EQ(zorblin.exitCode(), 0);
    EXPECT_EQ(session().storedString(QStringLiteral("window.pet.frame")), frameText(dropped));

    ZorblinInstance &again = session().launch();
    const std::optional<xcb_window_t> reopened = waitForPetWindow(again);
    ASSERT_TRUE(reopened) << "no pet window on the next launch";
    EXPECT_TRUE(waitForGeometry(*reopened, dropped, 5s))
        << "opened at " << geometryOf(*reopened).x() << "," << geometryOf(*reopened).y();
    ZORBLIN_E2E_FINISH();
}

TEST_F(ZorblinE2eTest, AClickPlaysAReactionAndInLowerDistractionModeOnlyABlink)
{
    installCodedPet(QStringLiteral("coded"), QStringLiteral("Coded"));
    ASSERT_TRUE(session().writeDefaults(kCodedPetSelected));
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";
    // Clicks go where the window is on screen, whatever the program believes.
    const auto square = [&] { return petSquare(geometryOf(*pet), 1.0); };
    const auto isIdle = [](const PetSheet::Cell &cell) { return cell.row == kIdleRow; };
    ASSERT_TRUE(waitForCell(square, isIdle, 10s)) << "the coded pet is not drawn";

    // A reaction lasts until the next pass of the once-a-second cycle, which may come at once and
    // end it before it is drawn; a person would click again, and so does the test.
    const auto clickUntil
        = [&](const std::function<bool(const PetSheet::Cell &)> &accept, QList<PetSheet::Cell> *seen) {
              for (int attempt = 0; attempt < 3; ++attempt) {
                  if (!clickAt(square().center())) {
                      return false;
                  }
                  if (waitForCell(square, accept, 1500ms, seen)) {
                      return true;
                  }
              }
              return false;
          };
    EXPECT_TRUE(clickUntil([](const PetSheet::Cell &cell) { return cell.row != kIdleRow; }, nullptr))
        << "a click on the pet plays nothing";
    EXPECT_TRUE(waitForCell(square, isIdle, kReactionBound)) << "the reaction does not end";

    // Lower-distraction mode from the pet's menu: the second entry the keys reach, since "Show
    // Pet" is disabled while the pet shows.
    ASSERT_TRUE(openPetMenu(square().center())) << "no menu on a right click on the pet";
    ASSERT_TRUE(pressKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitForStored(QStringLiteral("settings.lowerDistractionMode"), true));

    // The quiet loop holds its first frame for six seconds before it blinks on its own; click
    // right as that still stretch begins, so a blink within it is the click's.
    QList<PetSheet::Cell> seen;
    const auto isCell = [](int column) {
        return [column](const PetSheet::Cell &cell) { return cell.row == kIdleRow && cell.column == column; };
    };
    ASSERT_TRUE(waitForCell(square, isCell(5), 20s)) << "the quiet loop never blinks";
    ASSERT_TRUE(waitForCell(square, isCell(0), 10s));
    EXPECT_TRUE(clickUntil(isCell(4), &seen)) << "the click does not blink";
    // Whatever follows within the next moments stays on the still and blinking frames.
    static_cast<void>(waitForCell(
        square, [](const PetSheet::Cell &) { return false; }, 2s, &seen));
    for (const PetSheet::Cell &cell : std::as_const(seen)) {
        EXPECT_TRUE(cell.row == kIdleRow && (cell.column == 0 || cell.column == 4 || cell.column == 5))
            << "lower-distraction mode shows " << toString(cell).toStdString();
    }
    EXPECT_TRUE(zorblin.isRunning());
    noteStoredFrameFault(geometryOf(*pet));
    ZORBLIN_E2E_FINISH();
}
