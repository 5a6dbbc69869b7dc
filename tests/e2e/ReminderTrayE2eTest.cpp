/*
 * Follows one rest reminder through the tray: counting down, open, put off, paused and resumed.
 * Each step picks a menu entry by its label and then reads the menu and the tooltip again, polling
 * because the program updates them in its own time. The steps share one run and each starts from
 * the state the last one left, so their order matters.
 */
#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QRegularExpression>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The entry of the opened menu with this label, if it is shown.
std::optional<TrayMenu::Entry> entry(const std::optional<QList<TrayMenu::Entry>> &entries, const QString &label)
{
    // A menu that did not open gives the same answer as a menu without the label.
    if (!entries) {
        return std::nullopt;
    }
    const auto found = std::find_if(
        entries->begin(), entries->end(), [&](const TrayMenu::Entry &candidate) { return candidate.label == label; });
    // Returned as a copy, because callers pass the temporary list from tray.open(), which is gone
    // after the call.
    return found == entries->end() ? std::nullopt : std::make_optional(*found);
}

} // namespace

TEST_F(ZorblinE2eTest, TheTrayNamesTheOpenReminderPutsItOffAndPausesReminders)
{
    // One minute keeps the wait short, and with water reminders off the rest is the one the tray
    // has to name.
    ASSERT_TRUE(session().writeDefaults({
        {QStringLiteral("settings.reminderIntervalMinutes"), 1},
        {QStringLiteral("settings.restRemindersEnabled"), true},
        {QStringLiteral("settings.waterRemindersEnabled"), false},
        {QStringLiteral("settings.restBlockingEnabled"), false},
        {QStringLiteral("settings.automaticActionsEnabled"), false},
    }));
    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(waitForPetWindow(zorblin)) << "no pet window";
    ASSERT_TRUE(waitForTray()) << "no icon in the tray";
    TrayMenu &tray = session().tray();

    // Counting down: a pause is offered, the tooltip tells the time to the rest.
    EXPECT_TRUE(eventually([&] { return tray.toolTipTitle() == QStringLiteral("Rest in 1 min"); }, 10s))
        << tray.toolTipTitle().value_or(QString()).toStdString();
    std::optional<TrayMenu::Entry> pause = entry(tray.open(), QStringLiteral("Pause reminders"));
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->isEnabled);
    EXPECT_FALSE(entry(tray.open(), QStringLiteral("I'm back!")));

    // The reminder comes: the menu names it and offers its two answers.
    const QString openReminder = QStringLiteral("Open reminder: Time for a break");
    // The bound is the interval of 60 seconds plus 40 to spare for a slow start.
    ASSERT_TRUE(eventually([&] { return entry(tray.open(), openReminder).has_value(); }, 100s)) << "no reminder";
    const std::optional<QList<TrayMenu::Entry>> opened = tray.open();
    ASSERT_TRUE(opened);
    // Only the top of the menu is compared, up to the separator "-"; what follows may change
    // freely.
    EXPECT_EQ(TrayMenu::labels(*opened).mid(0, 4),
        QStringList({openReminder, QStringLiteral("I'm back!"), QStringLiteral("Later"), QStringLiteral("-")}));
    EXPECT_FALSE(opened->at(0).isEnabled) << "the name of the reminder is no command";
    EXPECT_TRUE(opened->at(1).isEnabled);
    EXPECT_TRUE(opened->at(2).isEnabled);
    EXPECT_TRUE(eventually([&] { return tray.toolTipTitle() == openReminder; }, 5s));
    session().saveScreenshot(QStringLiteral("reminder-open"));

    // "Later" closes it and brings it back in five minutes.
    ASSERT_TRUE(tray.activate(QStringLiteral("Later")));
    EXPECT_TRUE(eventually([&] { return !entry(tray.open(), openReminder).has_value(); }, 10s));
    // Five minutes belong to "Later"; the interval set above is still one.
    EXPECT_TRUE(eventually([&] { return tray.toolTipTitle() == QStringLiteral("Rest in 5 min"); }, 5s))
        << tray.toolTipTitle().value_or(QString()).toStdString();

    // A pause says until when, and offers to resume instead of another pause.
    ASSERT_TRUE(tray.activate(QStringLiteral("For 30 minutes")));
    // The time depends on when the test runs, so only its form is checked.
    static const QRegularExpression pausedUntil(QStringLiteral("^Reminders paused until [0-2][0-9]:[0-5][0-9]$"));
    std::optional<QList<TrayMenu::Entry>> paused;
    ASSERT_TRUE(eventually(
        [&] {
            // Kept outside the lambda, so the checks below look at the very menu that met the
            // condition.
            paused = tray.open();
            return paused && std::any_of(paused->begin(), paused->end(), [](const TrayMenu::Entry &candidate) {
                return pausedUntil.match(candidate.label).hasMatch();
            });
        },
        10s))
        << TrayMenu::labels(paused.value_or(QList<TrayMenu::Entry>())).join(QLatin1Char('|')).toStdString();
    // Finds the line for certain, as the assertion above has already seen it in this list, so the
    // result can be dereferenced.
    const auto pausedLine = std::find_if(paused->begin(), paused->end(),
        [](const TrayMenu::Entry &candidate) { return pausedUntil.match(candidate.label).hasMatch(); });
    EXPECT_FALSE(pausedLine->isEnabled);
    EXPECT_TRUE(entry(paused, QStringLiteral("Resume reminders")));
    EXPECT_FALSE(entry(paused, QStringLiteral("Pause reminders")));
    // Compared with the menu line itself, which ties both places to the same time.
    EXPECT_EQ(tray.toolTipTitle(), pausedLine->label);

    ASSERT_TRUE(tray.activate(QStringLiteral("Resume reminders")));
    EXPECT_TRUE(eventually([&] { return entry(tray.open(), QStringLiteral("Pause reminders")).has_value(); }, 10s));
    // Resuming counts from the full interval again, not from the five minutes that "Later" had
    // set.
    EXPECT_TRUE(eventually([&] { return tray.toolTipTitle() == QStringLiteral("Rest in 1 min"); }, 5s));
    EXPECT_TRUE(zorblin.isRunning());
    ZORBLIN_E2E_FINISH();
}
