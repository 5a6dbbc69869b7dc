#include "app/cleanup/SystemTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The user's Trash lives in the data directory, which a fresh account may not have yet;
// directories made for it are the user's alone.
void ensureDataDirectoryExists()
{
    const QString dataDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataDirectory.isEmpty() || QFileInfo(dataDirectory).isDir()) {
        return;
    }
    const QStringList components = QDir::cleanPath(dataDirectory).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QDir directory = QDir::root();
    for (const QString &component : components) {
        if (!directory.exists(component)
            && !directory.mkdir(component, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return;
        }
        if (!directory.cd(component)) {
            return;
        }
    }
}

// Where no Trash can be established, Qt 6.4 moves the file into "files" below the current
// directory and reports success with that relative location. Such a move is undone.
void undoMisplacedMove(const QString &originalPath, const QString &placedPath)
{
    const QFileInfo placed(placedPath);
    const QDir filesDirectory = placed.dir();
    if (!QFile::rename(placedPath, originalPath)) {
        return;
    }
    QDir trashDirectory = filesDirectory;
    if (trashDirectory.cdUp()) {
        trashDirectory.remove(QStringLiteral("info/") + placed.fileName() + QStringLiteral(".trashinfo"));
        trashDirectory.rmdir(QStringLiteral("info"));
        trashDirectory.rmdir(QStringLiteral("files"));
    }
}

} // namespace

bool SystemTrash::moveToTrash(const QString &path)
{
    ensureDataDirectoryExists();
    QString placedPath;
    if (!QFile::moveToTrash(path, &placedPath)) {
        return false;
    }
    if (QDir::isRelativePath(placedPath)) {
        undoMisplacedMove(path, placedPath);
        return false;
    }
    return true;
}
