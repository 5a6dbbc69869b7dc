/*
 * Finds attached disk images by joining two kernel listings: the loop devices with their backing
 * files, and the mount table. The join key is the loop device's name, which loopDeviceOf() takes
 * from a mount's source, so a mounted partition counts for its whole device. Nothing is cached
 * between calls. detach() reads the mount table before unmounting, to learn the source, and
 * freeUnmountedDevice() reads it again afterwards, because the device may be freed only when none
 * of its mounts remains.
 */
#include "app/cleanup/LoopDeviceDiskImageTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A backing_file holds one path, at most PATH_MAX bytes and a newline.
constexpr qint64 kMaximumBackingFileBytes = 8192;

const QString kDeletedSuffix = QStringLiteral(" (deleted)");

// No password dialog: the main thread waits for udisksctl.
const QString kNoInteraction = QStringLiteral("--no-user-interaction");

// Searches the fixed directories in this order without consulting PATH; the first executable file
// wins. An empty result means the program is absent, which callers test with isEmpty().
QString findProgram(const QString &name)
{
    // losetup lives with the system programs.
    for (const QString &directory :
        {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}) {
        const QFileInfo candidate(directory + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable()) {
            return candidate.filePath();
        }
    }
    return {};
}

// mountinfo writes space, tab, newline and backslash in paths as \ooo octal escapes.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The bounds check is part of the test, so a backslash with fewer than three octal digits
        // after it, even at the very end, is copied unchanged.
        const auto isOctal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // For example, \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            bytes.append(static_cast<char>(value));
            // Skips three of the four characters of the escape; the loop's own increment skips the
            // fourth.
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return bytes;
}

// A path as the program can use it: file names that do not survive decoding (not valid in the
// locale's encoding) could not be moved or unmounted by name. Names with control characters are
// left out as well, as hdiutil's XML listing could not carry them either.
std::optional<QString> usablePath(const QByteArray &bytes)
{
    const QString path = QFile::decodeName(bytes);
    if (path.isEmpty() || QFile::encodeName(path) != bytes) {
        return std::nullopt;
    }
    const bool hasControlCharacter
        = std::any_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (hasControlCharacter) {
        return std::nullopt;
    }
    return path;
}

LoopDeviceDiskImageTool::Locations systemLocations()
{
    LoopDeviceDiskImageTool::Locations locations;
    locations.udisksctlPath = findProgram(QStringLiteral("udisksctl"));
    locations.umountPath = findProgram(QStringLiteral("umount"));
    locations.losetupPath = findProgram(QStringLiteral("losetup"));
    return locations;
}

// Applies the usablePath() rules to a path that is already decoded, since attachedImagesOf() is
// public and can be given devices and mounts that did not come from the parsers here.
bool isListable(const QString &path)
{
    return usablePath(QFile::encodeName(path)).has_value();
}

} // namespace

LoopDeviceDiskImageTool::LoopDeviceDiskImageTool()
    : LoopDeviceDiskImageTool(systemLocations(),
        [](const QString &program, const QStringList &arguments) { return runProgram(program, arguments).has_value(); })
{ }

LoopDeviceDiskImageTool::LoopDeviceDiskImageTool(Locations locations, CommandRunner runCommand)
    : m_locations(std::move(locations))
    , m_runCommand(std::move(runCommand))
{ }

QList<LoopDeviceDiskImageTool::Mount> LoopDeviceDiskImageTool::parseMountTable(const QByteArray &mountInfo)
{
    // Each line: id parent major:minor root mount-point options [optional fields...] - type source super-options
    constexpr qsizetype kRootField = 3;
    constexpr qsizetype kMountPointField = 4;
    // The number of optional fields varies, so what follows them can be found only from the "-"
    // separator. In "36 35 7:0 / /mnt rw - ext4 /dev/loop0 rw" there are none: the separator is at
    // index 6 and the source at 6 + 2 = 8.
    constexpr qsizetype kFirstOptionalField = 6;
    QList<Mount> mounts;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        qsizetype separator = -1;
        for (qsizetype i = kFirstOptionalField; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        // Also drops the empty piece after the final newline. A line that passes has its separator
        // at index 6 or later, so the root and mount-point fields are known to exist.
        if (separator < 0 || separator + 2 >= fields.size()) {
            continue;
        }
        if (unescapeMountField(fields[kRootField]) != "/") {
            continue;
        }
        // Unescaping has to come after the split: a space inside a path is written as \040 and
        // would otherwise cut the path in two.
        const std::optional<QString> mountPoint = usablePath(unescapeMountField(fields[kMountPointField]));
        const std::optional<QString> source = usablePath(unescapeMountField(fields[separator + 2]));
        if (mountPoint && source) {
            mounts.append(Mount {*source, *mountPoint});
        }
    }
    return mounts;
}

QString LoopDeviceDiskImageTool::backingFileFrom(const QByteArray &sysfsContent)
{
    QByteArray bytes = sysfsContent;
    // Only the one newline that ends the content is removed. Any other belongs to the file name
    // and makes usablePath() refuse the path.
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
    }
    const std::optional<QString> path = usablePath(bytes);
    // The kernel marks a backing file that has been deleted since it was attached.
    if (!path || path->endsWith(kDeletedSuffix)) {
        return {};
    }
    return *path;
}

QString LoopDeviceDiskImageTool::loopDeviceOf(const QString &source)
{
    // "/dev/loop12" and "/dev/loop12p3" both give "loop12", while "/dev/sda1" does not match.
    static const QRegularExpression kLoopSource(QStringLiteral("^/dev/(loop[0-9]+)(?:p[0-9]+)?$"));
    const QRegularExpressionMatch match = kLoopSource.match(source);
    return match.hasMatch() ? match.captured(1) : QString();
}

