/*
 * Checks which pet packages ZiruruCatalog finds on disk, in what order, and which it leaves out.
 * Packages are real directories below a temporary folder, each with a pet.json that names a sheet
 * file. loadPets puts the built-in pet first, taken from the bundled package if that is usable,
 * and then lists the others by display name. loadBuiltinAndSelectedPet looks only into the
 * directory named after the selected id. Both read the disk when called, so files must be in place
 * before the call and not before the catalogue is built.
 */
#include "core/ZiruruCatalog.h"

#include "tests/support/AssetsLogRecorder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// The description is derived from the name, "Alpha" giving "Alpha description", and the tests
// expect that text back. Building through QJsonObject takes care of escaping, which the sheet path
// with a NUL character needs.
QByteArray petJson(const QString &id, const QString &name, const QString &sheet)
{
    return QJsonDocument(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), name},
                             {QStringLiteral("description"), name + QStringLiteral(" description")},
                             {QStringLiteral("spritesheetPath"), sheet}})
        .toJson();
}

// Lays out three sibling folders in one temporary directory: the pets folder, the bundled
// packages, and a folder outside both that serves as the target for paths and links leaving a
// package.
class ZiruruCatalogTest : public ::testing::Test
{
protected:
    QString root() const { return m_dir.filePath(QStringLiteral("pets")); }
    // SetUp does not create this folder. Tests that do not fill it hand the catalogue a path that
    // does not exist, which must lead to the plain built-in pet.
    QString bundled() const { return m_dir.filePath(QStringLiteral("BuiltinPets")); }
    QString outside() const { return m_dir.filePath(QStringLiteral("outside")); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(root()));
        ASSERT_TRUE(QDir().mkpath(outside()));
        // A real file outside the pets folder. The cases that point here must be refused for where
        // the sheet lies, not because it is missing.
        writeFile(outside() + QStringLiteral("/sheet.png"), "png");
    }

    // Creates missing parent folders first. An ASSERT in here ends only this helper and marks the
    // test as failed; the caller carries on.
    static void writeFile(const QString &path, const QByteArray &contents)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    // A package directory with a pet.json and, unless told otherwise, the sheet it names.
    QString writePackage(const QString &relativeDirectory, const QByteArray &json,
        const QString &sheetToCreate = QStringLiteral("sheet.png")) const
    {
        const QString directory = QDir(root()).filePath(relativeDirectory);
        writeFile(directory + QStringLiteral("/pet.json"), json);
        // The file created is independent of the path named in the JSON, so a test can make the
        // two disagree. An empty name leaves the sheet out. The contents are just the bytes "png",
        // which is enough because listing a pet does not need a decodable image.
        if (!sheetToCreate.isEmpty()) {
            writeFile(QDir(directory).filePath(sheetToCreate), "png");
        }
        return directory;
    }

    // Builds a new catalogue for each call, so nothing can carry over from an earlier load.
    QList<PetAsset> load() const { return ZiruruCatalog(root(), bundled()).loadPets(); }

    // Keeps the order of the list, so a comparison checks sorting as well as membership.
    static QStringList names(const QList<PetAsset> &pets)
    {
        QStringList result;
        for (const PetAsset &pet : pets) {
            result << pet.displayName;
        }
        return result;
    }

    QTemporaryDir m_dir;
};

} // namespace

// First the pets folder does not exist and no bundled folder is given; at the end the pets folder
// is empty and the bundled path leads nowhere. Both must give exactly the built-in pet.
TEST_F(ZiruruCatalogTest, WithoutPetsOrBundledPackageOnlyTheBuiltinPet)
{
    const QList<PetAsset> pets = ZiruruCatalog(m_dir.filePath(QStringLiteral("missing")), std::nullopt).loadPets();
    ASSERT_EQ(pets.size(), 1);
    EXPECT_EQ(pets.front(), PetAsset::builtin());
    EXPECT_EQ(PetAsset::builtin().id, QStringLiteral("viza"));
    EXPECT_EQ(PetAsset::builtin().displayName, QStringLiteral("ViZa"));
    EXPECT_EQ(PetAsset::builtin().description, QStringLiteral("Built-in pixel-art Siamese kitten"));
    EXPECT_FALSE(PetAsset::builtin().spriteSheetURL.has_value());
    EXPECT_TRUE(PetAsset::builtin().isBuiltin());
    EXPECT_EQ(load(), QList<PetAsset> {PetAsset::builtin()});
}

