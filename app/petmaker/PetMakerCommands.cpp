/*
 * Runs the two pet-making commands from a word list and turns each outcome into text and an exit
 * status. run() picks checkPet() or newPet(); both go through parseCommand(), answer help first,
 * then reject a wrong command line through usageError() before touching any package. checkPet()
 * joins the problems of the package and of its sheet into one list, which decides both the summary
 * and the status. newPet() prepares everything in memory, then writes the sheet and pet.json as a
 * pair, removing the sheet if the second write fails.
 */
#include "app/petmaker/PetMakerCommands.h"

#include "app/petmaker/PetContactSheet.h"
#include "app/petmaker/PetSheetCheck.h"
#include "app/petmaker/PetTemplate.h"
#include "core/PetAsset.h"
#include "core/PetPackageCheck.h"
#include "core/ZiruruCatalog.h"

#include <QBuffer>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// These words are matched exactly, case included, by handles() and run(), and also appear in the
// usage errors.
const QString kCheckPet = QStringLiteral("check-pet");
const QString kNewPet = QStringLiteral("new-pet");
// Where the built-in pet lives in the program's resources, in the source tree and once installed.
const QString kBuiltinPetsDirectoryName = QStringLiteral("BuiltinPets");

QString checkPetUsage()
{
    return QStringLiteral("Usage: zorblin check-pet DIR [--contact-sheet FILE.png]");
}

QString newPetUsage()
{
    return QStringLiteral("Usage: zorblin new-pet DIR [--name NAME]");
}

QString checkPetHelp()
{
    return checkPetUsage()
        + QStringLiteral("\n"
                         "Reads the pet package in DIR exactly as Zorblin does and prints every problem, one a\n"
                         "line, naming the file, the member or the cell and what to change.\n"
                         "\n"
                         "Options:\n"
                         "  --contact-sheet FILE.png  Also draw every cell the pet shows, labelled, into FILE.png\n"
                         "  -h, --help                Show this help and exit\n"
                         "\n"
                         "Exit status: 0 when Zorblin lists the pet and can draw it, 1 when it leaves the pet out\n"
                         "or cannot draw it, 2 when the command line is wrong.\n");
}

QString newPetHelp()
{
    return newPetUsage()
        + QStringLiteral("\n"
                         "Writes a ready pet package into DIR to paint over: pet.json, with an id made from the\n"
                         "name, and spritesheet.png, whose cells the pet shows are outlined and labelled with\n"
                         "their frame names. Never overwrites a pet.json or a sheet that is there.\n"
                         "\n"
                         "Options:\n"
                         "  --name NAME  The pet's name (the directory's name when not given)\n"
                         "  -h, --help   Show this help and exit\n");
}

// Only a count of exactly 1 takes the singular: 1 gives "1 error", 0 gives "0 errors".
QString counted(qsizetype count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// The built-in pet may use its own id; it is found by where it lies.
bool isBuiltinPackage(const QString &directory)
{
    // The canonical path resolves symbolic links and "..", so another spelling of the same
    // directory still matches. It is empty for a path that does not exist, which is why the
    // bundled side is tested for emptiness before the comparison.
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    if (const std::optional<QString> bundled = ZiruruCatalog::defaultBundledPetsDirectory()) {
        const QString canonicalBundled = QFileInfo(QDir(*bundled).filePath(PetAsset::builtinID())).canonicalFilePath();
        if (!canonicalBundled.isEmpty() && canonical == canonicalBundled) {
            return true;
        }
    }
    // Without a match above, the last two parts of the path decide: a directory named by the
    // built-in id, directly inside one named BuiltinPets, counts as built in wherever that pair
    // lies.
    const QFileInfo package(canonical);
    return package.fileName() == PetAsset::builtinID()
        && QFileInfo(package.absolutePath()).fileName() == kBuiltinPetsDirectoryName;
}

// What parseCommand() found. An unset `value` means the option was not given, while an empty
// string means it was given with nothing in it; the commands treat the two differently. After an
// error `positional` and `value` stay unset, but `help` is still filled in.
struct Parsed
{
    QStringList positional;
    std::optional<QString> value;
    bool help = false;
    QString error;
};

// The command's own words, with one option that takes a value.
Parsed parseCommand(const QStringList &arguments, const QString &valueOption, const QString &valueName)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption value(valueOption, QString(), valueName);
    parser.addOption(help);
    parser.addOption(value);
    // The program's name stands first; the command's name is dropped.
    QStringList words = arguments.mid(2);
    // QCommandLineParser skips the first word as the program's name, so one has to stand there or
    // the package directory would be swallowed.
    words.prepend(arguments.value(0, QStringLiteral("zorblin")));
    Parsed parsed;
    // parse() reports a wrong option back here, whereas process() would print and end the program
    // itself, bypassing `err` and the exit status for usage errors.
    const bool ok = parser.parse(words);
    // Read before the result is tested, so that --help beside a mistyped option still shows the
    // help: both commands look at `help` before `error`.
    parsed.help = parser.isSet(help);
    if (!ok) {
        parsed.error = parser.errorText();
        return parsed;
    }
    parsed.positional = parser.positionalArguments();
    if (parser.isSet(value)) {
        parsed.value = parser.value(value);
    }
    return parsed;
}

