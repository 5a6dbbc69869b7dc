#pragma once

#include "core/PetAsset.h"
#include "core/PetPackageProblem.h"

#include <QList>
#include <QString>

#include <optional>

// Reads one pet package the way the pet list does and names everything that keeps it out. The
// catalog lists a package exactly when pet() is present, so what a maker is told and what the
// program does cannot differ. The sprite sheet is found here but not opened.
class PetPackageCheck
{
public:
    enum class Origin
    {
        // A package of the user's pets directory: a real, visible directory, and not the
        // built-in pet's id.
        userPackage,
        // The built-in pet's own package, shipped with the program.
        builtinPackage,
    };

    [[nodiscard]] static PetPackageCheck ofPackage(const QString &packageDirectory, Origin origin);

    // A pet.json is small; a bigger one is not read at all.
    static constexpr qint64 kMaximumPetJsonBytes = 1024 * 1024;
    [[nodiscard]] static QString petJsonFileName();

    // The pet the list shows; absent when the package is left out.
    [[nodiscard]] const std::optional<PetAsset> &pet() const { return m_pet; }
    // Errors and warnings, in the order they were found.
    [[nodiscard]] const QList<PetPackageProblem> &problems() const { return m_problems; }
    [[nodiscard]] bool hasErrors() const;
    // The sheet as pet.json names it, once it is known to be inside the package.
    [[nodiscard]] const std::optional<QString> &spriteSheetPath() const { return m_spriteSheetPath; }

private:
    PetPackageCheck() = default;

    std::optional<PetAsset> m_pet;
    QList<PetPackageProblem> m_problems;
    std::optional<QString> m_spriteSheetPath;
};