// The bundled pet stays in front although "Alpha" sorts before "ViZa Deluxe". Its values come from
// its own pet.json, and the relative sheet path is resolved against the package directory.
TEST_F(ZiruruCatalogTest, BundledPackageComesFirstWithItsOwnValues)
{
    writeFile(bundled() + QStringLiteral("/viza/pet.json"),
        petJson(QStringLiteral("viza"), QStringLiteral("ViZa Deluxe"), QStringLiteral("art/viza.png")));
    writeFile(bundled() + QStringLiteral("/viza/art/viza.png"), "png");
    writePackage(
        QStringLiteral("alpha"), petJson(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("sheet.png")));

    const QList<PetAsset> pets = load();
    ASSERT_EQ(pets.size(), 2);
    // The outer parentheses are needed, because the macro would otherwise split the braced list at
    // its commas.
    EXPECT_EQ(pets[0],
        (PetAsset {QStringLiteral("viza"), QStringLiteral("ViZa Deluxe"), QStringLiteral("ViZa Deluxe description"),
            QUrl::fromLocalFile(bundled() + QStringLiteral("/viza/art/viza.png"))}));
    EXPECT_EQ(pets[1],
        (PetAsset {QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("Alpha description"),
            QUrl::fromLocalFile(root() + QStringLiteral("/alpha/sheet.png"))}));
    EXPECT_FALSE(pets[1].isBuiltin());
}

// The JSON is valid and only the sheet is absent. The package is then dropped as a whole, so the
// name "ViZa Deluxe" must not survive with a missing image.
TEST_F(ZiruruCatalogTest, BundledPackageWithoutItsSheetFallsBackToTheBuiltinPet)
{
    writeFile(bundled() + QStringLiteral("/viza/pet.json"),
        petJson(QStringLiteral("viza"), QStringLiteral("ViZa Deluxe"), QStringLiteral("gone.png")));
    EXPECT_EQ(load(), QList<PetAsset> {PetAsset::builtin()});
}

// Names sort without regard to case and with digits as numbers. Plain character order would put
// "Pet 10" before "pet 2", both for the capital P and for 1 before 2. The directory names run p10,
// p2, zz, so an order taken from them would fail too.
TEST_F(ZiruruCatalogTest, SortsNamesLikeTheFileManagerInEveryLocale)
{
    writePackage(QStringLiteral("p10"),
        petJson(QStringLiteral("p10"), QStringLiteral("Pet 10"), QStringLiteral("s.png")), QStringLiteral("s.png"));
    writePackage(QStringLiteral("p2"), petJson(QStringLiteral("p2"), QStringLiteral("pet 2"), QStringLiteral("s.png")),
        QStringLiteral("s.png"));
    writePackage(QStringLiteral("zz"), petJson(QStringLiteral("zz"), QStringLiteral("Alpha"), QStringLiteral("s.png")),
        QStringLiteral("s.png"));

    // The default locale is shared by the whole process, so it is remembered here and put back at
    // the end.
    const QLocale original;
    for (const QLocale &locale : {QLocale(QLocale::C), QLocale(QLocale::English, QLocale::UnitedStates),
             QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Chinese, QLocale::China)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        // EXPECT and not ASSERT, so that a failure still reaches the line that restores the
        // locale.
        EXPECT_EQ(names(load()),
            (QStringList {
                QStringLiteral("ViZa"), QStringLiteral("Alpha"), QStringLiteral("pet 2"), QStringLiteral("Pet 10")}));
    }
    QLocale::setDefault(original);
}

