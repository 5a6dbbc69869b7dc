/*
 * Visits every row of the settings schema and checks that its key, field, default and range hold
 * all the way through PetPreferences, SettingsStore and DefaultsStore. The rows have different
 * types, so generic lambdas run under std::visit, and otherValue() supplies a value that differs
 * from the default. The tests that save share one file path in the fixture's temporary directory
 * and remove the file before each row, so no row sees what the previous one stored. A new row of a
 * known kind is covered without changes here.
 */
#include "core/SettingsSchema.h"

#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/PreferencesPrinters.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <type_traits>
#include <variant>

namespace {

using Changes = PetPreferences::Changes;
using Schema = SettingsSchema;

constexpr QStringView kKeyPrefix = u"settings.";

// True for a row type that has a range member, whatever the type is called, so bounded kinds need
// no list of their own.
template<typename Row> constexpr bool kIsBounded = requires(const Row &row)
{
    row.range;
};

// Fills a single field, chosen by the pointer to member that a row carries. T is deduced from both
// arguments, so the value must have exactly the field's type; an int for a double field does not
// compile.
template<typename T> Changes changeOf(std::optional<T> Changes::*field, T value)
{
    Changes change;
    change.*field = std::move(value);
    return change;
}

// A value of the row's field inside its range and other than its default.
template<typename Row> auto otherValue(const Row &row)
{
    if constexpr (kIsBounded<Row>) {
        // Takes the upper end unless the default already sits there: for a range of 1 to 10, a
        // default of 5 gives 10 and a default of 10 gives 1. This needs two different ends, which
        // DefaultsLieInsideTheirRanges checks.
        return row.defaultValue == row.range.upperBound ? row.range.lowerBound : row.range.upperBound;
    } else if constexpr (std::is_same_v<Row, Schema::FlagSetting>) {
        return !row.defaultValue;
    } else if constexpr (std::is_same_v<Row, Schema::TextSetting>) {
        // Has to differ from the default of each text row, or saving it would show nothing.
        return QStringLiteral("another-pet");
    } else if constexpr (std::is_same_v<Row, Schema::ChoiceSetting<AppLanguage>>) {
        return row.defaultValue == AppLanguage::english ? AppLanguage::chinese : AppLanguage::english;
    } else {
        // A new kind of row without a range stops the build here until it gets a branch of its
        // own.
        static_assert(std::is_same_v<Row, Schema::ChoiceSetting<AutomaticRunDirectionMode>>);
        return row.defaultValue == AutomaticRunDirectionMode::left ? AutomaticRunDirectionMode::right
                                                                   : AutomaticRunDirectionMode::left;
    }
}

class SettingsSchemaTest : public ::testing::Test
{
protected:
    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }

