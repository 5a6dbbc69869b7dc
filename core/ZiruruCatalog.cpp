/*
 * Builds lists of pets from package directories on disk, with the built-in pet in first place. The
 * full scan checks every directory under the root, parts the accepted from the left out and sorts
 * the accepted by name, while the short path opens just the selected package. Both start from the
 * bundled package or, if that gives no pet, from PetAsset::builtin(), which is why neither list
 * can be empty.
 */
#include "core/ZiruruCatalog.h"

#include "core/ApplicationResources.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Finder-style order. Qt compares plainly in the C locale, ignoring case and number rules,
// so that locale sorts like English.
QCollator nameCollator()
{
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "Pet 2" comes before "Pet 10".
    collator.setNumericMode(true);
    return collator;
}

} // namespace

ZiruruCatalog::ZiruruCatalog(QString rootDirectory, std::optional<QString> bundledPetsDirectory)
    : m_rootDirectory(std::move(rootDirectory))
    , m_bundledPetsDirectory(std::move(bundledPetsDirectory))
{ }

QString ZiruruCatalog::defaultRootDirectory()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".zavuz/pets"));
}

std::optional<QString> ZiruruCatalog::defaultBundledPetsDirectory()
{
    return ApplicationResources::builtinPetsDirectory();
}

QList<PetAsset> ZiruruCatalog::loadPets() const
{
    return scanPets().pets;
}

ZiruruCatalog::Scan ZiruruCatalog::scanPets() const
{
    QList<PetAsset> userPets;
    QList<LeftOutPackage> leftOut;
    // Without QDir::Hidden the listing leaves out dot entries. A link is not a package directory
    // (as the listing's is-a-directory property of a link is false); the check says so.
    const QFileInfoList entries = QDir(m_rootDirectory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // Plain files are skipped entirely and do not appear among the left-out packages.
        if (!entry.isDir()) {
            continue;
        }
        PetPackageCheck check
            = PetPackageCheck::ofPackage(entry.absoluteFilePath(), PetPackageCheck::Origin::userPackage);
        if (check.pet()) {
            userPets.append(*check.pet());
        } else {
            leftOut.append(LeftOutPackage {entry.absoluteFilePath(), check.problems()});
        }
    }

    const QCollator collator = nameCollator();
    // Names differing only in case compare as equal here, and the stable sort keeps those in the
    // order of the directory listing.
    std::stable_sort(userPets.begin(), userPets.end(), [&collator](const PetAsset &a, const PetAsset &b) {
        return collator.compare(a.displayName, b.displayName) < 0;
    });

    QList<PetAsset> pets;
    pets.reserve(userPets.size() + 1);
    // Added after the sort, so that the built-in pet stays first whatever its name.
    pets.append(loadBundledPet().value_or(PetAsset::builtin()));
    pets.append(userPets);
    return Scan {std::move(pets), std::move(leftOut)};
}

QList<PetAsset> ZiruruCatalog::loadBuiltinAndSelectedPet(const QString &selectedPetID) const
{
    QList<PetAsset> pets {loadBundledPet().value_or(PetAsset::builtin())};
    // Only a name loadPets() would list: one entry directly inside the root, not hidden.
    const bool isPlainName = !selectedPetID.isEmpty() && !selectedPetID.startsWith(QLatin1Char('.'))
        && !selectedPetID.contains(QLatin1Char('/')) && !selectedPetID.contains(QChar(u'\0'));
    // The built-in pet is already in the list and would otherwise be able to appear twice. An id
    // such as "../momo" stops here too, before it can become a path outside the root.
    if (!isPlainName || selectedPetID == PetAsset::builtinID()) {
        return pets;
    }
    const QFileInfo entry(QDir(m_rootDirectory).filePath(selectedPetID));
    // isDir() follows links and is true for a link to a directory, so links need their own test.
    if (!entry.isDir() || entry.isSymLink()) {
        return pets;
    }
    // The id inside the package must equal the directory name: a package in "momo" that calls
    // itself "kiki" is not added.
    if (std::optional<PetAsset> pet = loadPet(entry.absoluteFilePath()); pet && pet->id == selectedPetID) {
        pets.append(std::move(*pet));
    }
    return pets;
}

// Keeps only the pet and drops the list of problems; scanPets calls the check itself because it
// needs both.
std::optional<PetAsset> ZiruruCatalog::loadPet(const QString &packageDirectory, PetPackageCheck::Origin origin)
{
    return PetPackageCheck::ofPackage(packageDirectory, origin).pet();
}

std::optional<PetAsset> ZiruruCatalog::loadBundledPet() const
{
    // An empty result is no failure for the callers, which then use PetAsset::builtin().
    if (!m_bundledPetsDirectory) {
        return std::nullopt;
    }
    // The bundled package must sit in a directory named after the built-in id, and is checked
    // under its own origin instead of the default one for user packages.
    return loadPet(
        QDir(*m_bundledPetsDirectory).filePath(PetAsset::builtinID()), PetPackageCheck::Origin::builtinPackage);
}
