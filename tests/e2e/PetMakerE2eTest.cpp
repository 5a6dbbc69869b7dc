/*
 * Tests the program from the side of someone who makes pets. The first test runs it as a
 * command-line tool in a temporary home and compares exit codes and printed text. The other two
 * run it on the desktop through the shared session: they change files in the pets folder while it
 * runs, then read the effect from the pixels of the pet or from the stored settings. Such effects
 * arrive in their own time, so they are polled for up to a bound.
 */
#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// The left edge is 1280 - 176 - 24 = 1080, which leaves a gap of 24 to the right edge of a screen
// 1280 wide.
const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
// Cells no animation shows, so only a sheet saved anew can put their colours on screen.
constexpr PetSheet::Cell kFirstSavedColour {8, 7};
constexpr PetSheet::Cell kSecondSavedColour {3, 7};
// How soon a saved sheet must be on screen.
constexpr auto kReloadBound = 2s;
constexpr int kSheetCellSide = 16;

struct ProgramRun
{
    // Stays -1 when the run does not end normally, so it equals none of the exit codes the test
    // expects.
    int status = -1;
    QString out;
    QString err;
};

// The program as a maker runs it in a terminal: no display, no session bus.
ProgramRun runProgram(const QStringList &arguments, const QString &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test may itself run under a display; had the child inherited these, the run would prove
    // nothing about working without one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // Points at a socket that nothing here creates, so connecting fails. With the variable merely
    // unset, a D-Bus library might go looking for a bus on its own.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + "/no-bus");
    environment.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZORBLIN_E2E_PROGRAM), arguments);
    ProgramRun run;
    // True for a program that did not start, is still running after 60 seconds or crashed. The
    // second wait lets a killed process end before the QProcess is destroyed; the output is
    // dropped.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Gives every cell the same colour, so the screen decodes to `colour` whichever frame is being
// drawn. The coded sheet only supplies the size and format, since fill() replaces all its pixels.
QImage filledSheet(const PetSheet::Cell &colour)
{
    QImage sheet = PetSheet::coded(kSheetCellSide);
    sheet.fill(PetSheet::cellColour(colour));
    return sheet;
}

} // namespace

// The runs share one home and build on each other: new-pet makes the folder that check-pet then
// accepts and that a second new-pet must refuse. The expected exit codes are 0 for success, 1 for
// a pet that cannot be used or made, and 2 for a call without its directory.
TEST(PetMakerProgram, ChecksAndMakesPetsWithoutADisplayOrABus)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString pets = home.filePath(QStringLiteral(".zavuz/pets"));
    const QString broken = QDir(pets).filePath(QStringLiteral("broken"));
    // No sheet bytes are given, so pet.json names a file that does not exist; that is the single
    // error expected below.
    ASSERT_TRUE(PetSheet::writePackage(
        broken, QStringLiteral("broken"), QStringLiteral("Broken"), QStringLiteral("missing.png"), std::nullopt));

    const ProgramRun leftOut = runProgram({QStringLiteral("check-pet"), broken}, home.path());
    EXPECT_EQ(leftOut.status, 1) << leftOut.err.toStdString();
    // The whole output is compared, so an extra warning or a changed count fails too.
    EXPECT_EQ(leftOut.out,
        QStringLiteral(
            R"(error: pet.json: spritesheetPath "missing.png" names nothing — save the sheet under that name in the package, or change the path)"
            "\n%1: left out of the pet list — 1 error to fix\n")
            .arg(broken));
    EXPECT_EQ(leftOut.err, QString());

    const QString made = QDir(pets).filePath(QStringLiteral("tofu"));
    const ProgramRun newPet = runProgram({QStringLiteral("new-pet"), made}, home.path());
    EXPECT_EQ(newPet.status, 0) << newPet.err.toStdString();
    const QString contactSheet = home.filePath(QStringLiteral("tofu.png"));
    const ProgramRun ready
        = runProgram({QStringLiteral("check-pet"), made, QStringLiteral("--contact-sheet"), contactSheet}, home.path());
    EXPECT_EQ(ready.status, 0) << ready.err.toStdString();
    EXPECT_EQ(ready.out,
        QStringLiteral("%1: ready — Zorblin lists and draws this pet\ncontact sheet: %2\n").arg(made, contactSheet));
    // QImage is null when the file is absent or is not a readable picture, so this checks both.
    EXPECT_FALSE(QImage(contactSheet).isNull());
    EXPECT_EQ(runProgram({QStringLiteral("new-pet"), made}, home.path()).status, 1) << "pet.json is never overwritten";

    const QString builtin = QStringLiteral(ZORBLIN_SOURCE_DIR "/resources/BuiltinPets/viza");
    EXPECT_EQ(runProgram({QStringLiteral("check-pet"), builtin}, home.path()).status, 0);
    EXPECT_EQ(runProgram({QStringLiteral("check-pet")}, home.path()).status, 2);
    const ProgramRun help = runProgram({QStringLiteral("--help")}, home.path());
    EXPECT_TRUE(help.out.contains(QStringLiteral("check-pet DIR [--contact-sheet FILE.png]")))
        << help.out.toStdString();
}

