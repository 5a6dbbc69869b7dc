#pragma once

#include "app/cleanup/CleanupAlerts.h"
#include "app/cleanup/DiskImageTool.h"
#include "app/cleanup/Trash.h"
#include "core/LocalizedStrings.h"
#include "platform/MainThreadTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class DefaultsStore;

// Once the program runs from an Applications folder, looks a moment after launch for its
// installer disk image that is still mounted and offers, once per image file, to move the
// image to the Trash and detach it.
class DiskImageCleanupPrompter : public QObject
{
    Q_OBJECT
public:
    struct MountedDiskImage
    {
        QUrl imageURL;
        // Never empty in a record produced here.
        QStringList mountPoints;
        bool operator==(const MountedDiskImage &) const = default;
    };

    // What the check needs of the system.
    struct Platform
    {
        // The install directory that holds the running program.
        QUrl bundleURL;
        QStringList applicationsFolders;
        // Shared with the background listing, which may outlive the prompter.
        std::shared_ptr<DiskImageTool> diskImageTool;
        std::shared_ptr<Trash> trash;
        std::shared_ptr<CleanupAlerts> alerts;
        // Maps the launch wait to the real one (see MainThreadTask); empty for real time.
        MainThreadTask::SleepTiming sleepTiming;
    };

    // The wait after launch before the disk images are looked at.
    static constexpr std::chrono::milliseconds kLaunchDelay {1500};
    // Seconds since 1970 of the start of year 1 of the Common Era, the time of a file whose
    // modification time cannot be read.
    static constexpr double kDistantPastSeconds = -62135769600.0;

    // The running program, ~/Applications and /Applications, the system's disk-image tool,
    // the desktop's Trash and message boxes.
    [[nodiscard]] static Platform systemPlatform();
    // The install directory of a program in `programDirectory`: the directory above "bin", or
    // the directory itself.
    [[nodiscard]] static QUrl bundleURLForProgramDirectory(const QString &programDirectory);
    [[nodiscard]] static QStringList systemApplicationsFolders();

    // `defaults` is the program's one defaults store and must outlive the prompter.
    DiskImageCleanupPrompter(DefaultsStore &defaults, Platform platform, QObject *parent = nullptr);

    // Returns at once. When the program is installed in an Applications folder, starts the
    // check, at most once per prompter; the returned task (invalid when nothing was started)
    // lets a caller see it end.
    MainThreadTask schedulePromptIfNeeded(const LocalizedStrings &strings);

    [[nodiscard]] bool isInstalledInApplications(const QUrl &bundleURL) const;
    [[nodiscard]] static bool isInstalledInApplications(const QUrl &bundleURL, const QStringList &applicationsFolders);

    // The installer images among the attached ones, in listed order, each with only the mount
    // points of its volume name.
    [[nodiscard]] static QList<MountedDiskImage> mountedDiskImages(const QList<DiskImageTool::AttachedImage> &attached);

    // Lists the images with `tool` and picks the newest; absent when the tool fails or finds none.
    [[nodiscard]] static std::optional<MountedDiskImage> mountedZorblinDiskImage(DiskImageTool &tool);

    // Seconds since 1970 of the file's last modification, or kDistantPastSeconds.
    [[nodiscard]] static double modificationDate(const QUrl &url);
    // The image path, "|" and its modification time in the shortest decimal that reads back.
    [[nodiscard]] static QString promptIdentifier(const MountedDiskImage &image);
    // The shortest decimal that reads back as `seconds`, always with a fractional part.
    [[nodiscard]] static QString secondsText(double seconds);

private:
    MainThreadTask::Coroutine runCheck(MainThreadTask::Context task, LocalizedStrings strings);
    void offerCleanup(const MountedDiskImage &image, const LocalizedStrings &strings);
    [[nodiscard]] bool shouldPrompt(const MountedDiskImage &image) const;
    [[nodiscard]] int showCleanupPrompt(const LocalizedStrings &strings);
    [[nodiscard]] bool moveDiskImageToTrash(const MountedDiskImage &image);
    void rememberPrompt(const MountedDiskImage &image);
    void showFailurePrompt(const LocalizedStrings &strings);

    DefaultsStore &m_defaults;
    Platform m_platform;
    bool m_checkStarted = false;
};