    // Each test gets a fresh fixture and so a new directory, which is removed with its contents
    // when the test ends.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SettingsSchemaTest, EveryRowHasItsOwnKeyAndField)
{
    std::set<QString> keys;
    std::set<std::string> fields;
    for (const Schema::Setting &setting : Schema::settings()) {
        std::visit(
            [&](const auto &row) {
                const QString key = row.key.toString();
                SCOPED_TRACE(key.toStdString());
                EXPECT_TRUE(row.key.startsWith(kKeyPrefix));
                EXPECT_GT(row.key.size(), kKeyPrefix.size());
                // insert() returns false in second if the key is already in the set.
                EXPECT_TRUE(keys.insert(key).second) << "key used twice";
                // A change of the row's field alone names that field, whatever its kind.
                const std::string field = ::testing::PrintToString(changeOf(row.field, otherValue(row)));
                EXPECT_TRUE(fields.insert(field).second) << "field filled twice";
            },
            setting);
    }
}

TEST_F(SettingsSchemaTest, EveryFieldOfTheRecordIsFilled)
{
    // A field of PetPreferences without a row would stay absent in every record.
    const std::string printed = ::testing::PrintToString(PetPreferences().values());
    // Relies on the printer writing "absent" for an empty field, so the word must stay the same in
    // both places.
    EXPECT_EQ(printed.find("absent"), std::string::npos) << printed;
}

TEST_F(SettingsSchemaTest, DefaultsLieInsideTheirRanges)
{
    for (const Schema::Setting &setting : Schema::settings()) {
        std::visit(
            [](const auto &row) {
                using Row = std::decay_t<decltype(row)>;
                SCOPED_TRACE(row.key.toString().toStdString());
                if constexpr (kIsBounded<Row>) {
                    EXPECT_LT(row.range.lowerBound, row.range.upperBound);
                    EXPECT_TRUE(row.range.contains(row.defaultValue));
                }
                // valueFrom(std::nullopt) is the row's answer when nothing is stored, and it must
                // match what fresh preferences hold.
                EXPECT_EQ(PetPreferences().value(row.field), row.valueFrom(std::nullopt));
            },
            setting);
    }
}

TEST_F(SettingsSchemaTest, EveryFieldIsSavedUnderItsKeyAndLoadedBack)
{
    for (const Schema::Setting &setting : Schema::settings()) {
        std::visit(
            [&](const auto &row) {
                SCOPED_TRACE(row.key.toString().toStdString());
                QFile::remove(path());
                const auto other = otherValue(row);
                const PetPreferences expected(changeOf(row.field, other));
                {
                    // The inner block destroys both stores before the file is opened again, so the
                    // values compared below have to come from the file.
                    DefaultsStore defaults(path());
                    SettingsStore store(defaults);
                    store.update(changeOf(row.field, other));
                    EXPECT_EQ(store.preferences(), expected);
                }
                DefaultsStore reread(path());
                // Checks the key on its own, because a wrong key used for both saving and loading
                // would still bring the value back.
                EXPECT_TRUE(reread.hasObjectForKey(row.key.toString()));
                EXPECT_EQ(SettingsStore(reread).preferences(), expected);
            },
            setting);
    }
}

TEST_F(SettingsSchemaTest, BoundedFieldsAreLimitedWhenUpdatedAndWhenLoaded)
{
    for (const Schema::Setting &setting : Schema::settings()) {
        std::visit(
            [&](const auto &row) {
                using Row = std::decay_t<decltype(row)>;
                if constexpr (kIsBounded<Row>) {
                    SCOPED_TRACE(row.key.toString().toStdString());
                    QFile::remove(path());
                    DefaultsStore defaults(path());
                    SettingsStore store(defaults);
                    // One step above the range must come back as the upper bound: with a range of
                    // 1 to 10, updating to 11 leaves 10.
                    store.update(changeOf(row.field, row.range.upperBound + 1));
                    EXPECT_EQ(store.preferences().value(row.field), row.range.upperBound);

                    // Writes the low value straight into the defaults, past
                    // SettingsStore::update(), so that the new store below meets it while loading.
                    // Integer rows need setInteger(), the other bounded rows setDouble().
                    if constexpr (std::is_same_v<Row, Schema::IntegerSetting>) {
                        defaults.setInteger(row.range.lowerBound - 1, row.key.toString());
                    } else {
                        defaults.setDouble(row.range.lowerBound - 1, row.key.toString());
                    }
                    EXPECT_EQ(SettingsStore(defaults).preferences().value(row.field), row.range.lowerBound);
                }
            },
            setting);
    }
}

TEST_F(SettingsSchemaTest, UpdatingToTheCurrentValueIsAnnouncedOnlyForDirectFields)
{
    for (const Schema::Setting &setting : Schema::settings()) {
        std::visit(
            [&](const auto &row) {
                SCOPED_TRACE(row.key.toString().toStdString());
                QFile::remove(path());
                DefaultsStore defaults(path());
                SettingsStore store(defaults);
                // Attached before the update, since a spy counts only the signals sent after it
                // was created.
                QSignalSpy spy(&store, &SettingsStore::preferencesChanged);

                // Sends back the value the store already holds, so the preferences stay the same.
                store.update(changeOf(row.field, store.preferences().value(row.field)));

                // Rows marked direct announce even an unchanged value, while the others stay
                // silent. The file was removed above, so finding it afterwards shows that this
                // update wrote it in both cases.
                EXPECT_EQ(spy.count(), row.update == Schema::Update::direct ? 1 : 0);
                EXPECT_TRUE(QFile::exists(path())) << "every update saves";
            },
            setting);
    }
}
