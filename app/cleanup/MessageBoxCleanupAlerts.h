#pragma once

#include "app/cleanup/CleanupAlerts.h"

// The cleanup alerts as message boxes, in windows titled with the program's name.
class MessageBoxCleanupAlerts : public CleanupAlerts
{
public:
    int runAlert(
        Style style, const QString &messageText, const QString &informativeText, const QStringList &buttons) override;
};