// Returns the usage status so that callers can report and leave in one statement.
int usageError(QTextStream &err, const QString &command, const QString &message, const QString &usage)
{
    err << "zorblin " << command << ": " << message << '\n' << usage << '\n';
    return PetMakerCommands::kExitUsage;
}

// QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the way
// leaves an earlier picture at `path` as it was.
bool writeContactSheet(const QImage &atlas, const QString &path, QTextStream &err)
{
    const QImage picture = PetContactSheet::draw(atlas);
    QSaveFile file(path);
    // The order matters: a null picture is caught before any file is opened, and commit() is
    // reached only after the whole PNG was written.
    if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        err << "zorblin check-pet: cannot write the contact sheet to " << path << '\n';
        return false;
    }
    return true;
}

// Chooses one sentence by going from the worst outcome to the best. `problems` must already hold
// the sheet's problems as well as the package's own, because the difference between that list and
// `check` tells an unlisted pet from one that is listed but cannot be drawn.
QString summaryOf(const QString &directory, const PetPackageCheck &check, const QList<PetPackageProblem> &problems)
{
    const auto countOf = [&problems](PetPackageProblem::Severity severity) {
        return std::count_if(problems.cbegin(), problems.cend(),
            [severity](const PetPackageProblem &problem) { return problem.severity == severity; });
    };
    const qsizetype errors = countOf(PetPackageProblem::Severity::error);
    const qsizetype warnings = countOf(PetPackageProblem::Severity::warning);
    const QString warningNote
        = warnings == 0 ? QString() : QStringLiteral(" (%1)").arg(counted(warnings, "warning", "warnings"));
    if (check.hasErrors()) {
        return QStringLiteral("%1: left out of the pet list — %2 to fix")
            .arg(directory, counted(errors, "error", "errors"));
    }
    // The package itself has no errors here, so these come from the sheet. For example, a valid
    // pet.json with an image that cannot be decoded gives 1 error and lands in this case.
    if (errors > 0) {
        return QStringLiteral("%1: listed, but drawn as the placeholder cat until the sheet is fixed — %2 to fix")
            .arg(directory, counted(errors, "error", "errors"));
    }
    // No errors anywhere, yet the check yields no pet: the contents pass, and only the place of
    // the package keeps it off the list. This does not change the exit status.
    if (!check.pet()) {
        return QStringLiteral("%1: the package is fine, but it is not listed where it is%2")
            .arg(directory, warningNote);
    }
    return QStringLiteral("%1: ready — Zorblin lists and draws this pet%2").arg(directory, warningNote);
}

