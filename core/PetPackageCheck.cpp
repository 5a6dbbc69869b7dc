/*
 * Follows a package from its directory to pet.json and on to the sprite sheet, collecting problems
 * along the way. ofPackage() drives the steps: one helper yields the file's bytes,
 * PetPackageMetadata decodes them, and another helper turns the sheet's relative path into a full
 * one. Both helpers return either a value or the problem that prevented it. Only a failure to read
 * pet.json ends the walk early; later steps add to the same list. The pet is filled in last, once
 * all conditions for listing hold.
 */
#include "core/PetPackageCheck.h"

#include "core/PetPackageMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <variant>

namespace {

// Expects cleaned paths without a trailing slash. The added slash keeps a sibling out:
// "/pets/mochi-two" starts with "/pets/mochi" but is not inside it.
bool isSameOrInside(const QString &path, const QString &directory)
{
    return path == directory || path.startsWith(directory + QLatin1Char('/'));
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The sheet named by a package, as long as it stays inside the package: pet.json comes from
// anywhere, so an absolute path, ".." climbing out or a link leading out makes the package invalid.
std::variant<QString, PetPackageProblem> resolveSpriteSheet(
    const QString &packageDirectory, const QString &relativePath)
{
    const QString file = PetPackageCheck::petJsonFileName();
    const QString member = QStringLiteral("spritesheetPath ") + quoted(relativePath);
    // Comes before any path work, since a path handed to the system as a C string ends at its
    // first NUL.
    if (relativePath.contains(QChar(u'\0'))) {
        return PetPackageProblem::error(file,
            QStringLiteral(
                "spritesheetPath holds a NUL character — give the sheet's file name, such as \"sheet.png\""));
    }
    if (QDir::isAbsolutePath(relativePath)) {
        return PetPackageProblem::error(file,
            member
                + QStringLiteral(" is absolute — copy the sheet into the package and give its name there, such as %1")
                      .arg(quoted(QFileInfo(relativePath).fileName())));
    }
    const QString package = QDir::cleanPath(packageDirectory);
    // Resolves ".." as text, without looking at the disk. In "/pets/mochi", "art/../sheet.png"
    // becomes "/pets/mochi/sheet.png", while "../other/sheet.png" becomes "/pets/other/sheet.png"
    // and fails the inside test below.
    const QString sheet = QDir::cleanPath(package + QLatin1Char('/') + relativePath);
    // An empty path or "." ends up here.
    if (sheet == package) {
        return PetPackageProblem::error(file,
            member
                + QStringLiteral(" names the package directory — give the sheet's file name, such as \"sheet.png\""));
    }
    if (!isSameOrInside(sheet, package)) {
        return PetPackageProblem::error(
            file, member + QStringLiteral(" climbs out of the package — keep the sheet inside the package directory"));
    }
    const QFileInfo sheetInfo(sheet);
    // exists() follows links, so a dangling link counts as absent; isSymLink() then picks the
    // wording that tells it from a wrong name.
    if (!sheetInfo.exists()) {
        return PetPackageProblem::error(file,
            member
                + (sheetInfo.isSymLink() ? QStringLiteral(" is a link that leads nowhere")
                                         : QStringLiteral(" names nothing"))
                + QStringLiteral(" — save the sheet under that name in the package, or change the path"));
    }
    // The comparison of text above cannot see links, so both paths are resolved on disk and
    // compared again. The package is resolved too, because it may lie below a link itself, and its
    // own sheet would then seem to be outside. An empty result means a path could not be resolved,
    // and counts as a failure.
    const QString canonicalPackage = QFileInfo(package).canonicalFilePath();
    const QString canonicalSheet = sheetInfo.canonicalFilePath();
    if (canonicalPackage.isEmpty() || canonicalSheet.isEmpty() || !isSameOrInside(canonicalSheet, canonicalPackage)) {
        return PetPackageProblem::error(file,
            member + QStringLiteral(" leads out of the package through a link — copy the sheet into the package"));
    }
    return sheet;
}

std::variant<QByteArray, PetPackageProblem> readPetJson(const QString &path)
{
    const QString file = PetPackageCheck::petJsonFileName();
    const QFileInfo info(path);
    if (!info.exists()) {
        return PetPackageProblem::error(file,
            info.isSymLink() ? QStringLiteral("a link that leads nowhere — make pet.json a plain file")
                             : QStringLiteral("missing — create it with the members id, displayName, description "
                                              "and spritesheetPath (zorblin new-pet writes one)"));
    }
    // Only a regular file: a pipe or a device would block or never end.
    if (!info.isFile()) {
        return PetPackageProblem::error(file, QStringLiteral("not a regular file — make pet.json a plain text file"));
    }
    const QString tooBig = QStringLiteral("over the size limit of %1 bytes — pet.json needs only its four members")
                               .arg(PetPackageCheck::kMaximumPetJsonBytes);
    // Turns away a large file before it is opened.
    if (info.size() > PetPackageCheck::kMaximumPetJsonBytes) {
        return PetPackageProblem::error(file, tooBig);
    }
    QFile petJson(path);
    if (!petJson.open(QIODevice::ReadOnly)) {
        return PetPackageProblem::error(
            file, QStringLiteral("cannot be read (%1) — let your user read it").arg(petJson.errorString()));
    }
    // Asks for one byte beyond the limit, so a file that grew after the size test is still
    // noticed: 1,048,576 bytes pass, 1,048,577 do not.
    QByteArray contents = petJson.read(PetPackageCheck::kMaximumPetJsonBytes + 1);
    if (contents.size() > PetPackageCheck::kMaximumPetJsonBytes) {
        return PetPackageProblem::error(file, tooBig);
    }
    return contents;
}

} // namespace

QString PetPackageCheck::petJsonFileName()
{
    return QStringLiteral("pet.json");
}

// Warnings do not count, so false here does not mean that the package is listed.
bool PetPackageCheck::hasErrors() const
{
    return std::any_of(m_problems.cbegin(), m_problems.cend(),
        [](const PetPackageProblem &problem) { return problem.severity == PetPackageProblem::Severity::error; });
}

PetPackageCheck PetPackageCheck::ofPackage(const QString &packageDirectory, Origin origin)
{
    PetPackageCheck check;
    // Made absolute and cleaned so that fileName() gives the last directory's name; with a
    // trailing slash, as in "pets/mochi/", it would be empty.
    const QString directory = QDir::cleanPath(QFileInfo(packageDirectory).absoluteFilePath());
    const QFileInfo directoryInfo(directory);
    // Kept apart from the problems because a link or a hidden name is only a warning, yet still
    // keeps the pet out. The checks go on, so the maker also hears about faults inside the
    // package.
    bool isListable = true;
    if (origin == Origin::userPackage) {
        const QString name = directoryInfo.fileName();
        if (directoryInfo.isSymLink()) {
            isListable = false;
            check.m_problems.append(PetPackageProblem::warning(name,
                QStringLiteral("the package directory is a link, and the pet list leaves links out — move the package "
                               "itself into the pets directory")));
        }
        if (name.startsWith(QLatin1Char('.'))) {
            isListable = false;
            check.m_problems.append(PetPackageProblem::warning(name,
                QStringLiteral(
                    "the name starts with \".\", so the pet list skips it as hidden — rename the directory")));
        }
    }

    std::variant<QByteArray, PetPackageProblem> json = readPetJson(QDir(directory).filePath(petJsonFileName()));
    if (auto *problem = std::get_if<PetPackageProblem>(&json)) {
        check.m_problems.append(std::move(*problem));
        return check;
    }
    PetPackageMetadata::Decoding decoding
        = PetPackageMetadata::decodeWithProblems(std::get<QByteArray>(json), petJsonFileName());
    check.m_problems.append(decoding.problems);
    // The decoder hands over the id even when other members are wrong, so a clash is reported
    // together with them.
    if (origin == Origin::userPackage && decoding.id == PetAsset::builtinID()) {
        check.m_problems.append(PetPackageProblem::error(petJsonFileName(),
            QStringLiteral("id %1 belongs to the built-in pet — choose another id")
                .arg(quoted(PetAsset::builtinID()))));
    }
    std::optional<QString> sheet;
    if (decoding.spritesheetPath) {
        std::variant<QString, PetPackageProblem> resolved = resolveSpriteSheet(directory, *decoding.spritesheetPath);
        if (auto *problem = std::get_if<PetPackageProblem>(&resolved)) {
            check.m_problems.append(std::move(*problem));
        } else {
            sheet = std::get<QString>(std::move(resolved));
            // Keeps the relative text from pet.json, while `sheet` holds the full path for the
            // URL. It stays set even if another error rejects the package.
            check.m_spriteSheetPath = decoding.spritesheetPath;
        }
    }
    // The last two tests also guard the dereferences below. A sound package in a directory named
    // ".mochi" has no errors but returns here without a pet.
    if (check.hasErrors() || !isListable || !decoding.metadata || !sheet) {
        return check;
    }
    // The image itself is opened only when drawn; an undecodable one shows the placeholder then.
    check.m_pet = PetAsset {std::move(decoding.metadata->id), std::move(decoding.metadata->displayName),
        std::move(decoding.metadata->description), QUrl::fromLocalFile(*sheet)};
    return check;
}
