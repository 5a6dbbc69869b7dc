#include "app/PetPackageWatcher.h"

#include "core/PetPackageCheck.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

PetPackageWatcher::PetPackageWatcher(QString petsDirectory, QObject *parent)
    : QObject(parent)
    , m_petsDirectory(QDir::cleanPath(std::move(petsDirectory)))
{
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleDelay);
    connect(&m_settleTimer, &QTimer::timeout, this, &PetPackageWatcher::settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PetPackageWatcher::handleDirectoryChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &PetPackageWatcher::handleFileChanged);
    updateWatches();
}

void PetPackageWatcher::setSelectedSheet(const std::optional<QUrl> &sheet)
{
    if (sheet == m_selectedSheet) {
        return;
    }
    m_selectedSheet = sheet;
    m_sheetChanged = false;
    updateWatches();
}

QSet<QString> PetPackageWatcher::watchedPaths() const
{
    QSet<QString> paths;
    for (const QString &path : m_watcher.directories()) {
        paths.insert(path);
    }
    for (const QString &path : m_watcher.files()) {
        paths.insert(path);
    }
    return paths;
}

QString PetPackageWatcher::selectedSheetPath() const
{
    return m_selectedSheet && m_selectedSheet->isLocalFile() ? QDir::cleanPath(m_selectedSheet->toLocalFile())
                                                             : QString();
}

void PetPackageWatcher::handleDirectoryChanged(const QString &path)
{
    const QString sheet = selectedSheetPath();
    // An editor saves by writing a new file and renaming it over the old one: only the
    // directory sees that.
    if (!sheet.isEmpty() && QFileInfo(sheet).absolutePath() == path) {
        m_sheetChanged = true;
    }
    const bool isAbove = path != m_petsDirectory && !path.startsWith(m_petsDirectory + QLatin1Char('/'));
    if (isAbove) {
        // While there is no pets directory only its coming matters; a directory made on the way
        // to it is watched at once.
        const bool existed = m_petsDirectoryExisted;
        updateWatches();
        m_packagesChanged = m_packagesChanged || m_petsDirectoryExisted != existed;
    } else {
        m_packagesChanged = true;
    }
    if (m_packagesChanged || m_sheetChanged) {
        m_settleTimer.start();
    }
}

void PetPackageWatcher::handleFileChanged(const QString &path)
{
    if (path == selectedSheetPath()) {
        m_sheetChanged = true;
    } else {
        m_packagesChanged = true;
    }
    m_settleTimer.start();
}

void PetPackageWatcher::settle()
{
    updateWatches();
    const bool packagesWereChanged = std::exchange(m_packagesChanged, false);
    const bool sheetWasChanged = std::exchange(m_sheetChanged, false);
    if (packagesWereChanged) {
        emit packagesChanged();
    }
    if (sheetWasChanged && m_selectedSheet) {
        emit selectedSheetChanged(*m_selectedSheet);
    }
}

void PetPackageWatcher::updateWatches()
{
    QSet<QString> directories;
    QSet<QString> files;
    m_petsDirectoryExisted = QFileInfo(m_petsDirectory).isDir();
    if (m_petsDirectoryExisted) {
        directories.insert(m_petsDirectory);
        // As the pet list reads them: visible directories directly inside, links left out.
        const QFileInfoList entries = QDir(m_petsDirectory).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink()) {
                continue;
            }
            const QString package = QDir::cleanPath(entry.absoluteFilePath());
            directories.insert(package);
            const QString petJson = QDir(package).filePath(PetPackageCheck::petJsonFileName());
            if (QFileInfo(petJson).isFile()) {
                files.insert(petJson);
            }
        }
    } else {
        // Until the pets directory is made, the nearest directory above it that is there.
        for (QDir above(QFileInfo(m_petsDirectory).absolutePath()); !above.isRoot();
             above.setPath(QFileInfo(above.path()).absolutePath())) {
            if (above.exists()) {
                directories.insert(QDir::cleanPath(above.path()));
                break;
            }
        }
    }
    const QString sheet = selectedSheetPath();
    if (!sheet.isEmpty() && QFileInfo(sheet).isFile()) {
        files.insert(sheet);
        directories.insert(QFileInfo(sheet).absolutePath());
    }

    // A file replaced by a rename keeps the watch on the old file, so files are always watched
    // anew; directories only as they come and go.
    if (const QStringList watchedFiles = m_watcher.files(); !watchedFiles.isEmpty()) {
        m_watcher.removePaths(watchedFiles);
    }
    QStringList gone;
    for (const QString &directory : m_watcher.directories()) {
        if (!directories.remove(directory)) {
            gone.append(directory);
        }
    }
    if (!gone.isEmpty()) {
        m_watcher.removePaths(gone);
    }
    const QStringList added
        = QStringList(directories.cbegin(), directories.cend()) + QStringList(files.cbegin(), files.cend());
    if (!added.isEmpty()) {
        m_watcher.addPaths(added);
    }
}