TEST_F(ZorblinE2eTest, ASavedSheetOfTheShownPetIsDrawnWithinTwoSeconds)
{
    installCodedPet(QStringLiteral("coded"), QStringLiteral("Coded"));
    ASSERT_TRUE(
        session().writeDefaults(QJsonObject {{QStringLiteral("settings.selectedPetID"), QStringLiteral("coded")}}));
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForIdleCodedPet(zorblin, kDefaultWindow);
    ASSERT_TRUE(pet);
    const auto square = [&] { return petSquare(geometryOf(*pet), 1.0); };
    const QString sheetPath = QDir(session().petsPath()).filePath(QStringLiteral("coded/sheet.png"));

    // Saved as editors do, a new file renamed over the old one.
    {
        // QSaveFile writes to a temporary file, and only commit() renames it over the sheet; until
        // then the old sheet stays in place.
        QSaveFile sheet(sheetPath);
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        ASSERT_TRUE(filledSheet(kFirstSavedColour).save(&sheet, "PNG"));
        ASSERT_TRUE(sheet.commit());
    }
    EXPECT_TRUE(waitForCell(
        square, [](const PetSheet::Cell &cell) { return cell == kFirstSavedColour; }, kReloadBound))
        << "the replaced sheet is not drawn";

    // Then written in place: the program follows the new file, not the one it replaced.
    {
        // The block closes the file before the wait begins, so everything is flushed by then. The
        // colour differs from the first one, so a picture left from the earlier save cannot pass.
        QFile sheet(sheetPath);
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(filledSheet(kSecondSavedColour).save(&sheet, "PNG"));
    }
    EXPECT_TRUE(waitForCell(
        square, [](const PetSheet::Cell &cell) { return cell == kSecondSavedColour; }, kReloadBound))
        << "the sheet written in place is not drawn";
    session().saveScreenshot(QStringLiteral("reloaded"));
    EXPECT_TRUE(zorblin.isRunning());
    ZORBLIN_E2E_FINISH();
}

TEST_F(ZorblinE2eTest, APackageDroppedInWhileSettingsIsOpenJoinsThePetPicker)
{
    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(waitForPetWindow(zorblin)) << "no pet window";
    ASSERT_TRUE(openSettingsFromTray(zorblin));

    // The language picker has the focus first; the pet picker is next. ViZa is its only pet.
    ASSERT_TRUE(pressKeys({QStringLiteral("Tab"), QStringLiteral("Down")}));
    // Taken before the package exists, so that finding "late" later can only come from the
    // installation.
    EXPECT_NE(
        session().storedString(QStringLiteral("settings.selectedPetID")).value_or(QString()), QStringLiteral("late"));

    installCodedPet(QStringLiteral("late"), QStringLiteral("Late"));
    // Down picks the next pet once the picker offers one.
    EXPECT_TRUE(eventually(
        [&] {
            // Pressed anew on each try, since a key that comes before the picker has the new pet
            // changes nothing. Tab is not repeated, as it would move the focus away.
            return pressKeys({QStringLiteral("Down")})
                && session().storedString(QStringLiteral("settings.selectedPetID")) == QStringLiteral("late");
        },
        kReactionBound, 250ms))
        << "the package dropped in is not offered";
    EXPECT_TRUE(zorblin.isRunning());
    ZORBLIN_E2E_FINISH();
}
