#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

// Notices, through file-system watches and never by polling, when the pet packages change while
// the program runs: the pets directory, each package directory and its pet.json, and the sheet
// of the pet that is shown. A burst of changes (an editor's save, a package copied in) is
// announced once, a moment after the last of them; no timer runs while nothing changes.
class PetPackageWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSettleDelay {300};

    explicit PetPackageWatcher(QString petsDirectory, QObject *parent = nullptr);

    // The sheet the pet is drawn from, watched for saves; absent for a pet without one.
    void setSelectedSheet(const std::optional<QUrl> &sheet);

    // What is watched now, directories and files.
    [[nodiscard]] QSet<QString> watchedPaths() const;
    // Whether changes were seen that are not announced yet.
    [[nodiscard]] bool isSettling() const { return m_settleTimer.isActive(); }

signals:
    // A package was added, removed or edited: the pet list is worth reading again.
    void packagesChanged();
    // The selected sheet's file was written or replaced.
    void selectedSheetChanged(const QUrl &sheet);

private:
    void handleDirectoryChanged(const QString &path);
    void handleFileChanged(const QString &path);
    void settle();
    void updateWatches();
    [[nodiscard]] QString selectedSheetPath() const;

    QString m_petsDirectory;
    std::optional<QUrl> m_selectedSheet;
    QFileSystemWatcher m_watcher;
    QTimer m_settleTimer;
    bool m_packagesChanged = false;
    bool m_sheetChanged = false;
    bool m_petsDirectoryExisted = false;
};
