#pragma once

#include "app/cleanup/DiskImageTool.h"

#include <QList>

#include <functional>

// The disk-image tool on a system without hdiutil. "info" "-plist" reports every loop device
// that has a backing file, in the same property-list records hdiutil writes ("images",
// "image-path", "system-entities", "dev-entry", "mount-point"), from the backing files under
// /sys/block/loop*/loop/backing_file and the mount table /proc/self/mountinfo. "detach"
// <mount point> "-quiet" unmounts that mount point, if a loop device is mounted there, with
// udisksctl (then frees the loop device once nothing of it is mounted any more) or umount.
class LoopDeviceDiskImageTool : public DiskImageTool
{
public:
    struct LoopDevice
    {
        QString name; // "loop0"
        QString backingFile;
        bool operator==(const LoopDevice &) const = default;
    };

    struct Mount
    {
        QString source; // the mounted device, "/dev/loop0p1"
        QString mountPoint;
        bool operator==(const Mount &) const = default;
    };

    struct Locations
    {
        QString blockDevicesDirectory = QStringLiteral("/sys/block");
        QString mountTablePath = QStringLiteral("/proc/self/mountinfo");
        // Empty when the system lacks the program.
        QString udisksctlPath;
        QString umountPath;
    };

    // Runs a program with arguments, never through a shell; true when it exited with status 0.
    using CommandRunner = std::function<bool(const QString &program, const QStringList &arguments)>;

    // The real system: the files above and the unmount programs found in /usr/bin or /bin.
    LoopDeviceDiskImageTool();
    LoopDeviceDiskImageTool(Locations locations, CommandRunner runCommand);

    [[nodiscard]] std::optional<QByteArray> run(const QStringList &arguments) override;

    // Mounts of the volume roots in a mountinfo text (bind mounts of subdirectories are left out).
    [[nodiscard]] static QList<Mount> parseMountTable(const QByteArray &mountInfo);
    // The path in the content of a backing_file, empty when the file has been deleted.
    [[nodiscard]] static QString backingFileFrom(const QByteArray &sysfsContent);
    // The loop device ("loop0") that a mount source such as "/dev/loop0" or "/dev/loop0p2" is
    // or is a partition of; empty for any other source.
    [[nodiscard]] static QString loopDeviceOf(const QString &source);
    // The "info" listing of these devices and mounts.
    [[nodiscard]] static QByteArray propertyList(const QList<LoopDevice> &devices, const QList<Mount> &mounts);

private:
    [[nodiscard]] std::optional<QList<LoopDevice>> readLoopDevices() const;
    [[nodiscard]] std::optional<QList<Mount>> readMountTable() const;
    [[nodiscard]] std::optional<QByteArray> info() const;
    [[nodiscard]] bool detach(const QString &mountPoint) const;

    Locations m_locations;
    CommandRunner m_runCommand;
};
