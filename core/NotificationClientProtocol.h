#pragma once

#include "core/LocalizedStrings.h"

#include <QFuture>
#include <QString>

#include <functional>

// The runtime's way to the desktop's notification service, so tests can put a fake in its place.
class NotificationClientProtocol
{
public:
    // What a rest notice says, in the interface's language.
    struct RestReminder
    {
        QString title;
        QString body;
        // The captions of the two answers, offered where the service shows actions on a notice.
        QString backLabel;
        QString laterLabel;

        bool operator==(const RestReminder &) const = default;
    };
    // The rest notice in the language of `strings`: the bubble's words and its buttons.
    [[nodiscard]] static RestReminder restReminder(const LocalizedStrings &strings);

    // An answer given on a rest notice; it does what the bubble's button of the same name does.
    enum class RestReminderAnswer
    {
        back,
        later,
    };
    using AnswerCallback = std::function<void(RestReminderAnswer)>;

    virtual ~NotificationClientProtocol();

    // Asks the service for permission to show notifications with sound. The future resolves to
    // true when permission is granted and to false when it is refused. A request that ends with
    // an error resolves to no result at all: the future is cancelled and carries the error as its
    // exception, so an awaiting task sees an absent answer.
    [[nodiscard]] virtual QFuture<bool> requestAuthorization() = 0;

    // Posts one rest notice at once, never replacing an earlier one. Failures go unnoticed.
    virtual void sendRestReminder(const RestReminder &reminder) = 0;
    // Takes every rest notice posted so far off the screen, also one still on its way, so that
    // unanswered notices do not pile up once their reminder has ended.
    virtual void closeRestReminders() = 0;
    // Where an answer given on one of these notices goes; called on the main thread.
    virtual void setOnRestReminderAnswer(AnswerCallback onAnswer) = 0;

    // Finished futures in the form above, for implementations whose answer is already known.
    [[nodiscard]] static QFuture<bool> answeredAuthorization(bool granted);
    [[nodiscard]] static QFuture<bool> failedAuthorization(const QString &error);

protected:
    NotificationClientProtocol() = default;
    NotificationClientProtocol(const NotificationClientProtocol &) = default;
    NotificationClientProtocol &operator=(const NotificationClientProtocol &) = default;
};
