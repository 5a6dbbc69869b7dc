#include "app/cleanup/LoopDeviceDiskImageTool.h"

#include <cstddef>
#include <cstdint>

// The mount table and the loop devices' backing files are read from the kernel, but a mount point
// is any path a user chose: every line must parse or be skipped, never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<LoopDeviceDiskImageTool::Mount> mounts = LoopDeviceDiskImageTool::parseMountTable(bytes);
    QList<LoopDeviceDiskImageTool::LoopDevice> devices;
    for (const LoopDeviceDiskImageTool::Mount &mount : mounts) {
        const QString device = LoopDeviceDiskImageTool::loopDeviceOf(mount.source);
        if (!device.isEmpty() && !device.startsWith(QLatin1String("loop"))) {
            __builtin_trap();
        }
        devices.append({device, LoopDeviceDiskImageTool::backingFileFrom(bytes)});
    }
    const QList<DiskImageTool::AttachedImage> images = LoopDeviceDiskImageTool::attachedImagesOf(devices, mounts);
    if (images.size() > devices.size()) {
        __builtin_trap();
    }
    return 0;
}
