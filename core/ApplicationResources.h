#pragma once

#include <QString>

// Where the program's data files live: the "resources" directory next to the binary when it is
// there (a build tree), else the install data directory.
class ApplicationResources
{
public:
    ApplicationResources() = delete;

    [[nodiscard]] static QString directory();
    [[nodiscard]] static QString builtinPetsDirectory();

    // The same choice for given locations, so it can be checked without moving the binary.
    [[nodiscard]] static QString directory(const QString &applicationDirectory, const QString &installDataDirectory);
    [[nodiscard]] static QString builtinPetsDirectory(const QString &resourcesDirectory);
};
