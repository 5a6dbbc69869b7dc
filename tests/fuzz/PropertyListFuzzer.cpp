#include "app/cleanup/HdiutilDiskImageTool.h"
#include "app/cleanup/PropertyListReader.h"

#include <cstddef>
#include <cstdint>

// The disk-image tool's listing is another program's output: any bytes must decode or be
// refused, never crash or recurse without bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)PropertyListReader::read(bytes);
    const std::optional<QList<DiskImageTool::AttachedImage>> images = HdiutilDiskImageTool::attachedImagesFrom(bytes);
    if (images && !PropertyListReader::read(bytes)) {
        // Images are only ever read from a property list that decodes.
        __builtin_trap();
    }
    return 0;
}
