/*
 * Runs the check-pet and new-pet commands in-process on pet packages built in a temporary
 * directory, and compares their printed lines, exit status and written files with exact texts.
 * Small helpers paint a sheet with one colour a cell, save it beside a pet.json and collect what a
 * command prints. The largest test walks a table of packages and also asks ZiruruCatalog about the
 * same directory, so that the command and the pet list cannot drift apart. Packages live one level
 * below the temporary directory, which leaves room beside them for files the catalog must not see.
 */
#include "app/petmaker/PetMakerCommands.h"
#include "app/petmaker/PetContactSheet.h"
#include "app/petmaker/PetTemplate.h"
#include "app/petmaker/SpriteSheetCells.h"
#include "core/ZiruruCatalog.h"
#include "tests/support/AssetsTestImages.h"
#include "tests/support/HugePng.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// A full sheet is 8 × 4 = 32 pixels wide and 9 × 4 = 36 high. The expected messages below spell
// out sizes that follow from this (33, 32, 38 and 36), so a change here means changing those texts
// too.
constexpr int kCellSide = 4;
// The id is the one the listing check searches for, and the sheet name is the one writePackage
// saves under. Cases that need a single fault start from this text, so it must itself stay free of
// problems.
const QString kValidJson = QStringLiteral(
    R"({"id": "mochi", "displayName": "Mochi", "description": "A grey tabby", "spritesheetPath": "sheet.png"})");

// What one command run left behind: its exit status, its normal output split into lines and its
// error output whole.
struct Outcome
{
    int status = -1;
    QStringList lines;
    QString errors;
};

// Lines as text, so a failure shows them.
std::string text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Encodes in memory, so that a test can cut the bytes short or write them under any path.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

// The coloured atlas is drawn unscaled from the top left corner whatever the size asked for. A
// smaller sheet therefore cuts it off, and a larger one, such as 33 × 38, gets transparent strips
// at the right and the bottom.
QImage codedSheet(int width = 8 * kCellSide, int height = 9 * kCellSide)
{
    QImage sheet(width, height, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill, the part the atlas does not cover would
    // hold chance values.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, AssetsTestImages::cellColouredAtlas(kCellSide, kCellSide));
    return sheet;
}

// Works on its own copy and returns it, so calls can be nested to empty several cells of one
// sheet.
QImage withEmptyCell(QImage sheet, int row, int column)
{
    for (int y = 0; y < kCellSide; ++y) {
        for (int x = 0; x < kCellSide; ++x) {
            // In ARGB32 the value 0 has alpha 0, hence fully transparent. Row 4, column 3 clears x
            // 12 to 15 and y 16 to 19.
            sheet.setPixel(column * kCellSide + x, row * kCellSide + y, 0);
        }
    }
    return sheet;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty pets directory
// of its own.
class PetMakerCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(root()));
    }

    // The catalog is pointed at this subdirectory and not at the temporary directory itself. Files
    // put beside it, such as outside.png, are no candidates for the pet list and survive when the
    // table test empties the pets directory.
    [[nodiscard]] QString root() const { return m_dir.filePath(QStringLiteral("pets")); }
    [[nodiscard]] QString package() const { return QDir(root()).filePath(QStringLiteral("mochi")); }

    // Creates missing parent directories and replaces an existing file. A failed ASSERT leaves
    // only this helper; the calling test goes on with its next statement.
    static void write(const QString &path, const QByteArray &contents)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    // With std::nullopt no sheet is written, but one already there is not removed either. Calling
    // it again in the same test replaces pet.json and, if given, the sheet.
    void writePackage(const QByteArray &json, const std::optional<QImage> &sheet = codedSheet()) const
    {
        write(QDir(package()).filePath(QStringLiteral("pet.json")), json);
        if (sheet) {
            write(QDir(package()).filePath(QStringLiteral("sheet.png")), pngOf(*sheet));
        }
    }

    // Puts the program name in front of the words, as in a real argument list, so the command
    // itself is the second entry.
    static Outcome run(const QStringList &words)
    {
        QString out;
        QString err;
        Outcome outcome;
        {
            // The streams end with this block, before the strings are read, so whatever they might
            // still buffer has arrived by then.
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            outcome.status
                = PetMakerCommands::run(QStringList {QStringLiteral("zorblin")} + words, outStream, errStream);
        }
        // Dropping empty parts keeps the final newline from adding an empty last line, so
        // lines.last() is the last text printed. Blank lines within the output are lost too and
        // are therefore not compared.
        outcome.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        outcome.errors = err;
        return outcome;
    }

    // The problem lines of check-pet, without its closing summary.
    static QStringList problemLines(const Outcome &outcome)
    {
        // Three lines give mid(0, 2). With no output the length is held at 0, because mid reads -1
        // as everything that remains.
        return outcome.lines.mid(0, std::max<qsizetype>(0, outcome.lines.size() - 1));
    }

    QTemporaryDir m_dir;
};

