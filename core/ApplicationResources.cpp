/*
 * Finds the data directory by building an ordered list of candidate paths and taking the first
 * that exists as a directory. The overloads without arguments gather the real locations from Qt
 * and the build-time macros, then hand over to those that take them as parameters. Nothing is
 * cached, so each call looks at the file system again.
 */
#include "core/ApplicationResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ApplicationResources::directory()
{
    // Without an application object Qt cannot tell where the binary is (and warns when asked).
    const QString applicationDirectory
        = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
    return directory(Locations {
        .applicationDirectory = applicationDirectory,
        .relativeDataDirectory = QStringLiteral(ZORBLIN_RELATIVE_DATADIR),
        .installDataDirectory = QStringLiteral(ZORBLIN_INSTALL_DATADIR),
        .xdgDataDirectories = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
    });
}

QString ApplicationResources::builtinPetsDirectory()
{
    return builtinPetsDirectory(directory());
}

QString ApplicationResources::directory(const Locations &locations)
{
    QStringList candidates;
    // QDir reads an empty path as the working directory, so without this test both candidates
    // would depend on where the program was started.
    if (!locations.applicationDirectory.isEmpty()) {
        const QDir binary(locations.applicationDirectory);
        candidates << binary.filePath(QStringLiteral("resources"));
        if (!locations.relativeDataDirectory.isEmpty() && QDir::isRelativePath(locations.relativeDataDirectory)) {
            // From /opt/z/bin and "share/zorblin" this makes /opt/z/share/zorblin.
            candidates << QDir::cleanPath(binary.filePath(QStringLiteral("../") + locations.relativeDataDirectory));
        }
    }
    candidates << locations.installDataDirectory;
    for (const QString &xdgDirectory : locations.xdgDataDirectories) {
        candidates << QDir(xdgDirectory).filePath(QStringLiteral("zorblin"));
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            return candidate;
        }
    }
    // Returned without having been found, so callers may get a path that does not exist.
    return locations.installDataDirectory;
}

QString ApplicationResources::builtinPetsDirectory(const QString &resourcesDirectory)
{
    return QDir(resourcesDirectory).filePath(QStringLiteral("BuiltinPets"));
}
