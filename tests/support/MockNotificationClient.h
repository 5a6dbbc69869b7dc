#pragma once

#include "core/NotificationClientProtocol.h"

#include <gmock/gmock.h>

// A notification client for the runtime's tests. Answers come from
// NotificationClientProtocol::answeredAuthorization / failedAuthorization, or from a QPromise the
// test holds, to keep a request waiting. Without an expectation, requestAuthorization() returns a
// default QFuture, which is cancelled and so reads as a failed request.
class MockNotificationClient : public NotificationClientProtocol
{
public:
    MOCK_METHOD(QFuture<bool>, requestAuthorization, (), (override));
    MOCK_METHOD(void, sendRestReminder, (const RestReminder &reminder), (override));
    MOCK_METHOD(void, closeRestReminders, (), (override));
    MOCK_METHOD(void, setOnRestReminderAnswer, (AnswerCallback onAnswer), (override));
};
