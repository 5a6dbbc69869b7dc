#pragma once

#include "core/PetAsset.h"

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

    // A pet.json is small; a bigger one is not read at all.
    static constexpr qint64 kMaximumPetJsonBytes = 1024 * 1024;

private:
    [[nodiscard]] static std::optional<PetAsset> loadPet(const QString &packageDirectory);
    [[nodiscard]] std::optional<PetAsset> loadBundledPet() const;

    QString m_rootDirectory;
    std::optional<QString> m_bundledPetsDirectory;
};