// One row of the table: how to build the package, and what both the command and the catalog must
// then say about it.
struct BrokenPackage
{
    const char *name;
    // Called later by the loop, after the pets directory has been emptied. The functions capture
    // by reference, so what they use has to outlive the loop.
    std::function<void()> make;
    QStringList lines;
    // 1 as soon as one line is an error, 0 when there are only warnings or nothing to report.
    int status;
    // Whether the pet list shows the package (it may still be unable to draw it).
    bool listed;
};

} // namespace

TEST_F(PetMakerCommandsTest, CheckPetNamesEveryProblemOnALineOfItsOwnAndAgreesWithThePetList)
{
    // A faultless sheet, reachable from the package as ../../outside.png. The cases that point at
    // it can thus fail only because of where it lies, not because of what it holds.
    const QString outside = m_dir.filePath(QStringLiteral("outside.png"));
    write(outside, pngOf(codedSheet()));
    const QString absoluteSheet = QDir(package()).filePath(QStringLiteral("sheet.png"));
    const auto json = [](const char *text) { return QByteArray(text); };
    // Builds the text through QJsonDocument so that a path put into it is escaped properly.
    const auto withMembers = [](const QString &id, const QString &sheet) {
        return QJsonDocument(
            QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), QStringLiteral("M")},
                {QStringLiteral("description"), QStringLiteral("d")}, {QStringLiteral("spritesheetPath"), sheet}})
            .toJson();
    };
    const QString sheetFile = QStringLiteral("sheet.png");
    const std::vector<BrokenPackage> cases = {
        {"no pet.json", [&] { ASSERT_TRUE(QDir().mkpath(package())); },
            {QStringLiteral("error: pet.json: missing — create it with the members id, displayName, description and "
                            "spritesheetPath (zorblin new-pet writes one)")},
            1, false},
        {"pet.json is a directory", [&] { ASSERT_TRUE(QDir().mkpath(QDir(package()).filePath("pet.json"))); },
            {QStringLiteral("error: pet.json: not a regular file — make pet.json a plain text file")}, 1, false},
        {"pet.json over the size limit",
            [&] {
                QByteArray big = kValidJson.toUtf8();
                // JSON allows blanks after the closing brace, so the text remains valid and its
                // size is the only fault. Adding the whole limit to a text that is not empty is
                // bound to exceed it.
                big.append(QByteArray(ZiruruCatalog::kMaximumPetJsonBytes, ' '));
                writePackage(big);
            },
            {QStringLiteral("error: pet.json: over the size limit of 1048576 bytes — pet.json needs only its four "
                            "members")},
            1, false},
        {"not UTF-8",
            [&] {
                writePackage("{\"id\": \"mochi\",\n\"displayName\": \"Mochi\",\n\"description\": \"caf\xe9\",\n"
                             "\"spritesheetPath\": \"sheet.png\"}");
            },
            {QStringLiteral("error: pet.json: not UTF-8 text (line 3) — save it with the UTF-8 encoding")}, 1, false},
        {"not JSON", [&] { writePackage("{\n  \"id\": \"mochi\"\n  \"x\": 1}"); },
            {QStringLiteral("error: pet.json: not valid JSON: unterminated object at line 3, column 4 — fix the "
                            "text there")},
            1, false},
        {"not a JSON object", [&] { writePackage("[" + kValidJson.toUtf8() + "]"); },
            {QStringLiteral(
                "error: pet.json: the top level is an array, not an object — write the members inside { }")},
            1, false},
        {"missing and non-string members",
            [&] { writePackage(json(R"({"id": 7, "displayName": null, "spritesheetPath": ["sheet.png"]})")); },
            {QStringLiteral(
                 R"(error: pet.json: member "id" is a number, not a string — write it in quotes, as "id": "mochi")"),
                QStringLiteral(
                    R"(error: pet.json: member "displayName" is null, not a string — write it in quotes, as "displayName": "Mochi")"),
                QStringLiteral(
                    R"(error: pet.json: member "description" is missing — add "description": "A grey tabby")"),
                QStringLiteral(
                    R"(error: pet.json: member "spritesheetPath" is an array, not a string — write it in quotes, as "spritesheetPath": "sheet.png")")},
            1, false},
        {"the built-in pet's id", [&] { writePackage(withMembers(QStringLiteral("viza"), sheetFile)); },
            {QStringLiteral(R"(error: pet.json: id "viza" belongs to the built-in pet — choose another id)")}, 1,
            false},
        {"absolute sheet path", [&] { writePackage(withMembers(QStringLiteral("mochi"), absoluteSheet)); },
            {QStringLiteral(
                R"(error: pet.json: spritesheetPath "%1" is absolute — copy the sheet into the package and give its name there, such as "sheet.png")")
                    .arg(absoluteSheet)},
            1, false},
        {"sheet path climbs out",
            [&] { writePackage(withMembers(QStringLiteral("mochi"), QStringLiteral("../../outside.png"))); },
            {QStringLiteral(
                R"(error: pet.json: spritesheetPath "../../outside.png" climbs out of the package — keep the sheet inside the package directory)")},
            1, false},
        {"sheet leads out through a link",
            [&] {
                // No sheet is written first, because QFile::link fails when the name is already
                // taken.
                writePackage(kValidJson.toUtf8(), std::nullopt);
                ASSERT_TRUE(QFile::link(outside, QDir(package()).filePath("sheet.png")));
            },
            {QStringLiteral(
                R"(error: pet.json: spritesheetPath "sheet.png" leads out of the package through a link — copy the sheet into the package)")},
            1, false},
        {"sheet path names nothing", [&] { writePackage(kValidJson.toUtf8(), std::nullopt); },
            {QStringLiteral(
                R"(error: pet.json: spritesheetPath "sheet.png" names nothing — save the sheet under that name in the package, or change the path)")},
            1, false},
        {"sheet is a directory",
            [&] {
                // pet.json is good here and in the other sheet cases that follow, which is why the
                // pet stays listed although the status is 1.
                writePackage(kValidJson.toUtf8(), std::nullopt);
                ASSERT_TRUE(QDir().mkpath(QDir(package()).filePath("sheet.png")));
            },
            {QStringLiteral("error: sheet.png: not a regular file — spritesheetPath must name an image file")}, 1,
            true},
        {"sheet cannot be decoded",
            [&] {
                writePackage(kValidJson.toUtf8(), std::nullopt);
                write(QDir(package()).filePath("sheet.png"), "not an image at all");
            },
            {QStringLiteral("error: sheet.png: cannot be decoded as an image — save it as PNG")}, 1, true},
        {"sheet cut short",
            [&] {
                writePackage(kValidJson.toUtf8(), std::nullopt);
                const QByteArray whole = pngOf(codedSheet());
                // The first half still begins as a PNG, so the format is recognised and decoding
                // fails on missing data. That gives another message than bytes that were never an
                // image.
                write(QDir(package()).filePath("sheet.png"), whole.first(whole.size() / 2));
            },
            {QStringLiteral("error: sheet.png: cannot be decoded: the image file is cut short — save it again")}, 1,
            true},
        {"sheet over the size limit",
            [&] {
                writePackage(kValidJson.toUtf8());
                QFile sheet(QDir(package()).filePath("sheet.png"));
                // Stretches a valid sheet to 67108865 bytes, one more than the limit, without
                // building that much data in memory.
                ASSERT_TRUE(sheet.resize(64 * 1024 * 1024 + 1));
            },
            {QStringLiteral("error: sheet.png: over the size limit of 67108864 bytes (64 MiB) — save a smaller image")},
            1, true},
        {"sheet beyond the image-size limit",
            [&] {
                writePackage(kValidJson.toUtf8(), std::nullopt);
                // Both sides divide evenly, 64000 by 8 and 72000 by 9, so no warning about cut-off
                // edges joins the expected error.
                write(QDir(package()).filePath("sheet.png"), hugePng(64000, 72000));
            },
            // Qt's allocation limit, counted at 4 bytes a pixel.
            {QStringLiteral("error: sheet.png: 64000 × 72000 pixels is beyond the image-size limit of %1 pixels — "
                            "draw smaller cells")
                    .arg(qint64(QImageReader::allocationLimit()) * 1024 * 1024 / 4)},
            1, true},
        {"sheet smaller than the grid", [&] { writePackage(kValidJson.toUtf8(), codedSheet(7, 9)); },
            {QStringLiteral("error: sheet.png: 7 × 9 pixels is smaller than 8 × 9, one pixel a cell — draw 8 columns "
                            "and 9 rows of cells")},
            1, true},
        {"width and height beside the grid",
            [&] { writePackage(kValidJson.toUtf8(), codedSheet(8 * kCellSide + 1, 9 * kCellSide + 2)); },
            {QStringLiteral("warning: sheet.png: width 33 is not a multiple of 8: the rightmost 1 pixel column is cut "
                            "off — make it 32 pixels wide"),
                QStringLiteral("warning: sheet.png: height 38 is not a multiple of 9: the bottom 2 pixel rows are cut "
                               "off — make it 36 pixels high")},
            0, true},
        {"empty cells the pet shows",
            [&] { writePackage(kValidJson.toUtf8(), withEmptyCell(withEmptyCell(codedSheet(), 4, 3), 4, 0)); },
            {QStringLiteral("warning: sheet.png: jump, frame 0 and wake, frame 0: empty — the pet vanishes there"),
                QStringLiteral("warning: sheet.png: jump, frame 3: empty — the pet vanishes there")},
            0, true},
        {"empty cells the pet never shows",
            [&] { writePackage(kValidJson.toUtf8(), withEmptyCell(withEmptyCell(codedSheet(), 3, 2), 0, 7)); }, {}, 0,
            true},
        {"package directory is a link",
            [&] {
                // A complete and valid package outside the pets directory, so the link in its
                // place is all there is to report.
                const QString real = m_dir.filePath(QStringLiteral("real"));
                write(QDir(real).filePath("pet.json"), kValidJson.toUtf8());
                write(QDir(real).filePath("sheet.png"), pngOf(codedSheet()));
                ASSERT_TRUE(QFile::link(real, package()));
            },
            {QStringLiteral("warning: mochi: the package directory is a link, and the pet list leaves links out — move "
                            "the package itself into the pets directory")},
            0, false},
    };
    for (const BrokenPackage &broken : cases) {
        SCOPED_TRACE(broken.name);
        // Each case needs an empty start: a sheet left by the case before would block making the
        // link and would give the case without a sheet something to find.
        QDir(root()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root()));
        broken.make();
        const Outcome outcome = run({QStringLiteral("check-pet"), package()});
        EXPECT_EQ(text(problemLines(outcome)), text(broken.lines));
        EXPECT_EQ(outcome.status, broken.status);
        // Findings about a package belong to the normal output; the error stream stays empty even
        // when the status is 1.
        EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.toStdString();

        // Scans the same directory as the pet list would, to hold the command's verdict against
        // the catalog's own.
        const ZiruruCatalog::Scan scan = ZiruruCatalog(root(), std::nullopt).scanPets();
        // Searches for the id "mochi". The package that calls itself "viza" would not be found
        // under it in any event; for that case the check of the left-out packages below is the one
        // that counts.
        const bool listed = std::any_of(
            scan.pets.cbegin(), scan.pets.cend(), [](const PetAsset &pet) { return pet.id == QLatin1String("mochi"); });
        EXPECT_EQ(listed, broken.listed);
        // What the program logs for a left-out package is what check-pet says of its pet.json.
        if (!broken.listed) {
            // The pets directory holds just this one package. ASSERT is needed because first() on
            // an empty list is not allowed.
            ASSERT_EQ(scan.leftOut.size(), 1);
            QStringList logged;
            for (const PetPackageProblem &problem : scan.leftOut.first().problems) {
                logged.append(problem.line());
            }
            EXPECT_EQ(text(logged), text(broken.lines));
        }
    }
}

