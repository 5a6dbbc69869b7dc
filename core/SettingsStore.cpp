/*
 * Loads, changes and saves one preferences record by walking the settings table, with a handler
 * chosen for each row by its type. Construction runs load once. From then on update merges the
 * given changes into a new record, stores it, signals if needed and has persist write the whole
 * record back. A new row of a known type needs no change here, while a new kind of row needs a
 * handler in both load and persist before the build passes.
 */
#include "core/SettingsStore.h"

#include "core/SettingsSchema.h"
#include "platform/DefaultsStore.h"

#include <variant>

namespace {

using Changes = PetPreferences::Changes;
using Schema = SettingsSchema;

constexpr auto kSettings = Schema::settings();

// Joins the call operators of several lambdas into one overload set, so that std::visit picks the
// handler by row type.
template<typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// clang 14 does not deduce aggregate template arguments by itself.
template<typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// A present entry always wins, whatever it holds; an absent one, or an enumeration string that
// is not exactly one of its forms, leaves the value to the default.
Changes load(const DefaultsStore &defaults)
{
    // Ranges are not applied here: a stored reminder interval of 500 leaves this function as 500,
    // although its range ends at 240.
    Changes loaded;
    for (const Schema::Setting &setting : kSettings) {
        std::visit(
            Overloaded {
                [&](const Schema::IntegerSetting &row) {
                    // The presence test keeps a missing key as an empty optional. Without it,
                    // whatever integerForKey gives for a missing key would count as a given value
                    // and hide the default of 45.
                    if (const QString key = row.key.toString(); defaults.hasObjectForKey(key)) {
                        loaded.*row.field = defaults.integerForKey(key);
                    }
                },
                [&](const Schema::NumberSetting &row) {
                    if (const QString key = row.key.toString(); defaults.hasObjectForKey(key)) {
                        loaded.*row.field = defaults.doubleForKey(key);
                    }
                },
                [&](const Schema::FlagSetting &row) {
                    if (const QString key = row.key.toString(); defaults.hasObjectForKey(key)) {
                        loaded.*row.field = defaults.boolForKey(key);
                    }
                },
                [&]<typename Enum>(const Schema::ChoiceSetting<Enum> &row) {
                    // The read and the parse both give optionals, so no separate presence test is
                    // needed.
                    if (const std::optional<QString> text = defaults.stringForKey(row.key.toString())) {
                        loaded.*row.field = row.parse(*text);
                    }
                },
                [&](const Schema::TextSetting &row) { loaded.*row.field = defaults.stringForKey(row.key.toString()); },
            },
            setting);
    }
    return loaded;
}

// Whether any given field is one whose update is announced every time.
bool givesDirectUpdate(const Changes &changes)
{
    for (const Schema::Setting &setting : kSettings) {
        // Integer and number rows are clamped by type, so only flag, choice and text rows can
        // match. Giving the language it already has still makes this true.
        const bool direct = std::visit(
            [&](const auto &row) { return row.update == Schema::Update::direct && (changes.*row.field).has_value(); },
            setting);
        if (direct) {
            return true;
        }
    }
    return false;
}

} // namespace

SettingsStore::SettingsStore(DefaultsStore &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_preferences(load(defaults))
{ }

void SettingsStore::update(const PetPreferences::Changes &changes)
{
    // A direct field has nothing to normalise, so replacing sets it exactly as given.
    const PetPreferences updated = m_preferences.replacing(changes);
    // The comparison must come before the assignment below, after which both records are equal.
    // With the interval at 240, an update to 500 is limited to 240 again and stays unannounced.
    const bool announce = updated != m_preferences || givesDirectUpdate(changes);
    // Stored before the signal, so that a directly connected slot calling preferences() sees the
    // new values.
    m_preferences = updated;
    if (announce) {
        emit preferencesChanged();
    }
    // Runs even when nothing was announced. It reads m_preferences rather than the local copy, so
    // if a slot has called update again meanwhile, this outer write repeats the newer record and
    // does not bring back the older one.
    persist();
}

void SettingsStore::persist()
{
    // Rows still at their default are written too, so after the first update a changed default in
    // the table no longer reaches a user whose keys are present.
    m_defaults.performBatch([&] {
        for (const Schema::Setting &setting : kSettings) {
            std::visit(Overloaded {
                           [&](const Schema::IntegerSetting &row) {
                               m_defaults.setInteger(m_preferences.value(row.field), row.key.toString());
                           },
                           [&](const Schema::NumberSetting &row) {
                               m_defaults.setDouble(m_preferences.value(row.field), row.key.toString());
                           },
                           [&](const Schema::FlagSetting &row) {
                               m_defaults.setBool(m_preferences.value(row.field), row.key.toString());
                           },
                           [&]<typename Enum>(const Schema::ChoiceSetting<Enum> &row) {
                               // The string must be a form that the row's parse accepts, or the
                               // next load falls back to the default.
                               m_defaults.setString(
                                   toString(m_preferences.value(row.field)), DefaultsKey(row.key.toString()));
                           },
                           [&](const Schema::TextSetting &row) {
                               m_defaults.setString(m_preferences.value(row.field), DefaultsKey(row.key.toString()));
                           },
                       },
                setting);
        }
    });
}
