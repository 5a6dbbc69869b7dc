/*
 * Checks that PropertyListReader::read turns an XML property list into nested QVariant values and
 * returns null for input it does not accept. One document covers the value types, a table covers
 * malformed input, and a last pair of inputs fixes the nesting limit from both sides.
 */
#include "app/cleanup/PropertyListReader.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

// A listing around hand-written "images" content.
QByteArray infoWithImages(const QByteArray &imagesValue)
{
    // The value goes in unchecked, so a test can pass more than one value, or a key without one,
    // and so break the surrounding dictionary.
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>images</key>)")
        + imagesValue + QByteArrayLiteral("</dict></plist>");
}

} // namespace

TEST(PropertyListReader, DecodesDictionariesArraysStringsAndBooleans)
{
    // The raw string begins right at the declaration, because XML allows nothing before it, not
    // even a line break.
    const QByteArray data = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- written by hand -->
<plist version="1.0">
<dict>
	<key>path</key>
	<string>/Users/me/R&amp;D &lt;old&gt;/Zorblin.dmg</string>
	<key>empty</key>
	<string></string>
	<key>flags</key>
	<array>
		<true/>
		<false/>
	</array>
	<key>blockcount</key>
	<integer>1342</integer>
	<key>checksum</key>
	<data>AAEC</data>
	<key>nested</key>
	<dict><key>inner</key><array><dict/></array></dict>
</dict>
</plist>
)";
    const std::optional<QVariant> value = PropertyListReader::read(data);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->typeId(), QMetaType::QVariantMap);
    const QVariantMap root = value->toMap();
    // QVariantMap sorts its keys, so the expected order is alphabetical, not that of the document.
    EXPECT_EQ(root.keys(), (QStringList {"blockcount", "checksum", "empty", "flags", "nested", "path"}));
    EXPECT_EQ(root.value("path"), QVariant(QStringLiteral("/Users/me/R&D <old>/Zorblin.dmg")));
    // An absent key would give an invalid variant; an empty string element has to remain a string.
    EXPECT_EQ(root.value("empty").typeId(), QMetaType::QString);
    EXPECT_EQ(root.value("flags"), QVariant(QVariantList {true, false}));
    // Leaves nothing reads are neither strings nor containers.
    for (const char *key : {"blockcount", "checksum"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(root.value(key).typeId(), QMetaType::QString);
        EXPECT_NE(root.value(key).typeId(), QMetaType::QVariantMap);
        EXPECT_NE(root.value(key).typeId(), QMetaType::QVariantList);
    }
    const QVariant inner = root.value("nested").toMap().value("inner");
    ASSERT_EQ(inner.typeId(), QMetaType::QVariantList);
    // Checked with ASSERT because first() needs a list that is not empty.
    ASSERT_EQ(inner.toList().size(), 1);
    EXPECT_EQ(inner.toList().first().typeId(), QMetaType::QVariantMap);
}

// Neither the plist wrapper nor the XML declaration is required.
TEST(PropertyListReader, ReadsATopLevelValueWithoutThePlistElement)
{
    const std::optional<QVariant> value = PropertyListReader::read("<array><string>a</string></array>");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, QVariant(QVariantList {QStringLiteral("a")}));
}

// The result is null even when the images value in front is sound, so no partial result comes
// back. The 100000 nested arrays are all closed, which makes that input well-formed XML that is
// refused for its depth alone.
TEST(PropertyListReader, RejectsWhatIsNotAWellFormedPropertyList)
{
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"key without a value", infoWithImages("<array/><key>dangling</key>")},
        {"text between dictionary entries", infoWithImages("<array/> stray text ")},
        {"unknown element", infoWithImages("<array><bogus/></array>")},
        {"element inside a string",
            infoWithImages("<array><dict><key>image-path</key><string>/a/<b/>Zorblin.dmg</string></dict></array>")},
        {"value where a key belongs", infoWithImages("<array/><string>x</string><array/>")},
        {"text inside a boolean", "<plist version=\"1.0\"><true>yes</true></plist>"},
        {"plist without a value", "<plist version=\"1.0\"></plist>"},
        {"two top-level values", "<plist version=\"1.0\"><dict/><dict/></plist>"},
        {"text before the root element", "images <plist version=\"1.0\"><dict/></plist>"},
        {"unclosed element", "<plist version=\"1.0\"><dict><key>images</key><array>"},
        {"nesting far beyond any listing",
            infoWithImages(QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000))},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_FALSE(PropertyListReader::read(testCase.data).has_value());
    }
}

TEST(PropertyListReader, ReadsNestingUpToItsBoundAndNoDeeper)
{
    // The top dictionary and 64 arrays inside it are 65 levels; one more is refused.
    const auto nested = [](int arrays) {
        return infoWithImages(QByteArray("<array>").repeated(arrays) + QByteArray("</array>").repeated(arrays));
    };
    // The plist element does not count as a level, and the arrays are all closed, so depth is the
    // only difference between the two inputs.
    EXPECT_TRUE(PropertyListReader::read(nested(64)).has_value());
    EXPECT_FALSE(PropertyListReader::read(nested(65)).has_value());
}
