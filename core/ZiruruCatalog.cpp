#include "core/ZiruruCatalog.h"

#include "core/ApplicationResources.h"
#include "core/PetPackageMetadata.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

bool isSameOrInside(const QString &path, const QString &directory)
{
    return path == directory || path.startsWith(directory + QLatin1Char('/'));
}

// The sheet named by a package, as long as it stays inside the package: pet.json comes from
// anywhere, so an absolute path, ".." climbing out or a link leading out makes the package invalid.
std::optional<QString> resolveSpriteSheet(const QString &packageDirectory, const QString &relativePath)
{
    if (relativePath.contains(QChar(u'\0')) || QDir::isAbsolutePath(relativePath)) {
        return std::nullopt;
    }
    const QString package = QDir::cleanPath(packageDirectory);
    const QString sheet = QDir::cleanPath(package + QLatin1Char('/') + relativePath);
    if (!isSameOrInside(sheet, package)) {
        return std::nullopt;
    }
    const QFileInfo sheetInfo(sheet);
    if (!sheetInfo.exists()) {
        return std::nullopt;
    }
    const QString canonicalPackage = QFileInfo(package).canonicalFilePath();
    const QString canonicalSheet = sheetInfo.canonicalFilePath();
    if (canonicalPackage.isEmpty() || canonicalSheet.isEmpty() || !isSameOrInside(canonicalSheet, canonicalPackage)) {
        return std::nullopt;
    }
    return sheet;
}

std::optional<QByteArray> readPetJson(const QString &path)
{
    // Only a regular file: a pipe or a device would block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > ZiruruCatalog::kMaximumPetJsonBytes) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray contents = file.read(ZiruruCatalog::kMaximumPetJsonBytes + 1);
    if (contents.size() > ZiruruCatalog::kMaximumPetJsonBytes) {
        return std::nullopt;
    }
    return contents;
}

// Finder-style order. Qt compares plainly in the C locale, ignoring case and number rules,
// so that locale sorts like English.
QCollator nameCollator()
{
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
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
    QList<PetAsset> userPets;
    // Without QDir::Hidden the listing leaves out dot entries. A link is not a package directory
    // (as the listing's is-a-directory property of a link is false).
    const QFileInfoList entries = QDir(m_rootDirectory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir() || entry.isSymLink()) {
            continue;
        }
        std::optional<PetAsset> pet = loadPet(entry.absoluteFilePath());
        if (pet && !pet->isBuiltin()) {
            userPets.append(std::move(*pet));
        }
    }

    const QCollator collator = nameCollator();
    std::stable_sort(userPets.begin(), userPets.end(), [&collator](const PetAsset &a, const PetAsset &b) {
        return collator.compare(a.displayName, b.displayName) < 0;
    });

    QList<PetAsset> pets;
    pets.reserve(userPets.size() + 1);
    pets.append(loadBundledPet().value_or(PetAsset::builtin()));
    pets.append(userPets);
    return pets;
}

std::optional<PetAsset> ZiruruCatalog::loadPet(const QString &packageDirectory)
{
    const std::optional<QByteArray> json = readPetJson(QDir(packageDirectory).filePath(QStringLiteral("pet.json")));
    if (!json) {
        return std::nullopt;
    }
    std::optional<PetPackageMetadata> metadata = PetPackageMetadata::decode(*json);
    if (!metadata) {
        return std::nullopt;
    }
    // The image itself is opened only when drawn; an undecodable one shows the placeholder then.
    const std::optional<QString> sheet = resolveSpriteSheet(packageDirectory, metadata->spritesheetPath);
    if (!sheet) {
        return std::nullopt;
    }
    return PetAsset {std::move(metadata->id), std::move(metadata->displayName), std::move(metadata->description),
        QUrl::fromLocalFile(*sheet)};
}

std::optional<PetAsset> ZiruruCatalog::loadBundledPet() const
{
    if (!m_bundledPetsDirectory) {
        return std::nullopt;
    }
    return loadPet(QDir(*m_bundledPetsDirectory).filePath(PetAsset::builtinID()));
}
