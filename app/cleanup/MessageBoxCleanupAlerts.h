#pragma once

#include "app/cleanup/CleanupAlerts.h"

// The cleanup alerts as message boxes.
class MessageBoxCleanupAlerts : public CleanupAlerts
{
public:
    int runAlert(
        Style style, const QString &messageText, const QString &informativeText, const QStringList &buttons) override;
};