// Each case places one bad entry beside a good package. The bad one must vanish without a log
// message and without stopping the scan, so the good one is still listed.
TEST_F(ZiruruCatalogTest, PackagesThatAreNotValidAreLeftOutSilently)
{
    const QByteArray valid = petJson(QStringLiteral("bad"), QStringLiteral("Bad"), QStringLiteral("sheet.png"));
    QByteArray oversized = valid;
    // Pads with spaces right after the opening brace, so the JSON stays valid and the size is the
    // only fault. The sum is valid.size() + (maximum + 1 - valid.size()), exactly one byte over
    // the limit.
    oversized.insert(1, QByteArray(ZiruruCatalog::kMaximumPetJsonBytes + 1 - valid.size(), ' '));

    // All cases use the name "Bad" where they have one. Apart from the fault under test a package
    // is kept complete, sheet included, so that it cannot be dropped for some other reason.
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"missing sheet", [&] { writePackage(QStringLiteral("bad"), valid, QString()); }},
        {"missing description",
            [&] {
                writePackage(
                    QStringLiteral("bad"), R"({"id": "bad", "displayName": "Bad", "spritesheetPath": "sheet.png"})");
            }},
        {"null member",
            [&] {
                writePackage(QStringLiteral("bad"),
                    R"({"id": "bad", "displayName": "Bad", "description": null, "spritesheetPath": "sheet.png"})");
            }},
        {"number member",
            [&] {
                writePackage(QStringLiteral("bad"),
                    R"({"id": 7, "displayName": "Bad", "description": "d", "spritesheetPath": "sheet.png"})");
            }},
        {"member name in another case",
            [&] {
                writePackage(QStringLiteral("bad"),
                    R"({"id": "bad", "displayname": "Bad", "description": "d", "spritesheetPath": "sheet.png"})");
            }},
        {"top level array", [&] { writePackage(QStringLiteral("bad"), "[" + valid + "]"); }},
        {"not JSON", [&] { writePackage(QStringLiteral("bad"), "id = bad"); }},
        {"invalid UTF-8",
            [&] {
                // The byte 0xFF never occurs in UTF-8. The text is otherwise correct JSON, so a
                // reader that replaced bad bytes would list the pet.
                writePackage(QStringLiteral("bad"),
                    "{\"id\": \"b\xff\", \"displayName\": \"Bad\", \"description\": \"d\", \"spritesheetPath\": "
                    "\"sheet.png\"}");
            }},
        {"empty pet.json", [&] { writePackage(QStringLiteral("bad"), QByteArray()); }},
        {"pet.json over 1 MiB", [&] { writePackage(QStringLiteral("bad"), oversized); }},
        {"pet.json is a directory",
            [&] {
                // Made by hand, because writePackage would create pet.json as a regular file.
                ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/bad/pet.json")));
                writeFile(root() + QStringLiteral("/bad/sheet.png"), "png");
            }},
        {"pet.json is a pipe",
            [&] {
                ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/bad")));
                // Opening a pipe for reading normally blocks until a writer appears, so a loader
                // that opened it without checking the file type would hang here instead of
                // failing.
                ASSERT_EQ(mkfifo(QFile::encodeName(root() + QStringLiteral("/bad/pet.json")).constData(), 0600), 0);
                writeFile(root() + QStringLiteral("/bad/sheet.png"), "png");
            }},
        {"builtin id",
            [&] {
                // The id of the built-in pet is reserved. A package in the pets folder cannot
                // claim it, neither as a replacement nor as a second entry.
                writePackage(QStringLiteral("bad"),
                    petJson(QStringLiteral("viza"), QStringLiteral("Bad"), QStringLiteral("sheet.png")));
            }},
        {"plain file", [&] { writeFile(root() + QStringLiteral("/bad"), valid); }},
        {"hidden directory", [&] { writePackage(QStringLiteral(".bad"), valid); }},
        {"nested package", [&] { writePackage(QStringLiteral("group/bad"), valid); }},
        {"package directory is a link",
            [&] {
                // The target is a complete package that would load if it lay in the pets folder
                // itself; only the link in its place rules it out.
                writeFile(outside() + QStringLiteral("/pkg/pet.json"), valid);
                writeFile(outside() + QStringLiteral("/pkg/sheet.png"), "png");
                ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/pkg"), root() + QStringLiteral("/bad")));
            }},
        {"sheet path climbs out",
            [&] {
                // From pets/bad the two steps up reach the temporary directory, so the path leads
                // to the sheet made in SetUp, which exists.
                writePackage(QStringLiteral("bad"),
                    petJson(QStringLiteral("bad"), QStringLiteral("Bad"), QStringLiteral("../../outside/sheet.png")),
                    QString());
            }},
        {"sheet path is the parent",
            [&] {
                // Resolves to the pets folder, which exists but is neither inside the package nor
                // a file.
                writePackage(
                    QStringLiteral("bad"), petJson(QStringLiteral("bad"), QStringLiteral("Bad"), QStringLiteral("..")));
            }},
        {"absolute sheet path",
            [&] {
                // An absolute path is refused even though it names an existing file.
                writePackage(QStringLiteral("bad"),
                    petJson(QStringLiteral("bad"), QStringLiteral("Bad"), outside() + QStringLiteral("/sheet.png")),
                    QString());
            }},
        {"sheet is a link leading out",
            [&] {
                // The path in the JSON looks harmless, as it stays in the package by its text.
                // Only following the link shows that the file lies elsewhere.
                writePackage(QStringLiteral("bad"), valid, QString());
                ASSERT_TRUE(
                    QFile::link(outside() + QStringLiteral("/sheet.png"), root() + QStringLiteral("/bad/sheet.png")));
            }},
        {"sheet folder is a link leading out",
            [&] {
                // Here the link is a folder on the way: art leads to the outside folder, so
                // art/sheet.png is the sheet there. Checking just the last part of the path would
                // miss it.
                writePackage(QStringLiteral("bad"),
                    petJson(QStringLiteral("bad"), QStringLiteral("Bad"), QStringLiteral("art/sheet.png")), QString());
                ASSERT_TRUE(QFile::link(outside(), root() + QStringLiteral("/bad/art")));
            }},
        {"sheet is a dangling link",
            [&] {
                // The link points to a name inside the package where no file exists, so it counts
                // as a missing sheet.
                writePackage(QStringLiteral("bad"), valid, QString());
                ASSERT_TRUE(
                    QFile::link(root() + QStringLiteral("/bad/gone.png"), root() + QStringLiteral("/bad/sheet.png")));
            }},
        {"sheet path with a NUL character",
            [&] {
                // sheet.png does exist in this package. A system call that stops at the NUL would
                // find it, so the whole string has to be judged.
                writePackage(QStringLiteral("bad"),
                    petJson(QStringLiteral("bad"), QStringLiteral("Bad"),
                        QStringLiteral("sheet.png") + QChar(u'\0') + QStringLiteral("x")));
            }},
    };

    for (const auto &[name, prepare] : cases) {
        SCOPED_TRACE(name);
        // Each case leaves its bad entry behind, so the pets folder is rebuilt. The outside folder
        // lies beside it and keeps its sheet.
        QDir(root()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root()));
        writePackage(QStringLiteral("good"),
            petJson(QStringLiteral("good"), QStringLiteral("Good"), QStringLiteral("sheet.png")));
        // An ASSERT inside one of these lambdas returns from the lambda only; the failure is
        // recorded and the load below still runs.
        prepare();
        // Created after the preparation, so it covers only what loading logs.
        const AssetsLogRecorder log;
        EXPECT_EQ(names(load()), (QStringList {QStringLiteral("ViZa"), QStringLiteral("Good")}));
        EXPECT_EQ(log.messages(), QStringList());
    }
}

