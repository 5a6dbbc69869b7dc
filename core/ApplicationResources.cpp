#include "core/ApplicationResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ApplicationResources::directory()
{
    // Without an application object Qt cannot tell where the binary is (and warns when asked).
    const QString applicationDirectory
        = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
    return directory(applicationDirectory, QStringLiteral(ZORBLIN_INSTALL_DATADIR));
}

QString ApplicationResources::builtinPetsDirectory()
{
    return builtinPetsDirectory(directory());
}

QString ApplicationResources::directory(const QString &applicationDirectory, const QString &installDataDirectory)
{
    if (!applicationDirectory.isEmpty()) {
        const QString besideBinary = QDir(applicationDirectory).filePath(QStringLiteral("resources"));
        if (QFileInfo(besideBinary).isDir()) {
            return besideBinary;
        }
    }
    return installDataDirectory;
}

QString ApplicationResources::builtinPetsDirectory(const QString &resourcesDirectory)
{
    return QDir(resourcesDirectory).filePath(QStringLiteral("BuiltinPets"));
}
