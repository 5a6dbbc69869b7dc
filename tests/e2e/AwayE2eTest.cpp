#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

// Time away from the desk on the real program: the X server's idle time through its
// MIT-SCREEN-SAVER extension, real pointer input, and the rest notice the recorder receives.
TEST_F(ZorblinE2eTest, RestReminderComesAnIntervalAfterTheReturnNotAfterTheLaunch)
{
    ASSERT_TRUE(session().writeDefaults({
        {QStringLiteral("settings.reminderIntervalMinutes"), 2},
        {QStringLiteral("settings.awayThresholdMinutes"), 1},
        {QStringLiteral("settings.restRemindersEnabled"), true},
        {QStringLiteral("settings.systemNotificationsEnabled"), true},
        {QStringLiteral("settings.restBlockingEnabled"), false},
        {QStringLiteral("settings.waterRemindersEnabled"), false},
        {QStringLiteral("settings.automaticActionsEnabled"), false},
    }));
    ASSERT_TRUE(movePointer(QPoint(200, 300)));
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(waitForPetWindow(zorblin)) << "no pet window";

    // No input for 70 s: away from the 60th.
    const auto untilReturn = 70s - std::chrono::milliseconds(sinceLaunch.elapsed());
    EXPECT_FALSE(eventually([&] { return !session().notifications().isEmpty(); }, untilReturn));
    ASSERT_TRUE(movePointer(QPoint(600, 400)));
    QElapsedTimer sinceReturn;
    sinceReturn.start();

    // Back at the desk, the user moves the pointer every half minute; true once a notice came.
    int moves = 0;
    const auto noticeWhileAtDesk = [&](std::chrono::milliseconds bound) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < bound.count()) {
            const auto slice
                = std::min<std::chrono::milliseconds>(30s, bound - std::chrono::milliseconds(waited.elapsed()));
            if (eventually([&] { return !session().notifications().isEmpty(); }, slice)) {
                return true;
            }
            ++moves;
            if (!movePointer(QPoint(600 + 10 * (moves % 2), 400))) {
                return false;
            }
        }
        return false;
    };

    // Without the rule the notice would come at 2:00 from the launch, 50 s after the return.
    EXPECT_FALSE(noticeWhileAtDesk(110s))
        << "the rest notice came " << sinceLaunch.elapsed() / 1000 << " s after the launch";
    ASSERT_TRUE(noticeWhileAtDesk(25s)) << "no rest notice two minutes after the return";
    EXPECT_GE(sinceReturn.elapsed(), 110'000) << "an interval counted from the return";
    EXPECT_EQ(session().notifications().size(), 1);
}
