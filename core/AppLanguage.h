#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// The interface language setting; stored by its string form.
enum class AppLanguage
{
    system,
    chinese,
    english,
};

inline constexpr std::array kAllAppLanguages = {
    AppLanguage::system,
    AppLanguage::chinese,
    AppLanguage::english,
};

[[nodiscard]] inline QString toString(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::chinese:
        return QStringLiteral("zh-Hans");
    case AppLanguage::english:
        return QStringLiteral("en");
    }
    return {};
}

// Exactly one of the three string forms, case-sensitive; anything else gives nothing.
[[nodiscard]] inline std::optional<AppLanguage> appLanguageFrom(QStringView text)
{
    for (const AppLanguage language : kAllAppLanguages) {
        if (text == toString(language)) {
            return language;
        }
    }
    return std::nullopt;
}

[[nodiscard]] inline size_t qHash(AppLanguage language, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(language), seed);
}

// The user's preferred interface languages from the desktop's locale settings, most preferred
// first (for example "zh-CN", "en-US").
[[nodiscard]] QStringList systemPreferredLanguages();

// `chinese` or `english`: a fixed choice as it is; `system` becomes the first preferred language
// that is Chinese or English (any variant), or English when none is.
[[nodiscard]] AppLanguage resolved(
    AppLanguage language, const QStringList &preferredLanguages = systemPreferredLanguages());
