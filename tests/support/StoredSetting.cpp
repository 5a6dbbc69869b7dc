/*
 * Picks the typed write from the type the QVariant holds, so the caller's literal matters: 60 is
 * stored as an integer, 60.0 as a double. Types without a case go through toLongLong().
 */
#include "tests/support/StoredSetting.h"

void storeSetting(DefaultsStore &defaults, const QString &field, const QVariant &value)
{
    const QString key = QStringLiteral("settings.") + field;
    switch (value.typeId()) {
    case QMetaType::Bool:
        defaults.setBool(value.toBool(), key);
        break;
    case QMetaType::Double:
        defaults.setDouble(value.toDouble(), key);
        break;
    case QMetaType::QString:
        defaults.setString(value.toString(), DefaultsKey(key));
        break;
    default:
        defaults.setInteger(value.toLongLong(), key);
    }
}
