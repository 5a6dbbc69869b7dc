/*
 * Checks the art pipeline at three levels: the pictures and JSON in the source tree, the parser
 * and checker called directly, and the generator program run as a child process. The picture tests
 * load PNGs through one decoding helper, so comparisons happen in a single pixel format. The sheet
 * is loaded once and shared, and it supplies the reference colours and cells for the icon tests.
 * Parser and checker tests build their input from a tiny art source instead, which keeps them
 * independent of the real drawing. After a change to the art or the generator, the files in the
 * tree must be regenerated before these tests pass.
 */
#include "SpriteGenerator.h"
#include "SpriteArt.h"
#include "tests/support/IconContrast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The source folder is fixed when the test is compiled, so lookups of files in the tree do not
// depend on the directory the test is started from.
const QString kSourceDir = QStringLiteral(ZORBLIN_SOURCE_DIR);
// The grid these tests expect, stated here independently of the generator. cell() divides by both
// numbers, so a change of layout has to be made here as well.
constexpr int kColumns = 8;
constexpr int kRows = 9;

// Returns a null image when the file is missing or unreadable, which callers catch by testing
// isNull() or the size. The conversion puts palette, opaque and alpha PNGs on the same footing:
// QImage's == also compares formats, and ARGB32 keeps colours unmultiplied, so pixel() gives exact
// values.
QImage decoded(const QString &path)
{
    const QImage image(path);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

QImage committed(const char *relativePath)
{
    return decoded(QDir(kSourceDir).filePath(QLatin1String(relativePath)));
}

// The first pixel where two pictures differ, or nothing when they are the same.
std::string difference(const QImage &expected, const QImage &actual)
{
    // Sizes go first because the loop below takes its bounds from the expected picture and would
    // otherwise read past a smaller actual one. Two null images have equal sizes and no pixels, so
    // they count as the same; the generator comparison therefore asserts that both are loaded
    // before it comes here.
    if (expected.size() != actual.size()) {
        return "size " + std::to_string(expected.width()) + "x" + std::to_string(expected.height()) + " vs "
            + std::to_string(actual.width()) + "x" + std::to_string(actual.height());
    }
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return {};
}

// The position is a column and a row, not pixels. With 32-pixel cells, {1, 2} copies the square
// that starts at (32, 64). The divisions drop any remainder, so cells line up only if the sheet is
// a whole number of cells each way, which the grid test checks. A null sheet gives a null cell.
QImage cell(const QImage &sheet, QPoint position)
{
    const int width = sheet.width() / kColumns;
    const int height = sheet.height() / kRows;
    return sheet.copy(position.x() * width, position.y() * height, width, height);
}

// The function-local static decodes the PNG on the first call and hands out the same image
// afterwards. A failed load is remembered too, as a null image, so the tests assert on it before
// reading pixels.
const QImage &committedSheet()
{
    static const QImage sheet = committed(SpriteGenerator::kSpriteSheetPath);
    return sheet;
}

QList<QString> menuBarIconPaths()
{
    QList<QString> paths;
    for (const int size : SpriteGenerator::kMenuBarIconSizes) {
        paths << SpriteGenerator::menuBarIconPath(size, 1) << SpriteGenerator::menuBarIconPath(size, 2);
    }
    return paths;
}

// Pixels are compared rather than file bytes, so a PNG encoder that packs the same picture
// differently does not count as a change. The run writes to a temporary folder and leaves the tree
// untouched.
TEST(VizaSpriteSheet, CommittedFilesMatchAFreshRunOfTheGenerator)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    QProcess generator;
    // The output root is the program's one argument; with none or two it exits with code 2, as the
    // last test checks.
    generator.start(QStringLiteral(SPRITEGEN_PROGRAM), {output.path()});
    // This is false on a timeout and also when the program could not be started, so the exit code
    // is read only after a real run.
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    // Both images must be non-null before they are compared, because difference() would find two
    // missing files equal.
    for (const char *path : {SpriteGenerator::kSpriteSheetPath, SpriteGenerator::kContactSheetPath,
             SpriteGenerator::kPortraitPath, SpriteGenerator::kApplicationIconPath}) {
        SCOPED_TRACE(path);
        const QImage fresh = decoded(QDir(output.path()).filePath(QLatin1String(path)));
        const QImage inTree = committed(path);
        ASSERT_FALSE(fresh.isNull());
        ASSERT_FALSE(inTree.isNull()) << "not committed; run the viza-art target";
        EXPECT_EQ(difference(fresh, inTree), "") << "stale; run the viza-art target";
    }
    for (const QString &path : menuBarIconPaths()) {
        SCOPED_TRACE(path.toStdString());
        const QImage fresh = decoded(QDir(output.path()).filePath(path));
        const QImage inTree = decoded(QDir(kSourceDir).filePath(path));
        ASSERT_FALSE(fresh.isNull());
        ASSERT_FALSE(inTree.isNull()) << "not committed; run the viza-art target";
        EXPECT_EQ(difference(fresh, inTree), "") << "stale; run the viza-art target";
    }
    for (const int size : SpriteGenerator::kApplicationIconSizes) {
        const QString path = SpriteGenerator::applicationIconPath(size);
        SCOPED_TRACE(path.toStdString());
        const QImage fresh = decoded(QDir(output.path()).filePath(path));
        const QImage inTree = decoded(QDir(kSourceDir).filePath(path));
        ASSERT_FALSE(fresh.isNull());
        ASSERT_FALSE(inTree.isNull()) << "not committed; run the viza-art target";
        EXPECT_EQ(difference(fresh, inTree), "") << "stale; run the viza-art target";
    }

    // EXPECT is used because ASSERT returns from the enclosing function without a value, which
    // does not compile in a lambda that returns an object. Text that is not valid JSON reads as an
    // empty object here; the package test below checks that the file in the tree parses.
    const auto readJson = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    // Comparing parsed objects ignores key order and white space, so only names and values matter.
    EXPECT_EQ(readJson(QDir(output.path()).filePath(QLatin1String(SpriteGenerator::kPetJsonPath))),
        readJson(QDir(kSourceDir).filePath(QLatin1String(SpriteGenerator::kPetJsonPath))));
}

