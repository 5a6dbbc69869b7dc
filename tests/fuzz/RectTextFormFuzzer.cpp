#include "app/petwindow/RectTextForm.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The stored frame is text a person can edit: whatever it holds must parse or be refused, and a
// rectangle that parses must write back to text that reads as the same rectangle.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<QRectF> rect = rectFromTextForm(text);
    if (!rect) {
        return 0;
    }
    const std::optional<QRectF> again = rectFromTextForm(rectTextForm(*rect));
    if (!again || again->x() != rect->x() || again->y() != rect->y() || again->width() != rect->width()
        || again->height() != rect->height()) {
        __builtin_trap();
    }
    return 0;
}