// The counterpart to the refused paths: what counts is where the path ends up, not how it is
// spelled. Each prepare returns the absolute sheet path expected in the result.
TEST_F(ZiruruCatalogTest, SheetPathsThatStayInsideThePackageAreKept)
{
    const std::pair<const char *, std::function<QString()>> cases[] = {
        {"sheet in a subfolder",
            [&] {
                return writePackage(QStringLiteral("p"),
                           petJson(QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("art/sheet.png")),
                           QStringLiteral("art/sheet.png"))
                    + QStringLiteral("/art/sheet.png");
            }},
        {"dot segments that stay inside",
            [&] {
                // The art folder is never created here, so the dot segments must be resolved in
                // the text before the disk is asked. The URL holds the shortened path.
                return writePackage(QStringLiteral("p"),
                           petJson(QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("./art/../sheet.png")))
                    + QStringLiteral("/sheet.png");
            }},
        {"a climb that comes back into the package",
            [&] {
                // Leaves the package by one step and returns by its name, p, so the resolved path
                // is inside again.
                return writePackage(QStringLiteral("p"),
                           petJson(QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("../p/sheet.png")))
                    + QStringLiteral("/sheet.png");
            }},
        {"link to another file of the package",
            [&] {
                // Creates both sheet.png and a link to it. The relative link target is resolved
                // from the folder of the link.
                const QString directory = writePackage(
                    QStringLiteral("p"), petJson(QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("link.png")));
                EXPECT_TRUE(QFile::link(QStringLiteral("sheet.png"), directory + QStringLiteral("/link.png")));
                // The asset keeps the path of the link and not that of the file behind it.
                return directory + QStringLiteral("/link.png");
            }},
        {"pet.json of exactly 1 MiB with extra members",
            [&] {
                // author and frames are unknown members and must be ignored instead of making the
                // package invalid.
                QByteArray json = R"({"id": "p", "displayName": "P", "description": "P description",
                                      "spritesheetPath": "sheet.png", "author": "someone", "frames": [1, 2]})";
                // Trailing spaces bring the file to exactly the limit, which is still allowed; one
                // byte more is refused in the test above.
                json.append(QByteArray(ZiruruCatalog::kMaximumPetJsonBytes - json.size(), ' '));
                return writePackage(QStringLiteral("p"), json) + QStringLiteral("/sheet.png");
            }},
    };
    for (const auto &[name, prepare] : cases) {
        SCOPED_TRACE(name);
        QDir(root()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root()));
        const QString expectedSheet = prepare();
        const QList<PetAsset> pets = load();
        // Guards the access to pets[1]; index 0 is the built-in pet.
        ASSERT_EQ(pets.size(), 2);
        EXPECT_EQ(pets[1],
            (PetAsset {QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("P description"),
                QUrl::fromLocalFile(expectedSheet)}));
    }
}

