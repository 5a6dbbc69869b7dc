/*
 * Checks the two-language text table from several sides: each key in index order has a non-empty
 * text in both languages, chosen entries match character for character, and Chinese texts hold no
 * ASCII punctuation beside Han characters. The sweeps build fresh LocalizedStrings objects through
 * two small helpers and look keys up with text(), so no test depends on another. The punctuation
 * finder behind one sweep is itself tested on fixed samples. The last test covers how an object
 * that follows the system settles on a language from a preference list.
 */
#include "core/LocalizedStrings.h"

#include "tests/support/ChinesePunctuation.h"
#include "tests/support/PreferencesPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;
using Key = LocalizedStrings::Key;

LocalizedStrings englishStrings()
{
    return LocalizedStrings(AppLanguage::english);
}

LocalizedStrings chineseStrings()
{
    return LocalizedStrings(AppLanguage::chinese);
}

// An empty text passes, because all_of over nothing is true; the sweep below therefore tests for
// emptiness separately.
bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Looks at single UTF-16 units, so a Han character stored as a surrogate pair is not recognised.
// Full-width punctuation does not count as Han either.
bool hasHanCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

} // namespace

// Catches an empty text and a swapped column: English is plain ASCII (one typographic
// apostrophe aside) and every Chinese text but the percent sign has Han characters.
TEST(LocalizedStrings, EveryKeyHasItsTextInBothLanguages)
{
    // Adding or dropping a key stops the test here until this number is changed to match.
    ASSERT_EQ(LocalizedStrings::allKeys.size(), std::size_t {65});
    for (std::size_t index = 0; index < LocalizedStrings::allKeys.size(); ++index) {
        const Key key = LocalizedStrings::allKeys[index];
        SCOPED_TRACE(index);
        // An enum value must equal its position in allKeys. With 65 entries this also rules out
        // duplicates and gaps.
        EXPECT_EQ(static_cast<std::size_t>(key), index);
        const QString english = englishStrings().text(key);
        const QString chinese = chineseStrings().text(key);
        EXPECT_FALSE(english.isEmpty());
        EXPECT_FALSE(chinese.isEmpty());
        // The comparison works both ways: the one excepted key must contain a non-ASCII character,
        // so a plain apostrophe put in its English text fails as well.
        EXPECT_EQ(isAscii(english), key != Key::diskImageCleanupFailureTitle) << english.toStdString();
        EXPECT_EQ(hasHanCharacter(chinese), key != Key::percentSuffix) << chinese.toStdString();
    }
}