TEST(VizaSpriteSheet, PackageDescribesTheBuiltinKittenAndNamesItsSheet)
{
    const QString packagePath = QDir(kSourceDir).filePath(QLatin1String(SpriteGenerator::kPetJsonPath));
    QFile file(packagePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The parse error is collected separately because fromJson() reports failure as an empty
    // document, which would otherwise show up as a string of missing values.
    QJsonParseError error {};
    const QJsonObject package = QJsonDocument::fromJson(file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);

    EXPECT_EQ(package.value(QStringLiteral("id")).toString(), QStringLiteral("viza"));
    EXPECT_EQ(package.value(QStringLiteral("displayName")).toString(), QStringLiteral("ViZa"));
    EXPECT_EQ(
        package.value(QStringLiteral("description")).toString(), QStringLiteral("Built-in pixel-art Siamese kitten"));
    const QString sheetPath = package.value(QStringLiteral("spritesheetPath")).toString();
    ASSERT_FALSE(sheetPath.isEmpty());
    EXPECT_TRUE(QFileInfo(sheetPath).isRelative());
    // The sheet's path is resolved from the folder that holds the package, not from the working
    // directory. Canonical paths then compare the files themselves, however the two paths are
    // spelled.
    EXPECT_EQ(QFileInfo(QFileInfo(packagePath).dir().filePath(sheetPath)).canonicalFilePath(),
        QFileInfo(QDir(kSourceDir).filePath(QLatin1String(SpriteGenerator::kSpriteSheetPath))).canonicalFilePath());
}

TEST(VizaSpriteSheet, IsAnEightByNineGridOfSmallSquareCells)
{
    const QImage &sheet = committedSheet();
    ASSERT_FALSE(sheet.isNull());
    // A remainder here would make cell() cut in the wrong places, with the error growing towards
    // the right and bottom of the sheet.
    EXPECT_EQ(sheet.width() % kColumns, 0);
    EXPECT_EQ(sheet.height() % kRows, 0);
    EXPECT_EQ(sheet.width() / kColumns, sheet.height() / kRows);
    // Together with the limit below, this bounds the cell size. At four bytes a pixel, 4 MiB holds
    // 1,048,576 pixels; 72 square cells of 120 pixels take 1,036,800 and fit, while cells of 121
    // take 1,054,152 and do not.
    EXPECT_GE(sheet.width() / kColumns, 16);
    // Decoded, the sheet stays small: a few megabytes at the very most.
    EXPECT_LE(qint64(sheet.width()) * sheet.height() * 4, 4 * 1024 * 1024);
}

TEST(VizaSpriteSheet, IsCrispPixelArtInTheKittensPalette)
{
    const QImage &sheet = committedSheet();
    ASSERT_FALSE(sheet.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            const QRgb pixel = sheet.pixel(x, y);
            // ASSERT ends the test at the first bad pixel; EXPECT could print thousands of
            // failures for one smoothed sheet.
            ASSERT_TRUE(qAlpha(pixel) == 0 || qAlpha(pixel) == 255) << "partly transparent at " << x << ", " << y;
            // Clear pixels are left out, so whatever colour value they carry does not use up the
            // palette limit checked below.
            if (qAlpha(pixel) == 255) {
                colours.insert(pixel);
            }
        }
    }
    // A smoothed or blurred copy would bring in hundreds of blended colours.
    EXPECT_LE(colours.size(), 24);
    // Cream body and head, dark brown points and mask, blue eyes.
    for (const QRgb colour :
        {qRgb(227, 199, 148), qRgb(240, 214, 163), qRgb(48, 33, 31), qRgb(61, 41, 36), qRgb(82, 199, 255)}) {
        EXPECT_TRUE(colours.contains(colour)) << std::hex << colour;
    }
}