// The same catalogue object is asked twice. The package lacks its sheet at first and is complete
// the second time, so neither a cached list nor a remembered rejection may be used.
TEST_F(ZiruruCatalogTest, ReadsTheDiskAgainOnEveryLoad)
{
    const QString directory = writePackage(QStringLiteral("late"),
        petJson(QStringLiteral("late"), QStringLiteral("Late"), QStringLiteral("sheet.png")), QString());
    const ZiruruCatalog catalog(root(), std::nullopt);
    EXPECT_EQ(names(catalog.loadPets()), QStringList {QStringLiteral("ViZa")});
    writeFile(directory + QStringLiteral("/sheet.png"), "png");
    EXPECT_EQ(names(catalog.loadPets()), (QStringList {QStringLiteral("ViZa"), QStringLiteral("Late")}));
}

// Ids are not made unique, so code that looks up a pet by id must expect several matches. The
// order follows the display names, with Alpha from directory two ahead of Bravo from directory
// one.
TEST_F(ZiruruCatalogTest, PackagesWithTheSameIdAreAllListed)
{
    writePackage(
        QStringLiteral("one"), petJson(QStringLiteral("same"), QStringLiteral("Bravo"), QStringLiteral("sheet.png")));
    writePackage(
        QStringLiteral("two"), petJson(QStringLiteral("same"), QStringLiteral("Alpha"), QStringLiteral("sheet.png")));
    const QList<PetAsset> pets = load();
    ASSERT_EQ(pets.size(), 3);
    EXPECT_EQ(pets[1].displayName, QStringLiteral("Alpha"));
    EXPECT_EQ(pets[2].displayName, QStringLiteral("Bravo"));
    EXPECT_EQ(pets[1].id, pets[2].id);
}

// Only the path is compared, so the test does not depend on what the real home directory contains.
TEST(ZiruruCatalog, DefaultPetsDirectoryIsInTheHomeDirectory)
{
    EXPECT_EQ(ZiruruCatalog().rootDirectory(), QDir::homePath() + QStringLiteral("/.zavuz/pets"));
}

// The short load must give the same assets as the full one, just fewer: the built-in pet and then
// the selected one. It works when the directory name equals the id.
TEST_F(ZiruruCatalogTest, TheSelectedPetIsFoundAloneInTheDirectoryNamedAfterIt)
{
    writeFile(bundled() + QStringLiteral("/viza/pet.json"),
        petJson(QStringLiteral("viza"), QStringLiteral("ViZa Deluxe"), QStringLiteral("viza.png")));
    writeFile(bundled() + QStringLiteral("/viza/viza.png"), "png");
    writePackage(QStringLiteral("mochi"),
        petJson(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("sheet.png")));
    writePackage(QStringLiteral("alpha"),
        petJson(QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("sheet.png")));

    const ZiruruCatalog catalog(root(), bundled());
    // The full load serves as the reference. Its order is ViZa Deluxe, Alpha, Mochi, so Mochi is
    // index 2 below.
    const QList<PetAsset> all = catalog.loadPets();
    ASSERT_EQ(
        names(all), (QStringList {QStringLiteral("ViZa Deluxe"), QStringLiteral("Alpha"), QStringLiteral("Mochi")}));
    EXPECT_EQ(catalog.loadBuiltinAndSelectedPet(QStringLiteral("mochi")), (QList<PetAsset> {all[0], all[2]}));
    // Selecting the built-in pet must not list it twice.
    EXPECT_EQ(catalog.loadBuiltinAndSelectedPet(PetAsset::builtinID()), QList<PetAsset> {all[0]});
    // Without a bundled folder the first entry is the plain built-in pet, while the selected one
    // is unchanged.
    EXPECT_EQ(ZiruruCatalog(root(), std::nullopt).loadBuiltinAndSelectedPet(QStringLiteral("alpha")),
        (QList<PetAsset> {PetAsset::builtin(), all[1]}));
}