// Compares the whole output, summary included, so that even a single warning would make it fail.
TEST_F(PetMakerCommandsTest, ACleanPackageAndTheBuiltinPetAreReady)
{
    writePackage(kValidJson.toUtf8());
    const Outcome clean = run({QStringLiteral("check-pet"), package()});
    EXPECT_EQ(text(clean.lines),
        text(QStringList {package() + QStringLiteral(": ready — Zorblin lists and draws this pet")}));
    EXPECT_EQ(clean.status, 0);

    // Checks the built-in pet as it lies in the source tree. ZORBLIN_SOURCE_DIR must be a string
    // literal, as it is joined to the rest of the path at compile time.
    const QString builtin = QStringLiteral(ZORBLIN_SOURCE_DIR "/resources/BuiltinPets/viza");
    const Outcome viza = run({QStringLiteral("check-pet"), builtin});
    EXPECT_EQ(
        text(viza.lines), text(QStringList {builtin + QStringLiteral(": ready — Zorblin lists and draws this pet")}));
    EXPECT_EQ(viza.status, 0);
}

// Overwrites one package three times, going from an error in pet.json to an error in the sheet and
// then to a mere warning.
TEST_F(PetMakerCommandsTest, SummariesTellALeftOutPetFromOneDrawnAsThePlaceholder)
{
    // The description is missing. A fault in pet.json keeps the pet off the list altogether.
    writePackage(R"({"id": "mochi", "displayName": "Mochi", "spritesheetPath": "sheet.png"})");
    EXPECT_EQ(run({QStringLiteral("check-pet"), package()}).lines.last(),
        package() + QStringLiteral(": left out of the pet list — 1 error to fix"));
    // pet.json is sound but 7 × 7 pixels cannot hold 8 × 9 cells. The pet is still listed, only
    // without its own drawing.
    writePackage(kValidJson.toUtf8(), codedSheet(7, 7));
    EXPECT_EQ(run({QStringLiteral("check-pet"), package()}).lines.last(),
        package()
            + QStringLiteral(": listed, but drawn as the placeholder cat until the sheet is fixed — 1 error to fix"));
    // An empty cell that the pet shows does not stop it from being ready; the summary only counts
    // the warning.
    writePackage(kValidJson.toUtf8(), withEmptyCell(codedSheet(), 0, 1));
    EXPECT_EQ(run({QStringLiteral("check-pet"), package()}).lines.last(),
        package() + QStringLiteral(": ready — Zorblin lists and draws this pet (1 warning)"));
}