TEST(VizaSpriteSheet, RunningLeftIsTheRunningRightDrawnMirrored)
{
    const QImage &sheet = committedSheet();
    ASSERT_FALSE(sheet.isNull());
    // Each cell is flipped on its own, so column 3 of row 2 is compared with column 3 of row 1 and
    // the animation keeps its order. Flipping the whole row at once would also reverse the
    // sequence of frames.
    for (int column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(cell(sheet, {column, 2}), cell(sheet, {column, 1}).mirrored(true, false));
    }
}

// The tray icons as committed, with the size in pixels each must have.
QList<std::pair<QString, int>> committedMenuBarIcons()
{
    // The pixel size is points times density: 22 yields a 22-pixel and a 44-pixel entry.
    QList<std::pair<QString, int>> icons;
    for (const int size : SpriteGenerator::kMenuBarIconSizes) {
        for (const int pixelRatio : {1, 2}) {
            icons.append({SpriteGenerator::menuBarIconPath(size, pixelRatio), size * pixelRatio});
        }
    }
    return icons;
}

TEST(VizaMenuBarIcon, IsTheKittensHeadInItsOwnColoursCrispAtEveryTraySizeAndTwiceThat)
{
    EXPECT_EQ(SpriteGenerator::menuBarIconPath(22, 1), QStringLiteral("resources/ZorblinMenuBarIcon-22.png"));
    EXPECT_EQ(SpriteGenerator::menuBarIconPath(22, 2), QStringLiteral("resources/ZorblinMenuBarIcon-22@2x.png"));
    const QImage &sheet = committedSheet();
    ASSERT_FALSE(sheet.isNull());
    // The edge colour is put in by hand because the generator adds that ring around the head, so
    // the sheet need not contain it. The rest of the allowed colours come from the sheet's opaque
    // pixels.
    QSet<QRgb> allowed {SpriteGenerator::kMenuBarIconEdge};
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            if (qAlpha(sheet.pixel(x, y)) == 255) {
                allowed.insert(sheet.pixel(x, y));
            }
        }
    }
    for (const auto &[path, pixels] : committedMenuBarIcons()) {
        SCOPED_TRACE(path.toStdString());
        const QImage icon = decoded(QDir(kSourceDir).filePath(path));
        // This also catches a file that failed to load, since a null image measures 0 x 0, and it
        // keeps the pixel loops below within the picture.
        ASSERT_EQ(icon.size(), QSize(pixels, pixels));
        QSet<QRgb> colours;
        int opaque = 0;
        for (int y = 0; y < pixels; ++y) {
            for (int x = 0; x < pixels; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                if (qAlpha(pixel) == 0) {
                    continue;
                }
                // A scaled or tinted copy would bring in soft edges and blended colours.
                ASSERT_EQ(qAlpha(pixel), 255) << "partly transparent at " << x << ", " << y;
                ASSERT_TRUE(allowed.contains(pixel)) << "blended colour at " << x << ", " << y;
                // Being allowed is not enough: the colours actually seen are gathered so that the
                // key ones can be required afterwards. An icon of a single palette colour would
                // pass the check above and fail there.
                colours.insert(pixel);
                ++opaque;
            }
        }
        // Cream face, dark points and mask, blue eyes, ringed with the light edge.
        for (const QRgb colour : {qRgb(240, 214, 163), qRgb(48, 33, 31), qRgb(61, 41, 36), qRgb(82, 199, 255),
                 SpriteGenerator::kMenuBarIconEdge}) {
            EXPECT_TRUE(colours.contains(colour)) << std::hex << colour;
        }
        EXPECT_GT(opaque, pixels * pixels / 2) << "the head fills most of the icon";
        // Alpha8 keeps the coverage and drops the colours, so the silhouette must be symmetrical
        // while markings inside it may differ from left to right.
        EXPECT_EQ(icon.convertToFormat(QImage::Format_Alpha8),
            icon.mirrored(true, false).convertToFormat(QImage::Format_Alpha8))
            << "the kitten faces us, its outline the same on both sides";
    }
}

