/*
 * Puts damaged or out-of-range data in place before the launch and checks from outside that the
 * program stays up and falls back to something usable. Each test prepares the session first and
 * launches second, so that the program meets the bad data as it starts. What it did is then read
 * from its window geometry, the pixels on the screen, the stored defaults and the tray menu. The
 * pet picker is driven with real key presses, and each step is checked both in the stored
 * selection and in what is drawn.
 */
#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"
#include "tests/support/HugePng.h"

#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace {

// The left edge is 1280 - 176 - 24 = 1080, so the window ends 24 short of a width of 1280 and
// starts 24 from the top.
const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));

// Something is drawn in the square, and it is not a frame of a coded sheet: the placeholder.
bool drawsPlaceholder(const X11Probe &x11, const QRect &square)
{
    const QImage pixels = x11.grab(square);
    // The grabbed image has its own origin, so the cell is looked for at (0, 0) and not at the
    // square's place on the screen. A failed grab counts as no placeholder.
    if (pixels.isNull() || PetSheet::shownCell(pixels, QRect(QPoint(0, 0), square.size()))) {
        return false;
    }
    int drawn = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // The background is looked up by screen position: pixel (3, 4) of a square at (1080,
            // 24) is compared with the background at (1083, 28).
            drawn += pixels.pixel(x, y) != X11Probe::backgroundPixel(square.x() + x, square.y() + y) ? 1 : 0;
        }
    }
    // The threshold keeps an empty square, or one with a few stray pixels, from passing as a drawn
    // placeholder.
    return drawn > 500;
}

} // namespace

