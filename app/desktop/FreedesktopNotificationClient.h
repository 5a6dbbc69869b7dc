#pragma once

#include "core/NotificationClientProtocol.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// The notification client of a Linux desktop: the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection, the session bus unless told otherwise.
// Every call is asynchronous and bounded, so a missing bus or a silent service is a failed
// request, never a wait on the main thread. Where the service shows actions, a rest notice
// offers the bubble's two answers; only the service's own signals about this client's notices
// are taken as answers.
class FreedesktopNotificationClient : public QObject, public NotificationClientProtocol
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultCallTimeout {5000};

    explicit FreedesktopNotificationClient(QObject *parent = nullptr);
    explicit FreedesktopNotificationClient(const QDBusConnection &connection,
        std::chrono::milliseconds callTimeout = kDefaultCallTimeout, QObject *parent = nullptr);

    // Any answer from the service is a grant; an absent service, a D-Bus error or no answer
    // within the timeout is a failure.
    [[nodiscard]] QFuture<bool> requestAuthorization() override;
    void sendRestReminder(const RestReminder &reminder) override;
    void closeRestReminders() override;
    void setOnRestReminderAnswer(AnswerCallback onAnswer) override { m_onAnswer = std::move(onAnswer); }

    // A fresh identifier for one rest notice: the fixed prefix and a new UUID.
    [[nodiscard]] static QString makeRestReminderIdentifier();

    // The action keys of the two answers.
    static inline const QString kBackActionKey = QStringLiteral("back");
    static inline const QString kLaterActionKey = QStringLiteral("later");

private slots:
    void handleActionInvoked(uint id, const QString &actionKey);
    void handleNotificationClosed(uint id, uint reason);

private:
    void notify(const RestReminder &reminder, std::uint64_t sending, bool withActions);
    void closeNotice(uint id);
    // The connection; the session bus is reached, and listened to, at the first use.
    QDBusConnection &bus();
    // Takes the service's answers from now on.
    void listen();

    // None until the session bus is first needed.
    std::optional<QDBusConnection> m_connection;
    std::chrono::milliseconds m_callTimeout;
    AnswerCallback m_onAnswer;
    // The service's ids of the notices of this client that are still shown.
    QSet<uint> m_shownIds;
    // Sendings are numbered; those up to m_closedThrough were closed, also while on their way.
    std::uint64_t m_lastSending = 0;
    std::uint64_t m_closedThrough = 0;
};