TEST(VizaMenuBarIcon, ReadsOnLightAndDarkPanelsAlike)
{
    // The two extremes and a middle grey. A dark outline alone could vanish on black and a light
    // edge alone on white, so the same icon has to pass on each of them.
    const struct
    {
        const char *name;
        QRgb colour;
    } panels[] = {{"white", qRgb(255, 255, 255)}, {"black", qRgb(0, 0, 0)}, {"grey", qRgb(128, 128, 128)}};
    for (const auto &[path, pixels] : committedMenuBarIcons()) {
        const QImage icon = decoded(QDir(kSourceDir).filePath(path));
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        for (const auto &panel : panels) {
            SCOPED_TRACE(path.toStdString() + " on " + panel.name);
            const QList<QPoint> blended
                = IconContrast::blendedPixels(icon, panel.colour, SpriteGenerator::kMenuBarIconEdge);
            EXPECT_TRUE(blended.isEmpty()) << blended.size() << " pixels melt into the panel, the first at "
                                           << blended.value(0).x() << ", " << blended.value(0).y();
            // At least an eighth of the square has to be exceeded: more than 32 pixels for the
            // 16-pixel icon, and more than 1,152 for the 96-pixel one.
            EXPECT_GT(IconContrast::standingOut(icon, panel.colour), pixels * pixels / 8);
        }
    }
}

TEST(VizaApplicationIcon, IsTheIdleKittenWithHardEdgesAtEveryHicolorSize)
{
    // The top left cell of the sheet is the reference for the launcher icons. The null check
    // matters further down, where the cell's width is used as a divisor.
    const QImage idle = cell(committedSheet(), {0, 0});
    ASSERT_FALSE(idle.isNull());
    // Unlike the tray icon test, this set takes in clear pixels as well, so the icon's background
    // must carry the same value as a pixel of the cell.
    QSet<QRgb> idleColours;
    for (int y = 0; y < idle.height(); ++y) {
        for (int x = 0; x < idle.width(); ++x) {
            idleColours.insert(idle.pixel(x, y));
        }
    }
    for (const int size : SpriteGenerator::kApplicationIconSizes) {
        SCOPED_TRACE(size);
        // arg() replaces both places marked %1, so 48 becomes "48x48".
        const QString folder = QStringLiteral("%1x%1").arg(size);
        EXPECT_EQ(SpriteGenerator::applicationIconPath(size), QStringLiteral("data/icons/%1/zorblin.png").arg(folder));
        const QImage icon = decoded(QDir(kSourceDir).filePath(SpriteGenerator::applicationIconPath(size)));
        ASSERT_EQ(icon.size(), QSize(size, size));
        // Nearest neighbour brings in no colour the kitten does not have, and no soft edge.
        int opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                ASSERT_TRUE(idleColours.contains(pixel)) << "blended colour at " << x << ", " << y;
                // Counted for the coverage check below: the 16-pixel icon needs more than 256 / 5
                // = 51 opaque pixels.
                opaque += qAlpha(pixel) == 255 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, size * size / 5) << "the kitten fills a fair part of the icon";
        // A whole multiple of the cell is the cell with every pixel made a square block.
        if (size % idle.width() == 0) {
            // With a 32-pixel cell, size 64 gives a scale of 2, and the icon's last pixel, 63,
            // must come from cell pixel 63 / 2 = 31, the last one there. Sizes that are not a
            // whole multiple, including those smaller than the cell, get just the colour and
            // coverage checks above.
            const int scale = size / idle.width();
            EXPECT_EQ(difference(idle.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation), icon), "");
            EXPECT_EQ(icon.pixel(size - 1, size - 1), idle.pixel((size - 1) / scale, (size - 1) / scale));
        }
    }
    // The single icon the tree has carried so far is the 128-pixel one.
    EXPECT_EQ(difference(committed(SpriteGenerator::kApplicationIconPath),
                  decoded(QDir(kSourceDir).filePath(SpriteGenerator::applicationIconPath(128)))),
        "");
}

