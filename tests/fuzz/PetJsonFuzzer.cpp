#include "core/PetPackageMetadata.h"

#include <cstddef>
#include <cstdint>

// pet.json comes from whoever made the package: any bytes must decode or be refused, never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView json(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<PetPackageMetadata> metadata = PetPackageMetadata::decode(json);
    if (metadata && metadata->id.isNull()) {
        // A decoded package always has its members, even when they are empty strings.
        __builtin_trap();
    }
    return 0;
}
