#pragma once

#include "app/cleanup/CleanupAlerts.h"

#include <QList>

#include <deque>

// Alerts that record what they would have shown and answer from a queue of responses.
class FakeCleanupAlerts : public CleanupAlerts
{
public:
    struct Alert
    {
        Style style;
        QString messageText;
        QString informativeText;
        QStringList buttons;
    };

    // Queues the response of a later alert; without one an alert answers kNoButtonResponse.
    void answerNext(int response) { m_responses.push_back(response); }
    [[nodiscard]] const QList<Alert> &shown() const { return m_shown; }

    int runAlert(
        Style style, const QString &messageText, const QString &informativeText, const QStringList &buttons) override;

private:
    std::deque<int> m_responses;
    QList<Alert> m_shown;
};