// A small art source: a 7 x 7 cell, a 3 x 2 block and a 1 x 1 dot.
QString miniatureArt(const QString &frames)
{
    return QStringLiteral("cell 7 7\n"
                          "outline o\n"
                          "palette\n"
                          "  . none  clear\n"
                          "  o #000000  outline\n"
                          "  a #ff0000  red\n"
                          "  b #00ff00  green\n"
                          "  s #0000ff  blue\n"
                          "end\n"
                          "part block\n"
                          "aab\n"
                          "aaa\n"
                          "end\n"
                          "part dot\n"
                          "s\n"
                          "end\n")
        + frames;
}

TEST(SpriteArt, DrawsLayersInOrderThenOutlinesWhatIsNotOutlineAlready)
{
    // The second dot is marked "after", so it is drawn once the outline is finished. The second
    // frame uses the first as its layer, which exercises nesting and flipping together.
    const auto parsed = SpriteArt::parse(miniatureArt(QStringLiteral("frame base\n"
                                                                     "  block 1 2 flip\n"
                                                                     "  dot 3 3 edge=b\n"
                                                                     "  dot 5 5 after\n"
                                                                     "end\n"
                                                                     "frame copy\n"
                                                                     "  base 0 0 flip\n"
                                                                     "end\n")));
    // The text after << is evaluated only if the assertion fails, which is when the variant holds
    // the message; std::get<QString> on a successful parse would throw.
    ASSERT_TRUE(std::holds_alternative<SpriteArt>(parsed)) << std::get<QString>(parsed).toStdString();
    const SpriteArt &art = std::get<SpriteArt>(parsed);
    const QImage base = art.frame(QStringLiteral("base"));
    ASSERT_EQ(base.size(), QSize(7, 7));

    // An undrawn pixel must be exactly 0, so a leftover colour under zero alpha fails as well.
    const QRgb clear = 0;
    const QRgb outline = qRgb(0, 0, 0);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    const QRgb blue = qRgb(0, 0, 255);
    // The flipped block reads "baa" / "aaa" from (1, 2); the dot's green edge lands on the block
    // but not in empty space; a four-neighbour outline rings it all; the late dot stays bare.
    const std::array<std::array<QRgb, 7>, 7> expected {{
        {clear, clear, clear, clear, clear, clear, clear},
        {clear, outline, outline, outline, clear, clear, clear},
        {outline, green, red, green, outline, clear, clear},
        {outline, red, green, blue, outline, clear, clear},
        {clear, outline, outline, outline, clear, clear, clear},
        {clear, clear, clear, clear, clear, blue, clear},
        {clear, clear, clear, clear, clear, clear, clear},
    }};
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(base.pixel(x, y), expected[std::size_t(y)][std::size_t(x)]) << x << ", " << y;
        }
    }
    // A frame used as a layer brings its finished picture and is not outlined again.
    EXPECT_EQ(art.frame(QStringLiteral("copy")), base.mirrored(true, false));
}

