/*
 * Walks the rows of SettingsSchema to build and merge settings, so no field is named here.
 * replacing() ends in the same constructor, so a merged record passes through each row's valueFrom
 * again.
 */
#include "core/PetPreferences.h"

#include "core/SettingsSchema.h"

#include <variant>

namespace {

constexpr auto kSettings = SettingsSchema::settings();

} // namespace

PetPreferences::PetPreferences()
    : PetPreferences(Changes {})
{ }

PetPreferences::PetPreferences(const Changes &values)
{
    for (const SettingsSchema::Setting &setting : kSettings) {
        // A field without a row would stay absent, and its accessor would dereference an empty
        // optional.
        std::visit([&](const auto &row) { m_values.*row.field = row.valueFrom(values.*row.field); }, setting);
    }
}

PetPreferences PetPreferences::replacing(const Changes &changes) const
{
    Changes merged = m_values;
    for (const SettingsSchema::Setting &setting : kSettings) {
        std::visit(
            [&](const auto &row) {
                // Tests presence, not truth: a given false still replaces true.
                if (const auto &given = changes.*row.field) {
                    merged.*row.field = given;
                }
            },
            setting);
    }
    return PetPreferences(merged);
}

PetPreferences::Changes PetPreferences::values() const
{
    return m_values;
}
