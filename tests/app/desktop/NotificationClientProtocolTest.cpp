/*
 * Checks how the answer to a permission request travels in a QFuture, read directly and awaited in
 * a main-thread coroutine, and that each permission status has its English and Chinese text. Grant
 * and refusal are results, while a failure is a cancelled future that carries an exception. An
 * awaiting task sees that failure as an empty optional.
 */
#include "core/NotificationClientProtocol.h"
#include "core/LocalizedStrings.h"
#include "core/NotificationPermissionStatus.h"
#include "platform/MainThreadTask.h"
#include "tests/support/NotificationStatusTexts.h"

#include <QObject>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What a main-thread task sees when it awaits `future`, as the runtime's permission task does.
std::optional<std::optional<bool>> awaitInTask(QFuture<bool> future)
{
    QObject owner;
    // The outer optional says whether the await came back, the inner one what it gave: true,
    // false, or empty for a failed request.
    std::optional<std::optional<bool>> seen;
    const MainThreadTask task
        = MainThreadTask::start(&owner, [&seen, future](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
              seen = co_await context.await(future);
          });
    // A task that hangs gives an empty outer optional, which none of the expected values equals.
    if (!QTest::qWaitFor([&] { return task.isFinished(); }, 5000)) {
        return std::nullopt;
    }
    return seen;
}

} // namespace

TEST(NotificationClientProtocol, AwaitedAnswersReadAsGrantRefusalOrNone)
{
    // Wrapped by make_optional this is a filled outer optional with an empty inner one. A plain
    // std::nullopt would mean that the task never got its answer.
    const std::optional<bool> absent;
    EXPECT_EQ(
        awaitInTask(NotificationClientProtocol::answeredAuthorization(true)), std::make_optional(std::optional(true)));
    EXPECT_EQ(awaitInTask(NotificationClientProtocol::answeredAuthorization(false)),
        std::make_optional(std::optional(false)));
    EXPECT_EQ(awaitInTask(NotificationClientProtocol::failedAuthorization(QStringLiteral("no service"))),
        std::make_optional(absent));
}

TEST(NotificationClientProtocol, AFailedRequestCarriesItsError)
{
    QFuture<bool> failed = NotificationClientProtocol::failedAuthorization(QStringLiteral("no service"));
    EXPECT_TRUE(failed.isFinished());
    EXPECT_TRUE(failed.isCanceled());
    EXPECT_EQ(failed.resultCount(), 0);
    try {
        failed.waitForFinished();
        ADD_FAILURE() << "the error was lost";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "no service");
    }
}

TEST(NotificationClientProtocol, ATaskWaitsForAnAnswerThatComesLater)
{
    QPromise<bool> promise;
    promise.start();
    QObject owner;
    std::optional<std::optional<bool>> seen;
    const MainThreadTask task = MainThreadTask::start(
        &owner, [&seen, future = promise.future()](MainThreadTask::Context context) -> MainThreadTask::Coroutine {
            seen = co_await context.await(future);
        });
    // Runs pending events once, so a task that did not really wait would have set the value by
    // now.
    QTest::qWait(0);
    EXPECT_FALSE(seen.has_value());

    promise.addResult(true);
    promise.finish();

    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isFinished(); }, 5000));
    EXPECT_EQ(seen, std::make_optional(std::optional(true)));
}

TEST(NotificationPermissionStatus, EachStatusShowsItsOwnText)
{
    const LocalizedStrings english(AppLanguage::english);
    const LocalizedStrings chinese(AppLanguage::chinese);
    // A status added without a row in the table fails here, before the loop could pass it over.
    ASSERT_EQ(kNotificationStatusTexts.size(), kAllNotificationPermissionStatuses.size());
    for (const NotificationStatusText &c : kNotificationStatusTexts) {
        SCOPED_TRACE(toString(c.status).toStdString());
        EXPECT_EQ(english.text(textKey(c.status)), QString::fromUtf8(c.english));
        EXPECT_EQ(chinese.text(textKey(c.status)), QString::fromUtf8(c.chinese));
    }
}