TEST(SpriteArt, ReportsMalformedSourcesByLine)
{
    // A case passes when its message contains the given fragment, which leaves the wording around
    // it free. "block 6 2" would cover columns 6 to 8 of a cell that ends at 6, while "block 0 2"
    // fits but leaves no column on its left for the outline. The last three sources that do not
    // use the shared header spoil or omit something the header itself supplies.
    const struct
    {
        const char *what;
        QString source;
        const char *message;
    } cases[] = {
        {"unknown key", miniatureArt(QStringLiteral("part bad\nz\nend\n")), "lacks"},
        {"ragged grid", miniatureArt(QStringLiteral("part bad\naa\na\nend\n")), "every row must be 2 wide"},
        {"grid without end", miniatureArt(QStringLiteral("part bad\naa\n")), "has no \"end\""},
        {"outside the cell", miniatureArt(QStringLiteral("frame f\n  block 6 2\nend\n")), "reaches outside"},
        {"on the cell edge", miniatureArt(QStringLiteral("frame f\n  block 0 2\nend\n")), "touches the cell edge"},
        {"unknown layer", miniatureArt(QStringLiteral("frame f\n  nothing 2 2\nend\n")), "neither a part nor"},
        {"unknown flag", miniatureArt(QStringLiteral("frame f\n  block 2 2 sideways\nend\n")), "unknown layer flag"},
        {"frame in itself", miniatureArt(QStringLiteral("frame f\n  g 0 0\nend\nframe g\n  f 0 0\nend\n")),
            "contains itself"},
        {"frame twice", miniatureArt(QStringLiteral("frame f\nend\nframe f\nend\n")), "defined twice"},
        {"not a number", miniatureArt(QStringLiteral("frame f\n  block two 2\nend\n")), "not a whole number"},
        {"bad colour", QStringLiteral("cell 7 7\noutline o\npalette\no #12345\nend\n"), "not a colour"},
        {"no outline", QStringLiteral("cell 7 7\npalette\no #123456\nend\n"), "no \"outline\""},
        {"no cell", QStringLiteral("outline o\npalette\no #123456\nend\n"), "no \"cell\""},
        {"wrong icon size", miniatureArt(QStringLiteral("icon i 3\naa\naa\nend\n")), "must be 3 x 3"},
        {"stray text", miniatureArt(QStringLiteral("draw it nicely\n")), "cannot read"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const auto parsed = SpriteArt::parse(testCase.source);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        const QString message = std::get<QString>(parsed);
        // The prefix is required even where a statement is missing altogether, as with "cell" or
        // "outline", so those errors must name a line too.
        EXPECT_TRUE(message.startsWith(QLatin1String("line "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(testCase.message))) << message.toStdString();
    }
}

TEST(SpriteGenerator, RefusesArtThatLeavesAShownCellUndrawnOrEmpty)
{
    // These sources are well formed, so parsing accepts them and check() has to object. Each lacks
    // many other frames too, yet the report must still contain the listed problem: art with just
    // "idle-6" is told that this frame has no cell, and an empty "idle-0" is named although
    // "idle-1" is absent.
    const struct
    {
        const char *what;
        QString frames;
        const char *problem;
    } cases[] = {
        {"missing", QStringLiteral("frame idle-0\n  block 2 2\nend\n"), "no frame \"idle-1\""},
        {"empty", QStringLiteral("frame idle-0\nend\n"), "frame \"idle-0\" is empty"},
        {"off the sheet", QStringLiteral("frame idle-6\n  block 2 2\nend\n"), "has no cell"},
        {"under a shared name", QStringLiteral("frame wake-0\n  block 2 2\nend\n"), "draw it as \"jump-0\""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const auto parsed = SpriteArt::parse(miniatureArt(testCase.frames));
        ASSERT_TRUE(std::holds_alternative<SpriteArt>(parsed));
        const auto problem = SpriteGenerator::check(std::get<SpriteArt>(parsed));
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->contains(QLatin1String(testCase.problem))) << problem->toStdString();
    }
}

TEST(SpriteGenerator, ProgramFailsWithoutAWritableOutputRoot)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // An ordinary file stands where the output folder should be. Nothing can be created beneath
    // it, whatever rights the user running the test has, which a read-only folder would not
    // guarantee.
    const QString plainFile = scratch.filePath(QStringLiteral("file"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Exit code 2 means a wrong number of arguments and 1 a failure to write. The "two roots" case
    // passes a usable folder twice, so the count is the one thing wrong with it.
    const struct
    {
        const char *what;
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {"no root", {}, 2},
        {"two roots", {scratch.path(), scratch.path()}, 2},
        {"root is a file", {plainFile}, 1},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        QProcess generator;
        generator.start(QStringLiteral(SPRITEGEN_PROGRAM), testCase.arguments);
        ASSERT_TRUE(generator.waitForFinished(60000));
        EXPECT_EQ(generator.exitCode(), testCase.exitCode);
        // An exit code alone is not enough; the program must also say something on standard error,
        // though the wording is left open.
        EXPECT_FALSE(generator.readAllStandardError().isEmpty());
    }
}

} // namespace
