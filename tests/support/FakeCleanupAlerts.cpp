/*
 * Records each alert before answering with the oldest queued response, so alerts beyond the end of
 * the queue are recorded too.
 */
#include "tests/support/FakeCleanupAlerts.h"

int FakeCleanupAlerts::runAlert(
    Style style, const QString &messageText, const QString &informativeText, const QStringList &buttons)
{
    m_shown.append(Alert {style, messageText, informativeText, buttons});
    if (m_responses.empty()) {
        return kNoButtonResponse;
    }
    const int response = m_responses.front();
    m_responses.pop_front();
    return response;
}