// Prints the problems, then the summary, and only then tries the contact sheet, so a picture that
// cannot be written does not hide the findings.
int checkPet(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Parsed parsed = parseCommand(arguments, QStringLiteral("contact-sheet"), QStringLiteral("FILE.png"));
    if (parsed.help) {
        out << checkPetHelp();
        return PetMakerCommands::kExitReady;
    }
    if (!parsed.error.isEmpty()) {
        return usageError(err, kCheckPet, parsed.error, checkPetUsage());
    }
    if (parsed.positional.size() != 1) {
        return usageError(err, kCheckPet, QStringLiteral("give one package directory"), checkPetUsage());
    }
    // An option written as `--contact-sheet=` counts as given but has an empty value.
    if (parsed.value && parsed.value->isEmpty()) {
        return usageError(err, kCheckPet, QStringLiteral("--contact-sheet needs a file name"), checkPetUsage());
    }
    const QString directory = parsed.positional.first();
    if (!QFileInfo(directory).isDir()) {
        return usageError(err, kCheckPet, QStringLiteral("%1 is not a directory").arg(directory), checkPetUsage());
    }

    // The origin has to be settled first, since the built-in package is allowed an id that a
    // user's package is not.
    const PetPackageCheck check = PetPackageCheck::ofPackage(directory,
        isBuiltinPackage(directory) ? PetPackageCheck::Origin::builtinPackage : PetPackageCheck::Origin::userPackage);
    QList<PetPackageProblem> problems = check.problems();
    std::optional<QImage> atlas;
    if (const std::optional<QString> &sheetPath = check.spriteSheetPath()) {
        // The sheet path is taken relative to the package directory. The absolute form is for
        // reading the file; the cleaned relative one on the next line is what the problems show.
        const QString sheet = QDir::cleanPath(QFileInfo(directory).absoluteFilePath() + QLatin1Char('/') + *sheetPath);
        const PetSheetCheck sheetCheck = PetSheetCheck::ofSheet(sheet, QDir::cleanPath(*sheetPath));
        problems.append(sheetCheck.problems());
        // Stays empty when the sheet could not be decoded or is too small for the grid, and then
        // there is nothing to draw a contact sheet from.
        atlas = sheetCheck.atlas();
    }
    for (const PetPackageProblem &problem : std::as_const(problems)) {
        out << problem.line() << '\n';
    }
    // Looks at the joined list, so a sheet error fails the command even if the package is listed.
    // Warnings alone leave the status at 0.
    const bool hasErrors = std::any_of(problems.cbegin(), problems.cend(),
        [](const PetPackageProblem &problem) { return problem.severity == PetPackageProblem::Severity::error; });
    out << summaryOf(directory, check, problems) << '\n';

    bool wroteContactSheet = true;
    if (parsed.value) {
        if (!atlas) {
            err << "zorblin check-pet: no contact sheet: there is no sheet to draw it from\n";
            // The assignment inside the condition is meant: it keeps the result for the exit
            // status. writeContactSheet() has already reported its own failure.
            wroteContactSheet = false;
        } else if ((wroteContactSheet = writeContactSheet(*atlas, *parsed.value, err))) {
            out << "contact sheet: " << *parsed.value << '\n';
        }
    }
    return hasErrors || !wroteContactSheet ? PetMakerCommands::kExitNotDone : PetMakerCommands::kExitReady;
}

// Writes a file that must not be there yet; on any failure nothing of it stays.
bool writeNewFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // NewOnly makes the open fail if the file exists, so a file that appeared after the caller's
    // own test is still not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    // QFile buffers its writes, so a full disk may show only at the flush. Removing the file is
    // right here because the open above proves that this call created it.
    if (file.write(contents) != contents.size() || !file.flush()) {
        file.close();
        file.remove();
        return false;
    }
    return true;
}

// An empty result stands for failure; newPet() tests for it before it writes.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

