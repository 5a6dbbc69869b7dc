#pragma once

#include "platform/DefaultsStore.h"

#include <QString>
#include <QVariant>

// Writes a setting as the settings store keeps it ("settings." and the field name), with the typed
// write that matches the value: a flag, a number with a fraction, a text or an integer.
void storeSetting(DefaultsStore &defaults, const QString &field, const QVariant &value);