QList<DiskImageTool::AttachedImage> LoopDeviceDiskImageTool::attachedImagesOf(
    const QList<LoopDevice> &devices, const QList<Mount> &mounts)
{
    QList<AttachedImage> images;
    for (const LoopDevice &device : devices) {
        if (!isListable(device.backingFile)) {
            continue;
        }
        QStringList mountPoints;
        for (const Mount &mount : mounts) {
            // Whole names are compared, so a mount of loop10 is not taken for one of loop1.
            if (loopDeviceOf(mount.source) == device.name && isListable(mount.mountPoint)) {
                mountPoints.append(mount.mountPoint);
            }
        }
        images.append(AttachedImage {device.backingFile, mountPoints});
    }
    return images;
}

std::optional<QList<LoopDeviceDiskImageTool::LoopDevice>> LoopDeviceDiskImageTool::readLoopDevices() const
{
    const QDir directory(m_locations.blockDevicesDirectory);
    // A missing directory means the devices cannot be listed; a directory without attached loop
    // devices gives an empty list instead.
    if (!directory.exists()) {
        return std::nullopt;
    }
    static const QRegularExpression kLoopName(QStringLiteral("^loop([0-9]+)$"));
    QList<std::pair<qulonglong, LoopDevice>> found;
    for (const QString &name : directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QRegularExpressionMatch match = kLoopName.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        // Only an attached loop device has a backing file.
        QFile file(directory.filePath(name + QStringLiteral("/loop/backing_file")));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString backingFile = backingFileFrom(file.read(kMaximumBackingFileBytes));
        if (!backingFile.isEmpty()) {
            found.append({match.captured(1).toULongLong(), LoopDevice {name, backingFile}});
        }
    }
    // Sorted by number, because by name loop10 would come before loop2.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<LoopDevice> devices;
    for (const auto &entry : found) {
        devices.append(entry.second);
    }
    return devices;
}

std::optional<QList<LoopDeviceDiskImageTool::Mount>> LoopDeviceDiskImageTool::readMountTable() const
{
    QFile file(m_locations.mountTablePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parseMountTable(file.readAll());
}

std::optional<QList<DiskImageTool::AttachedImage>> LoopDeviceDiskImageTool::attachedImages()
{
    const std::optional<QList<LoopDevice>> devices = readLoopDevices();
    const std::optional<QList<Mount>> mounts = readMountTable();
    // Both listings are required: without the mount table, each image would wrongly appear to have
    // no mounted volume.
    if (!devices || !mounts) {
        return std::nullopt;
    }
    return attachedImagesOf(*devices, *mounts);
}

bool LoopDeviceDiskImageTool::detach(const QString &mountPoint)
{
    // Read anew, since mounts may have changed after the images were listed. Without the table
    // nothing can show that a loop device is mounted there, so nothing is unmounted.
    const std::optional<QList<Mount>> mounts = readMountTable();
    if (!mounts) {
        return false;
    }
    // Only a mount of a loop device is ever unmounted here, whatever path is asked for.
    const auto mount = std::find_if(mounts->cbegin(), mounts->cend(), [&](const Mount &candidate) {
        return candidate.mountPoint == mountPoint && !loopDeviceOf(candidate.source).isEmpty();
    });
    if (mount == mounts->cend()) {
        return false;
    }
    const QString source = mount->source;
    const QString udisksctl = m_locations.udisksctlPath;
    bool unmounted = !udisksctl.isEmpty()
        && m_runCommand(
            udisksctl, {QStringLiteral("unmount"), QStringLiteral("--block-device"), source, kNoInteraction});
    // The fallback runs both when udisksctl is absent and when it was run and failed.
    if (!unmounted && !m_locations.umountPath.isEmpty()) {
        // "--" keeps a mount point that begins with "-" from being read as an option.
        unmounted = m_runCommand(m_locations.umountPath, {QStringLiteral("--"), mountPoint});
    }
    if (!unmounted) {
        return false;
    }
    // The volume is already unmounted here, so whether the device can also be freed does not
    // affect the result.
    freeUnmountedDevice(loopDeviceOf(source));
    return true;
}

// Frees the loop device once its last mount is gone. With loop0p1 and loop0p2 both mounted,
// detaching the first leaves a mount that still maps to loop0, so the device is kept; detaching
// the second frees it.
void LoopDeviceDiskImageTool::freeUnmountedDevice(const QString &device) const
{
    const QString udisksctl = m_locations.udisksctlPath;
    const QString losetup = m_locations.losetupPath;
    if (udisksctl.isEmpty() && losetup.isEmpty()) {
        return;
    }
    const std::optional<QList<Mount>> remaining = readMountTable();
    // An unreadable mount table counts as still mounted, so in doubt the device stays attached.
    const bool stillMounted = !remaining || std::any_of(remaining->cbegin(), remaining->cend(), [&](const Mount &m) {
        return loopDeviceOf(m.source) == device;
    });
    if (stillMounted) {
        return;
    }
    // A device set up with autoclear is gone already, and freeing it fails harmlessly.
    const QString devicePath = QStringLiteral("/dev/") + device;
    if (!udisksctl.isEmpty()
        && m_runCommand(
            udisksctl, {QStringLiteral("loop-delete"), QStringLiteral("--block-device"), devicePath, kNoInteraction})) {
        return;
    }
    // Tried when udisksctl is absent or could not delete the device. The outcome is ignored, as
    // the caller has nothing left to do either way.
    if (!losetup.isEmpty()) {
        m_runCommand(losetup, {QStringLiteral("--detach"), devicePath});
    }
}
