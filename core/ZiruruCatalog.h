#pragma once

#include "core/PetAsset.h"
#include "core/PetPackageCheck.h"
#include "core/PetPackageProblem.h"

#include <QList>
#include <QString>

#include <optional>

// The pets the user can choose from: the built-in pet first, then the valid pet packages found
// directly inside the pets directory, by name. Reads the disk on every call.
class ZiruruCatalog
{
public:
    explicit ZiruruCatalog(QString rootDirectory = defaultRootDirectory(),
        std::optional<QString> bundledPetsDirectory = defaultBundledPetsDirectory());

    // ~/.zavuz/pets
    [[nodiscard]] static QString defaultRootDirectory();
    [[nodiscard]] static std::optional<QString> defaultBundledPetsDirectory();

    [[nodiscard]] const QString &rootDirectory() const { return m_rootDirectory; }

    // Never empty. Unreadable or invalid packages are left out silently.
    [[nodiscard]] QList<PetAsset> loadPets() const;

    // A package directory of the pets directory that loadPets() leaves out, and why.
    struct LeftOutPackage
    {
        QString directory;
        QList<PetPackageProblem> problems;
        bool operator==(const LeftOutPackage &) const = default;
    };
    struct Scan
    {
        // What loadPets() gives.
        QList<PetAsset> pets;
        QList<LeftOutPackage> leftOut;
    };
    // loadPets(), telling which packages were left out.
    [[nodiscard]] Scan scanPets() const;

    // What loadPets() would begin with, then the selected pet when its package is the directory
    // named after its id; no other package is read, so this stays quick however many there are.
    [[nodiscard]] QList<PetAsset> loadBuiltinAndSelectedPet(const QString &selectedPetID) const;

    // A pet.json is small; a bigger one is not read at all.
    static constexpr qint64 kMaximumPetJsonBytes = PetPackageCheck::kMaximumPetJsonBytes;

private:
    [[nodiscard]] static std::optional<PetAsset> loadPet(
        const QString &packageDirectory, PetPackageCheck::Origin origin = PetPackageCheck::Origin::userPackage);
    [[nodiscard]] std::optional<PetAsset> loadBundledPet() const;

    QString m_rootDirectory;
    std::optional<QString> m_bundledPetsDirectory;
};