TEST(LocalizedStrings, TextsWithEasilyMistakenCharacters)
{
    struct Case
    {
        Key key;
        QString english;
        QString chinese;
    };
    const Case cases[] = {
        {Key::settingsTitle, u"Settings"_s, u"设置"_s},
        {Key::restReminderBubble, u"Time for a break"_s, u"休息一下吧"_s},
        {Key::restBlockingReturnButton, u"I\u0027m back!"_s, u"我回来啦\uFF01"_s},
        {Key::lowerDistractionMode, u"Lower-distraction mode"_s, u"低干扰模式"_s},
        {Key::startAtLogin, u"Start Zorblin when I log in"_s, u"登录时启动 Zorblin"_s},
        {Key::snoozeReminderButton, u"Later"_s, u"稍后"_s},
        {Key::openReminderStatus, u"Open reminder: %1"_s, u"未处理的提醒\uFF1A%1"_s},
        {Key::remindersPausedUntil, u"Reminders paused until %1"_s, u"提醒已暂停\uFF0C%1 恢复"_s},
        {Key::percentSuffix, u"%"_s, u"%"_s},
        {Key::diskImageCleanupTitle, u"Move Zorblin.dmg to Trash?"_s, u"将 Zorblin.dmg 移到废纸篓\uFF1F"_s},
        {Key::diskImageCleanupMessage,
            u"Zorblin has been copied to Applications. You can move the downloaded disk image to Trash now."_s,
            u"Zorblin 已经复制到\u201C应用程序\u201D\u3002现在可以把下载的磁盘映像移到废纸篓\u3002"_s},
        {Key::diskImageCleanupFailureTitle, u"Couldn\u2019t move disk image"_s, u"无法移动磁盘映像"_s},
        {Key::diskImageCleanupFailureMessage,
            u"Close any installer windows, then move Zorblin.dmg to Trash manually."_s,
            u"请关闭安装窗口\uFF0C然后手动将 Zorblin.dmg 移到废纸篓\u3002"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        EXPECT_EQ(englishStrings().text(c.key).toStdU16String(), c.english.toStdU16String());
        EXPECT_EQ(chineseStrings().text(c.key).toStdU16String(), c.chinese.toStdU16String());
    }
}

// A colon, comma or parenthesis typed from an English keyboard is the mistake a native reader
// notices first; texts that are filled in keep their placeholders meanwhile.
TEST(LocalizedStrings, ChineseTextsUseFullWidthPunctuationBesideChineseCharacters)
{
    for (const Key key : LocalizedStrings::allKeys) {
        const QString chinese = chineseStrings().text(key);
        SCOPED_TRACE(chinese.toStdString());
        // The result holds an excerpt around each offending mark, so the failure message shows
        // where in the text it sits.
        const QStringList found = asciiPunctuationBesideChinese(chinese);
        EXPECT_TRUE(found.isEmpty()) << found.join(u'|').toStdString();
    }
}

TEST(LocalizedStrings, PunctuationCheckFindsAsciiMarksBesideChineseOnly)
{
    struct Case
    {
        QString text;
        QStringList found;
    };
    // An excerpt is the mark with up to three characters on either side: the colon at index 4 of
    // the first text gives indexes 1 to 7. A space between mark and Han character does not excuse
    // the mark, but the percent sign after "40 " and the closing bracket after Latin letters are
    // not reported.
    const Case cases[] = {
        {u"挡屏比例: 40 %"_s, {u"屏比例: 40"_s}},
        {u"宠物 (ViZa)"_s, {u"宠物 (ViZ"_s}},
        {u"提醒已暂停,30 分钟"_s, {u"已暂停,30 "_s}},
        {u"挡屏比例\uFF1A40%"_s, {}},
        {u"Zorblin (1.0): ready"_s, {}},
        {u"\uFF08完成\uFF09"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(asciiPunctuationBesideChinese(c.text).join(u'|').toStdString(), c.found.join(u'|').toStdString());
    }
}

TEST(LocalizedStrings, PetPickerAndPetSectionShareTheirText)
{
    for (const LocalizedStrings &strings : {englishStrings(), chineseStrings()}) {
        EXPECT_EQ(strings.text(Key::petLabel), strings.text(Key::petSectionTitle));
    }
    // Equality alone would also hold if both keys had the same wrong text, so one literal anchors
    // them.
    EXPECT_EQ(englishStrings().text(Key::petLabel), u"Pet"_s);
}

TEST(LocalizedStrings, FollowingTheSystemIsSettledWhenBuilt)
{
    // The list is reassigned between the two constructions. The first object must still answer in
    // Chinese afterwards, which shows that the choice is made in the constructor and not looked up
    // again.
    QStringList preferred = {QStringLiteral("zh-Hans-CN"), QStringLiteral("en-US")};
    const LocalizedStrings builtWhileChinese(AppLanguage::system, preferred);
    preferred = {QStringLiteral("en-US")};
    const LocalizedStrings builtWhileEnglish(AppLanguage::system, preferred);

    EXPECT_EQ(builtWhileChinese.language(), AppLanguage::chinese);
    EXPECT_EQ(builtWhileChinese.text(Key::settingsTitle), u"设置"_s);
    EXPECT_EQ(builtWhileEnglish.language(), AppLanguage::english);
    EXPECT_EQ(builtWhileEnglish.text(Key::settingsTitle), u"Settings"_s);

    // An explicit language wins over a preference list that says the opposite.
    EXPECT_EQ(LocalizedStrings(AppLanguage::english, {QStringLiteral("zh-Hans")}).language(), AppLanguage::english);
    EXPECT_EQ(LocalizedStrings(AppLanguage::chinese, {QStringLiteral("en")}).language(), AppLanguage::chinese);
    // Without a list the outcome is not tied to one language; it only has to be resolved to
    // something other than system.
    EXPECT_NE(LocalizedStrings(AppLanguage::system).language(), AppLanguage::system);
}