// Tests for everything that would stop it before creating anything, then writes the sheet first
// and pet.json last, so pet.json appears only once its sheet is complete.
int newPet(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Parsed parsed = parseCommand(arguments, QStringLiteral("name"), QStringLiteral("NAME"));
    if (parsed.help) {
        out << newPetHelp();
        return PetMakerCommands::kExitReady;
    }
    if (!parsed.error.isEmpty()) {
        return usageError(err, kNewPet, parsed.error, newPetUsage());
    }
    if (parsed.positional.size() != 1 || parsed.positional.first().isEmpty()) {
        return usageError(err, kNewPet, QStringLiteral("give one package directory"), newPetUsage());
    }
    const QString directory = parsed.positional.first();
    // Made absolute and cleaned so that the last part is a real name: "pets/cat/" gives "cat", and
    // "." gives the name of the current directory.
    const QString absolute = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    // An explicit name wins over the directory's. Either can come out empty, as with a name of
    // only spaces or the root directory, and then the fixed name below steps in.
    QString name = parsed.value.value_or(QFileInfo(absolute).fileName()).trimmed();
    if (name.isEmpty()) {
        name = QStringLiteral("My pet");
    }
    const QDir package(absolute);
    const QString petJsonPath = package.filePath(PetPackageCheck::petJsonFileName());
    const QString sheetPath = package.filePath(PetTemplate::sheetFileName());
    for (const QString &path : {petJsonPath, sheetPath}) {
        const QFileInfo existing(path);
        // exists() follows symbolic links and is false for one whose target is gone, so links are
        // tested for separately.
        if (existing.exists() || existing.isSymLink()) {
            err << "zorblin new-pet: " << QDir(directory).filePath(existing.fileName())
                << " already exists; nothing was written\n";
            return PetMakerCommands::kExitNotDone;
        }
    }
    if (QFileInfo(absolute).exists() && !QFileInfo(absolute).isDir()) {
        err << "zorblin new-pet: " << directory << " is not a directory; nothing was written\n";
        return PetMakerCommands::kExitNotDone;
    }
    const QImage sheet = PetTemplate::sheet();
    const QByteArray png = pngOf(sheet);
    const QString id = PetTemplate::idFor(name);
    // The tests run left to right: an encoding failure stops before the directory is made, and the
    // file is written only once its directory is there. mkpath() also succeeds when the directory
    // already exists.
    if (png.isEmpty() || !QDir().mkpath(absolute) || !writeNewFile(sheetPath, png)) {
        err << "zorblin new-pet: cannot write " << QDir(directory).filePath(PetTemplate::sheetFileName()) << '\n';
        return PetMakerCommands::kExitNotDone;
    }
    if (!writeNewFile(petJsonPath, PetTemplate::petJson(id, name))) {
        // A sheet left behind would make the next new-pet stop at the "already exists" test.
        QFile::remove(sheetPath);
        err << "zorblin new-pet: cannot write " << QDir(directory).filePath(PetPackageCheck::petJsonFileName()) << '\n';
        return PetMakerCommands::kExitNotDone;
    }
    out << "Wrote " << QDir(directory).filePath(PetPackageCheck::petJsonFileName()) << " (id \"" << id << "\") and "
        << QDir(directory).filePath(PetTemplate::sheetFileName()) << ", " << sheet.width() << " × " << sheet.height()
        << " pixels: 8 columns × 9 rows of " << PetTemplate::kCellSidePixels << " × " << PetTemplate::kCellSidePixels
        << " cells.\n"
        << "Paint over the outlined cells, then run: zorblin check-pet " << directory << '\n';
    const QString petsDirectory = QDir::cleanPath(ZiruruCatalog::defaultRootDirectory());
    if (QFileInfo(package.absolutePath()).absoluteFilePath() != petsDirectory) {
        out << "Zorblin lists the pets in " << petsDirectory << ": move the package there to choose it in Settings.\n";
    }
    return PetMakerCommands::kExitReady;
}

} // namespace

// The size test must come first, as at(1) needs a second word. Only the word right after the
// program's name counts, so an option placed before the command is not recognised.
bool PetMakerCommands::handles(const QStringList &arguments)
{
    return arguments.size() >= 2 && (arguments.at(1) == kCheckPet || arguments.at(1) == kNewPet);
}

int PetMakerCommands::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (!handles(arguments)) {
        return usageError(err, QStringLiteral("pet commands"), QStringLiteral("no such command"),
            checkPetUsage() + QLatin1Char('\n') + newPetUsage());
    }
    // handles() has narrowed the word to two, so whatever is not check-pet is new-pet. A third
    // command needs its own branch here as well as a place in handles().
    return arguments.at(1) == kCheckPet ? checkPet(arguments, out, err) : newPet(arguments, out, err);
}

// The order is fixed: Qt picks its platform plugin while the application object is being built, so
// the environment variable must be set before that, and the message handler must be in place to
// silence remarks made during start-up. The variable replaces any value the user had set.
int PetMakerCommands::runAsProgram(int argc, char *argv[])
{
    // Sheets are drawn with text, which takes a GUI application; these commands show no window,
    // so they run the same with or without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The commands speak only through their own output: Qt's remarks on the session (no runtime
    // directory, say) are not the maker's business.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Lives until the function returns, as the fonts used for drawing need it.
    const QGuiApplication application(argc, argv);
    // Both streams buffer and write out what is left when they are destroyed on return.
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run(QCoreApplication::arguments(), out, err);
}

QString PetMakerCommands::helpSection()
{
    return QStringLiteral("Making pets (no running Zorblin needed):\n"
                          "  check-pet DIR [--contact-sheet FILE.png]\n"
                          "                                  Say what keeps the pet package in DIR from being\n"
                          "                                  listed or drawn; draw its cells into FILE.png\n"
                          "  new-pet DIR [--name NAME]       Write a pet package to paint over into DIR\n");
}