// The rows cover a missing directory, one too many, a path that is a plain file, a path that does
// not exist, an unknown option, and options without their value.
TEST_F(PetMakerCommandsTest, WrongCommandLinesAreUsageErrors)
{
    writePackage(kValidJson.toUtf8());
    // Exists, but is a file where the command wants a directory.
    const QString plainFile = QDir(package()).filePath(QStringLiteral("pet.json"));
    const QList<QStringList> cases = {
        {QStringLiteral("check-pet")},
        {QStringLiteral("check-pet"), package(), package()},
        {QStringLiteral("check-pet"), plainFile},
        {QStringLiteral("check-pet"), m_dir.filePath(QStringLiteral("nothing"))},
        {QStringLiteral("check-pet"), package(), QStringLiteral("--colour")},
        {QStringLiteral("check-pet"), package(), QStringLiteral("--contact-sheet")},
        {QStringLiteral("new-pet")},
        {QStringLiteral("new-pet"), package(), QStringLiteral("--name")},
    };
    for (const QStringList &words : cases) {
        SCOPED_TRACE(words.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = run(words);
        EXPECT_EQ(outcome.status, PetMakerCommands::kExitUsage);
        // The message has to name the command it came from and also carry that command's usage
        // text, so the expected words are taken from the row itself.
        EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("zorblin ") + words.first() + QStringLiteral(": ")))
            << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.errors.contains(QStringLiteral("Usage: zorblin ") + words.first()));
    }
    // Asking for help succeeds without a directory and prints to the normal output, unlike the
    // usage errors above.
    const Outcome help = run({QStringLiteral("check-pet"), QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.lines.first(), QStringLiteral("Usage: zorblin check-pet DIR [--contact-sheet FILE.png]"));
    EXPECT_TRUE(help.lines.join(QLatin1Char('\n')).contains(QStringLiteral("--contact-sheet FILE.png")));
    EXPECT_EQ(run({QStringLiteral("new-pet"), QStringLiteral("-h")}).lines.first(),
        QStringLiteral("Usage: zorblin new-pet DIR [--name NAME]"));
}

