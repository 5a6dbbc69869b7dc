#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How automatic runs choose their direction; stored by its string form.
enum class AutomaticRunDirectionMode
{
    left,
    right,
    random,
};

inline constexpr std::array kAllAutomaticRunDirectionModes = {
    AutomaticRunDirectionMode::left,
    AutomaticRunDirectionMode::right,
    AutomaticRunDirectionMode::random,
};

[[nodiscard]] inline QString toString(AutomaticRunDirectionMode mode)
{
    switch (mode) {
    case AutomaticRunDirectionMode::left:
        return QStringLiteral("left");
    case AutomaticRunDirectionMode::right:
        return QStringLiteral("right");
    case AutomaticRunDirectionMode::random:
        return QStringLiteral("random");
    }
    return {};
}

// Exactly one of the three string forms, case-sensitive; anything else gives nothing.
[[nodiscard]] inline std::optional<AutomaticRunDirectionMode> automaticRunDirectionModeFrom(QStringView text)
{
    for (const AutomaticRunDirectionMode mode : kAllAutomaticRunDirectionModes) {
        if (text == toString(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

// Equal modes have equal string forms, so hashing the string form keeps QHash and QSet consistent.
[[nodiscard]] inline size_t qHash(AutomaticRunDirectionMode mode, size_t seed = 0) noexcept
{
    return qHash(toString(mode), seed);
}
