/*
 * Sends each posted name through one shared signal, and every observer's lambda picks out its own.
 */
#include "platform/NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name)
{
    emit posted(name);
}

QMetaObject::Connection NotificationCenter::addObserver(
    const QString &name, QObject *context, std::function<void()> handler)
{
    // Queued, so a handler runs from the event loop of the thread `context` lives in, never inside
    // post().
    return connect(
        this, &NotificationCenter::posted, context,
        [name, handler = std::move(handler)](const QString &postedName) {
            if (postedName == name) {
                handler();
            }
        },
        Qt::QueuedConnection);
}
