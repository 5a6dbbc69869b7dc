#pragma once

#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

// The text form of a rectangle, "{{x, y}, {width, height}}", as the pet window stores its frame.
// Numbers are written in their shortest form that reads back to the same value, so the reader
// gets back exactly the rectangle that was written.
[[nodiscard]] QString rectTextForm(const QRectF &rect);

// Reads the text form; spaces around the numbers and braces are allowed, nothing else is.
// Absent for any other text, and for numbers that are not finite.
[[nodiscard]] std::optional<QRectF> rectFromTextForm(QStringView text);
