#pragma once

#include "app/cleanup/DiskImageTool.h"

#include <QList>

#include <functional>

// The disk-image tool on a system without hdiutil. The attached images are the loop devices
// that have a backing file (/sys/block/loop*/loop/backing_file), each with the mount points of
// it and its partitions in the mount table /proc/self/mountinfo. Detaching unmounts a mount
// point, if a loop device is mounted there, with udisksctl or umount, then frees the loop
// device once nothing of it is mounted any more, with udisksctl or losetup.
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
        QString losetupPath;
    };

    // Runs a program with arguments, never through a shell; true when it exited with status 0.
    using CommandRunner = std::function<bool(const QString &program, const QStringList &arguments)>;

    // The real system: the files above and the programs found in /usr/bin, /bin, /usr/sbin or /sbin.
    LoopDeviceDiskImageTool();
    LoopDeviceDiskImageTool(Locations locations, CommandRunner runCommand);

    [[nodiscard]] std::optional<QList<AttachedImage>> attachedImages() override;
    [[nodiscard]] bool detach(const QString &mountPoint) override;

    // Mounts of the volume roots in a mountinfo text (bind mounts of subdirectories are left out).
    [[nodiscard]] static QList<Mount> parseMountTable(const QByteArray &mountInfo);
    // The path in the content of a backing_file, empty when the file has been deleted.
    [[nodiscard]] static QString backingFileFrom(const QByteArray &sysfsContent);
    // The loop device ("loop0") that a mount source such as "/dev/loop0" or "/dev/loop0p2" is
    // or is a partition of; empty for any other source.
    [[nodiscard]] static QString loopDeviceOf(const QString &source);
    // The images of these devices, in device order, each with the mount points of its device.
    [[nodiscard]] static QList<AttachedImage> attachedImagesOf(
        const QList<LoopDevice> &devices, const QList<Mount> &mounts);

private:
    [[nodiscard]] std::optional<QList<LoopDevice>> readLoopDevices() const;
    [[nodiscard]] std::optional<QList<Mount>> readMountTable() const;
    void freeUnmountedDevice(const QString &device) const;

    Locations m_locations;
    CommandRunner m_runCommand;
};
