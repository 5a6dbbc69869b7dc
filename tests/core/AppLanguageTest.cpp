/*
 * Checks how the language setting is stored as text and turned into a language to show. Reading
 * the stored text is exact, while matching the system's language tags is lenient. An explicit
 * choice wins over the tags; only the system setting looks at them, with English as the fallback.
 */
#include "core/AppLanguage.h"

#include "tests/support/PreferencesPrinters.h"

#include <gtest/gtest.h>

TEST(AppLanguage, RawValuesAreExactAndCaseSensitive)
{
    const std::pair<AppLanguage, const char *> rawValues[] = {
        {AppLanguage::system, "system"},
        {AppLanguage::chinese, "zh-Hans"},
        {AppLanguage::english, "en"},
    };
    // The table below has to list the languages in the order of kAllAppLanguages, so a new
    // language needs an entry here as well.
    ASSERT_EQ(std::size(kAllAppLanguages), std::size(rawValues));
    for (std::size_t index = 0; index < std::size(rawValues); ++index) {
        const auto &[language, raw] = rawValues[index];
        SCOPED_TRACE(raw);
        EXPECT_EQ(kAllAppLanguages[index], language);
        EXPECT_EQ(toString(language), QString::fromLatin1(raw));
        EXPECT_EQ(appLanguageFrom(QString::fromLatin1(raw)), language);
    }
    // Near misses in case, spacing or length give no value at all, not a default, so the caller
    // can tell unknown text from a stored choice.
    for (const char *unknown : {"zh-hans", "EN", "", "System", "en-US", " en", "zh"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(appLanguageFrom(QString::fromLatin1(unknown)), std::nullopt);
    }
}

TEST(AppLanguage, ResolvesAgainstTheFirstChineseOrEnglishTag)
{
    struct Case
    {
        AppLanguage setting;
        QStringList preferred;
        AppLanguage expected;
    };
    // The first tag that begins with "zh" or "en" in any case decides, and others are skipped:
    // "fr-FR", "zh-Hant-TW", "en-US" gives Chinese. Only the beginning counts, so even "zhuang" is
    // Chinese, and tags too short to match, such as "z", are passed over.
    const Case cases[] = {
        {AppLanguage::system, {"fr-FR", "zh-Hant-TW", "en-US"}, AppLanguage::chinese},
        {AppLanguage::system, {"de-DE", "en-GB", "zh-Hans"}, AppLanguage::english},
        {AppLanguage::system, {"ZH-HANS"}, AppLanguage::chinese},
        {AppLanguage::system, {"EN-us", "zh"}, AppLanguage::english},
        {AppLanguage::system, {"zh-HK"}, AppLanguage::chinese},
        {AppLanguage::system, {"fr-FR"}, AppLanguage::english},
        {AppLanguage::system, {"fr-FR", "de-DE"}, AppLanguage::english},
        {AppLanguage::system, {}, AppLanguage::english},
        {AppLanguage::system, {"english"}, AppLanguage::english},
        {AppLanguage::system, {"zhuang"}, AppLanguage::chinese},
        {AppLanguage::system, {"", "C", "z", "e", "zh_CN"}, AppLanguage::chinese},
        {AppLanguage::english, {"zh-Hans"}, AppLanguage::english},
        {AppLanguage::chinese, {"en-US"}, AppLanguage::chinese},
        {AppLanguage::chinese, {}, AppLanguage::chinese},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.setting) + " " + c.preferred.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(resolved(c.setting, c.preferred), c.expected);
    }
}

TEST(AppLanguage, FollowingTheSystemNeverStaysUnresolved)
{
    for (const AppLanguage language : kAllAppLanguages) {
        SCOPED_TRACE(toString(language).toStdString());
        // No tag list is given here, so the test cannot name the expected language and only rules
        // out that system comes back.
        EXPECT_NE(resolved(language), AppLanguage::system);
    }
}