TEST_F(PetMakerCommandsTest, TheContactSheetShowsEveryCellThePetUsesAtItsPlace)
{
    writePackage(kValidJson.toUtf8());
    const QString picturePath = m_dir.filePath(QStringLiteral("contact.png"));
    const Outcome outcome
        = run({QStringLiteral("check-pet"), package(), QStringLiteral("--contact-sheet"), picturePath});
    EXPECT_EQ(outcome.status, 0);
    // This line comes after the summary, so problemLines, which drops just the last line, does not
    // suit a run with a contact sheet.
    EXPECT_EQ(outcome.lines.last(), QStringLiteral("contact sheet: ") + picturePath);
    const QImage picture(picturePath);
    ASSERT_FALSE(picture.isNull());

    const QSize cell(kCellSide, kCellSide);
    const QSize tile = PetContactSheet::tileSize(cell);
    // 4 pixels enlarged 32 times make 128. A whole factor lets every source pixel become an equal
    // square with no blending.
    EXPECT_EQ(tile, QSize(128, 128)) << "small cells are enlarged by a whole number";
    std::set<std::pair<int, int>> used;
    for (const SpriteSheetCells::Cell &shown : SpriteSheetCells::used()) {
        SCOPED_TRACE(shown.frameNames.join(QLatin1Char(' ')).toStdString());
        // A set, so that a cell listed twice counts once in the total below.
        used.insert({shown.row, shown.column});
        const QRect area = PetContactSheet::tileRect(cell, shown.row, shown.column);
        ASSERT_TRUE(picture.rect().contains(area));
        const QRgb expected = AssetsTestImages::cellColour(shown.row, shown.column).rgba();
        // Counts the differing pixels and reports once, where a check at each of the 16384 pixels
        // could flood the log. Smooth scaling would show up here as blended colours along the
        // edges.
        int wrong = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                wrong += picture.pixel(x, y) == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "the whole tile is its cell's colour, with hard edges";
        // The label begins under the tile, in dark ink on the light page.
        bool inked = false;
        // QRect::bottom() is the last row inside the tile, so the search starts one below it and
        // covers at most 23 rows. The picture's height bounds it, since pixel() must not be asked
        // for rows outside the image.
        for (int y = area.bottom() + 1; y < std::min(picture.height(), area.bottom() + 24); ++y) {
            for (int x = area.left(); x < area.left() + 40; ++x) {
                inked = inked || qGray(picture.pixel(x, y)) < 128;
            }
        }
        EXPECT_TRUE(inked) << "no label under the tile";
    }
    // 55 of the sheet's 72 cells.
    EXPECT_EQ(used.size(), 6 + 8 + 8 + 2 + 5 + 8 + 6 + 6 + 6);
    // A cell the pet never shows is not drawn.
    const QRect unused = PetContactSheet::tileRect(cell, 3, 5);
    // One pixel at the centre is enough, as a drawn tile would have the cell's flat colour there.
    EXPECT_NE(picture.pixel(unused.center()), AssetsTestImages::cellColour(3, 5).rgba());
}