// When the quick lookup does not find the pet, the result is the built-in pet alone, with nothing
// logged. That does not mean the pet is absent: its package may lie in a directory with another
// name, which only loadPets would find.
TEST_F(ZiruruCatalogTest, ASelectedPetNotInTheDirectoryOfItsNameIsLeftToTheFullLoad)
{
    const QByteArray other = petJson(QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("sheet.png"));
    // Here selectedPetID is both the id asked for and the directory name to try, so the cases vary
    // what lies at that place.
    const struct
    {
        const char *name;
        QString selectedPetID;
        std::function<void()> prepare;
    } cases[] = {
        {"no such directory", QStringLiteral("mochi"), [] {}},
        {"directory holds another id", QStringLiteral("mochi"), [&] { writePackage(QStringLiteral("mochi"), other); }},
        {"package without its sheet", QStringLiteral("mochi"),
            [&] {
                writePackage(QStringLiteral("mochi"),
                    petJson(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("sheet.png")), QString());
            }},
        {"a plain file of that name", QStringLiteral("mochi"),
            [&] { writeFile(root() + QStringLiteral("/mochi"), "not a package"); }},
        {"package directory is a link", QStringLiteral("mochi"),
            [&] {
                // The linked package has the right id and a sheet, so only the link itself keeps
                // it from being found.
                writeFile(outside() + QStringLiteral("/pkg/pet.json"),
                    petJson(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("sheet.png")));
                writeFile(outside() + QStringLiteral("/pkg/sheet.png"), "png");
                ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/pkg"), root() + QStringLiteral("/mochi")));
            }},
        {"hidden directory", QStringLiteral(".mochi"),
            [&] {
                // Directory name and id agree, yet a hidden directory stays excluded, as it is in
                // the full load.
                writePackage(QStringLiteral(".mochi"),
                    petJson(QStringLiteral(".mochi"), QStringLiteral("Mochi"), QStringLiteral("sheet.png")));
            }},
        {"nested package", QStringLiteral("group/mochi"),
            [&] {
                // Joined to the pets folder, this id would lead to an existing package one level
                // deeper. An id must name a direct child.
                writePackage(QStringLiteral("group/mochi"),
                    petJson(QStringLiteral("group/mochi"), QStringLiteral("Mochi"), QStringLiteral("sheet.png")));
            }},
        {"the pets directory itself", QStringLiteral("."),
            [&] {
                // "." would make the pets folder itself the package. The sheet names pet.json, a
                // file that surely exists, so a missing sheet cannot be the reason for the
                // refusal.
                writeFile(root() + QStringLiteral("/pet.json"),
                    petJson(QStringLiteral("."), QStringLiteral("Root"), QStringLiteral("pet.json")));
            }},
        {"the directory above", QStringLiteral(".."),
            [&] {
                // Placed one level above the pets folder, where ".." would lead. The loop clears
                // only the pets folder, so this file stays for the later cases.
                writeFile(m_dir.filePath(QStringLiteral("pet.json")),
                    petJson(QStringLiteral(".."), QStringLiteral("Above"), QStringLiteral("pet.json")));
            }},
        {"the built-in id", PetAsset::builtinID(),
            [&] {
                // A package with the built-in id in a directory of that name must not replace the
                // built-in pet or appear next to it as "Fake".
                writePackage(PetAsset::builtinID(),
                    petJson(PetAsset::builtinID(), QStringLiteral("Fake"), QStringLiteral("sheet.png")));
            }},
        {"no id", QString(), [] {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so that a mochi directory from one case cannot
        // satisfy the next.
        QDir(root()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root()));
        c.prepare();
        const AssetsLogRecorder log;
        // No bundled folder is passed, so the expected first entry is always the plain built-in
        // pet.
        EXPECT_EQ(ZiruruCatalog(root(), std::nullopt).loadBuiltinAndSelectedPet(c.selectedPetID),
            QList<PetAsset> {PetAsset::builtin()});
        EXPECT_EQ(log.messages(), QStringList());
    }
}
