#pragma once

#include <QString>
#include <QStringList>

// The modal alerts of the install cleanup.
class CleanupAlerts
{
public:
    enum class Style
    {
        informational,
        warning,
    };

    // The response for the first button; each later button answers one more.
    static constexpr int kFirstButtonResponse = 1000;
    // The response when the alert was closed without pressing a button.
    static constexpr int kNoButtonResponse = 0;

    virtual ~CleanupAlerts() = default;

    // Brings the application to the front and runs a modal alert. The first button is the
    // default one; without buttons the alert has the single default button of the platform.
    virtual int runAlert(
        Style style, const QString &messageText, const QString &informativeText, const QStringList &buttons)
        = 0;
};