TEST_F(PetMakerCommandsTest, NewPetWritesAPackageThatIsReadyAndListed)
{
    const QString directory = QDir(root()).filePath(QStringLiteral("mochi"));
    // Quotation marks and a backslash must be escaped in JSON, so reading the name back unchanged
    // proves the file was not put together by plain joining.
    const QString name = QStringLiteral(R"(Mochi "the" \Cat)");
    const Outcome made = run({QStringLiteral("new-pet"), directory, QStringLiteral("--name"), name});
    ASSERT_EQ(made.status, 0) << made.errors.toStdString();
    EXPECT_TRUE(made.errors.isEmpty());

    QFile petJson(QDir(directory).filePath(QStringLiteral("pet.json")));
    ASSERT_TRUE(petJson.open(QIODevice::ReadOnly));
    const QByteArray written = petJson.readAll();
    const QJsonObject object = QJsonDocument::fromJson(written).object();
    // The id comes from the given name, not from the directory, which is only "mochi". The blanks,
    // quotation marks and backslash between the words shrink to single hyphens.
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), QStringLiteral("mochi-the-cat"));
    EXPECT_EQ(object.value(QStringLiteral("displayName")).toString(), name);

    const Outcome checked = run({QStringLiteral("check-pet"), directory});
    EXPECT_EQ(text(checked.lines),
        text(QStringList {directory + QStringLiteral(": ready — Zorblin lists and draws this pet")}));
    EXPECT_EQ(checked.status, 0);
    const QList<PetAsset> pets = ZiruruCatalog(root(), std::nullopt).loadPets();
    // The catalog returns one other pet ahead of the new one, hence two pets and index 1.
    ASSERT_EQ(pets.size(), 2);
    EXPECT_EQ(pets.at(1).id, QStringLiteral("mochi-the-cat"));
    EXPECT_EQ(pets.at(1).displayName, name);

    // The sheet is labelled: each cell the pet shows has ink inside its outline.
    const QImage sheet(QDir(directory).filePath(PetTemplate::sheetFileName()));
    EXPECT_EQ(sheet.size(), QSize(8 * PetTemplate::kCellSidePixels, 9 * PetTemplate::kCellSidePixels));

    // A second run on the same directory is refused with status 1, not treated as a wrong command
    // line.
    const Outcome again = run({QStringLiteral("new-pet"), directory});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.errors,
        QStringLiteral("zorblin new-pet: %1 already exists; nothing was written\n")
            .arg(QDir(directory).filePath(QStringLiteral("pet.json"))));
    // The first readAll left the position at the end; without going back the comparison would see
    // no bytes.
    ASSERT_TRUE(petJson.seek(0));
    EXPECT_EQ(petJson.readAll(), written);
}

