/*
 * Pins what decode() accepts: a UTF-8 JSON object whose four expected members are all strings,
 * whatever their order, with a leading byte order mark and an extra member tolerated. Every
 * rejected input yields nullopt, not a partly filled record.
 */
#include "core/PetPackageMetadata.h"

#include <gtest/gtest.h>

TEST(PetPackageMetadata, DecodesTheFourStringMembers)
{
    // EF BB BF is the UTF-8 byte order mark; C3 BC and E7 8C AB are the encoded ü and 猫 expected
    // below.
    const std::optional<PetPackageMetadata> metadata = PetPackageMetadata::decode(
        "\xEF\xBB\xBF{\"spritesheetPath\": \"a/b.png\", \"description\": \"Flauschig \xC3\xBC\", "
        "\"displayName\": \"Mao \xE7\x8C\xAB\", \"id\": \"mao\", \"version\": 3}");
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(*metadata,
        (PetPackageMetadata {QStringLiteral("mao"), QStringLiteral("Mao 猫"), QStringLiteral("Flauschig ü"),
            QStringLiteral("a/b.png")}));
}

TEST(PetPackageMetadata, RejectsAnythingElse)
{
    // The last two entries are broken as text: one lacks its closing brace, the other has the lead
    // byte C3 without a continuation byte.
    const char *const cases[] = {
        "",
        "null",
        "\"text\"",
        "[]",
        R"({"id": "a", "displayName": "b", "description": "c"})",
        R"({"id": "a", "displayName": "b", "description": "c", "spritesheetPath": null})",
        R"({"id": "a", "displayName": "b", "description": "c", "spritesheetPath": ["s.png"]})",
        R"({"id": "a", "displayName": true, "description": "c", "spritesheetPath": "s.png"})",
        R"({"id": "a", "displayName": "b", "description": {}, "spritesheetPath": "s.png"})",
        R"({"id": "a", "displayName": "b", "description": "c", "spritesheetPath": "s.png")",
        "{\"id\": \"a\xc3\", \"displayName\": \"b\", \"description\": \"c\", \"spritesheetPath\": \"s.png\"}",
    };
    for (const char *json : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(PetPackageMetadata::decode(QByteArrayView(json)), std::nullopt);
    }
}
