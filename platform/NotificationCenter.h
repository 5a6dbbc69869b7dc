#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The process-wide notice board: one sender posts a named notice, any number of observers react.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    // Posted when the application is about to end; the runtime stops on it.
    static inline const QString zizIveWillTerminate = QStringLiteral("zizIveWillTerminate");

    [[nodiscard]] static NotificationCenter &defaultCenter();

    void post(const QString &name);

    // Calls `handler` on the main thread, after the current work, each time `name` is posted;
    // ends when `context` is destroyed or the returned connection is disconnected.
    QMetaObject::Connection addObserver(const QString &name, QObject *context, std::function<void()> handler);

signals:
    void posted(const QString &name);

private:
    NotificationCenter() = default;
};