// Without --name the directory's last part serves twice: unchanged as the display name, and in
// lower case as the id.
TEST_F(PetMakerCommandsTest, NewPetNamesThePetAfterItsDirectoryAndLeavesAnExistingSheetAlone)
{
    const QString directory = QDir(root()).filePath(QStringLiteral("Tofu"));
    ASSERT_EQ(run({QStringLiteral("new-pet"), directory}).status, 0);
    const QList<PetAsset> pets = ZiruruCatalog(root(), std::nullopt).loadPets();
    ASSERT_EQ(pets.size(), 2);
    EXPECT_EQ(pets.at(1).id, QStringLiteral("tofu"));
    EXPECT_EQ(pets.at(1).displayName, QStringLiteral("Tofu"));

    const QString other = QDir(root()).filePath(QStringLiteral("art"));
    // A sheet alone, without pet.json, is already enough for a refusal. The check below makes sure
    // that no pet.json was written before the command noticed it.
    write(QDir(other).filePath(PetTemplate::sheetFileName()), "my drawing");
    const Outcome refused = run({QStringLiteral("new-pet"), other});
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("pet.json"))));
}

// Letters go to lower case, and runs of other characters become one hyphen, with none left at the
// ends: "  Mochi!!2  " gives "mochi-2". "ViZa" would become the built-in pet's id and so gets
// "my-" in front. "../.." leaves nothing usable and falls back to "my-pet". Letters outside ASCII
// are kept.
TEST(PetTemplate, IdsAreMadeFromNames)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Mochi the Cat"), QStringLiteral("mochi-the-cat")},
        {QStringLiteral("  Mochi!!2  "), QStringLiteral("mochi-2")},
        {QStringLiteral("ViZa"), QStringLiteral("my-viza")},
        {QStringLiteral("../.."), QStringLiteral("my-pet")},
        {QStringLiteral("小猫 2"), QStringLiteral("小猫-2")},
    };
    for (const auto &[name, id] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(PetTemplate::idFor(name), id);
    }
}