TEST_F(ZorblinE2eTest, ACorruptDefaultsFileAndBrokenPetPackagesLeaveDefaultsAndOnlyUsablePets)
{
    // The scale of 2 stands before the broken part, so a parser that kept what it had read so far
    // would open a window wider than 176 and fail the geometry check below.
    const QByteArray corrupt("{ \"settings.petScale\": 2, this is not JSON");
    ASSERT_TRUE(session().writeDefaultsFile(corrupt));
    const QDir pets(session().petsPath());
    // The two usable pets sort before and after the unusable ones, so the walk through the picker
    // has to pass over the sheets that cannot be drawn and still recover.
    installCodedPet(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    installCodedPet(QStringLiteral("mochi"), QStringLiteral("Mochi"));
    // Listed, since its sheet is there, but it cannot be decoded.
    ASSERT_TRUE(PetSheet::writePackage(pets.filePath(QStringLiteral("broken")), QStringLiteral("broken"),
        QStringLiteral("Broken"), QStringLiteral("sheet.png"), QByteArray("\x89PNG\r\n\x1a\n this is no image")));
    // A sheet beyond every allocation limit.
    ASSERT_TRUE(PetSheet::writePackage(pets.filePath(QStringLiteral("huge")), QStringLiteral("huge"),
        QStringLiteral("Huge"), QStringLiteral("sheet.png"), hugePng(64000, 72000)));
    // A sheet outside its package, though a real image: never listed.
    ASSERT_TRUE(PetSheet::writePackage(pets.filePath(QStringLiteral("escape")), QStringLiteral("escape"),
        QStringLiteral("Escape"), QStringLiteral("../../outside.png"), std::nullopt));
    // From the package directory, "../../" climbs to the parent of the pets directory. The image
    // placed there is a proper coded sheet, so its location is the only reason to leave the pet
    // out.
    QFile outside(session().homePath() + QStringLiteral("/.zavuz/outside.png"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(PetSheet::png(PetSheet::coded(kCodedCellSide)));
    outside.close();

    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";
    EXPECT_TRUE(waitForGeometry(*pet, kDefaultWindow, 5s))
        << "opened at " << frameText(geometryOf(*pet)).toStdString() << " instead of the default frame";
    // The corrupt file is kept aside, as it was.
    const QStringList kept = QDir(QFileInfo(session().defaultsFilePath()).path())
                                 .entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files);
    // This stops the test before first() is called on an empty list.
    ASSERT_EQ(kept.size(), 1) << "the corrupt file is not kept aside";
    QFile keptFile(QFileInfo(session().defaultsFilePath()).dir().filePath(kept.first()));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), corrupt);

    // Walk the pet picker: only the built-in pet and the usable packages, in name order.
    ASSERT_TRUE(openSettingsFromTray(zorblin));
    // The arrow keys below go to whatever has the keyboard focus; this Tab brings it to the
    // picker.
    ASSERT_TRUE(pressKeys({QStringLiteral("Tab")}));
    // Evaluated anew on each poll, so it follows the window if it moves. It gives an empty
    // rectangle while no pet window is viewable.
    const auto square = [&] {
        const std::optional<xcb_window_t> shown = viewableWindow(zorblin, QStringLiteral("Zorblin"));
        return shown ? petSquare(geometryOf(*shown), 1.0) : QRect();
    };
    struct Step
    {
        const char *key;
        const char *selected;
        bool coded;
    };
    // Down past the last entry changes nothing, so the Up after it lands on the one before.
    const Step steps[] = {
        {"Down", "alpha", true},
        {"Down", "broken", false},
        {"Down", "huge", false},
        {"Down", "mochi", true},
        {"Down", "mochi", true},
        {"Up", "huge", false},
    };
    // The first Down leaves the built-in pet, which is selected by default. "Escape" would sort
    // between "Broken" and "Huge", so going straight from broken to huge shows that it is not
    // listed.
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.key) + " to " + step.selected);
        ASSERT_TRUE(pressKeys({QString::fromLatin1(step.key)}));
        EXPECT_TRUE(waitForStored(QStringLiteral("settings.selectedPetID"), QString::fromLatin1(step.selected)))
            << "selected "
            << session().defaults().value(QStringLiteral("settings.selectedPetID")).toString().toStdString();
        // Which frame is showing does not matter, so the predicate accepts every cell; it is
        // enough that the sheet is recognised.
        if (step.coded) {
            EXPECT_TRUE(waitForCell(
                square, [](const PetSheet::Cell &) { return true; }, 10s))
                << "the pet's sheet is not drawn";
        } else {
            EXPECT_TRUE(eventually([&] { return drawsPlaceholder(session().x11(), square()); }, 10s))
                << "no placeholder for a sheet that cannot be drawn";
        }
        ASSERT_TRUE(zorblin.isRunning());
    }
    if (const std::optional<xcb_window_t> shown = viewableWindow(zorblin, QStringLiteral("Zorblin"))) {
        noteStoredFrameFault(geometryOf(*shown));
    }
    ZORBLIN_E2E_FINISH();
}

TEST_F(ZorblinE2eTest, AFrameOffEveryScreenAndOutOfRangeValuesFallBackToWhatFits)
{
    // This file is valid JSON, so each value has to be rejected or limited on its own.
    ASSERT_TRUE(session().writeDefaults({
        {QStringLiteral("window.pet.frame"), QStringLiteral("{{5000, 5000}, {176, 224}}")},
        {QStringLiteral("settings.petScale"), 99},
        {QStringLiteral("settings.language"), QStringLiteral("klingon")},
    }));
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";
    // The largest scale, 3: a 528 x 576 window at the default place.
    const QRect expected = screenRect(QRectF(1280 - 528 - 24, 24, 528, 576));
    // The left edge is 1280 - 528 - 24 = 728. Only the width is three times that of scale 1; the
    // height is 576, not 3 * 224 = 672.
    EXPECT_TRUE(waitForGeometry(*pet, expected, 5s)) << "opened at " << frameText(geometryOf(*pet)).toStdString();
    // An unknown language follows the system, which speaks English here.
    ASSERT_TRUE(waitForTray()) << "no icon in the tray";
    const std::optional<QList<TrayMenu::Entry>> entries = session().tray().open();
    ASSERT_TRUE(entries);
    EXPECT_TRUE(TrayMenu::labels(*entries).contains(QStringLiteral("Settings")))
        << TrayMenu::labels(*entries).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(zorblin.isRunning());
    ZORBLIN_E2E_FINISH();
}
