#pragma once

#include <QString>
#include <QStringList>

// Where the program's data files live. The first of these that is a directory wins:
// "resources" next to the binary (a build tree), share/zorblin beside the binary's bin directory
// (an install at any prefix, a staged or copied tree), the directory configured at build time,
// then zorblin/ in each XDG data directory. When none is there, the configured one.
class ApplicationResources
{
public:
    ApplicationResources() = delete;

    [[nodiscard]] static QString directory();
    [[nodiscard]] static QString builtinPetsDirectory();

    struct Locations
    {
        QString applicationDirectory;
        // Relative to the install prefix, as the install lays it out ("share/zorblin").
        QString relativeDataDirectory;
        QString installDataDirectory;
        QStringList xdgDataDirectories;
    };

    // The same choice for given locations, so it can be checked without moving the binary.
    [[nodiscard]] static QString directory(const Locations &locations);
    [[nodiscard]] static QString builtinPetsDirectory(const QString &resourcesDirectory);
};
