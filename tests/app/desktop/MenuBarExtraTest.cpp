/*
 * Drives a real MenuBarExtra through stubbed callbacks and compares the menu it would show, line
 * by line, with expected texts. A test sets the fixture's status and language, which the callbacks
 * read whenever the menu asks, then opens the menu and gets it flattened together with its
 * submenus. Items are found by object name and triggered, and the callbacks record what was asked
 * for. State has to be changed before the menu is opened, because the expectations describe the
 * menu as of that opening.
 */
#include "app/desktop/MenuBarExtra.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using Length = ReminderPause::Length;

// One line of the menu as it is shown: its text ("-" for a separator) and whether it can be chosen.
struct Line
{
    QString text;
    // True by default, so the expected lists spell out the flag for disabled lines alone.
    bool enabled = true;

    // Compares both members, so a line with the right text but the wrong enabled state still
    // fails.
    bool operator==(const Line &) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Line. A failed comparison then reads "Show Pet (disabled)" instead of raw bytes.
void PrintTo(const Line &line, std::ostream *out)
{
    *out << line.text.toStdString() << (line.enabled ? "" : " (disabled)");
}

class MenuBarExtraTest : public ::testing::Test
{
protected:
    // The callbacks capture the fixture and read its fields when called, so one menu object can be
    // taken through several states. The pet is reported as shown throughout, which is why "Show
    // Pet" is expected to be disabled in these tests.
    MenuBarExtraTest()
        : m_menuBarExtra(MenuBarExtra::Actions {
            .strings = [this] { return LocalizedStrings(m_language); },
            .showPet = [] {},
            .hidePet = [] {},
            .isPetShown = [] { return true; },
            .lowerDistractionMode = [] { return false; },
            .setLowerDistractionMode = [](bool) {},
            .openSettings = [] {},
            .quit = [] {},
            .reminderStatus = [this] { return m_status; },
            .dismissReminder = [this] { m_calls.push_back(QStringLiteral("dismiss")); },
            .snoozeReminder = [this] { m_calls.push_back(QStringLiteral("snooze")); },
            .pauseReminders = [this](Length length) { m_pauses.push_back(length); },
            .resumeReminders = [this] { m_calls.push_back(QStringLiteral("resume")); },
        })
    { }

    // The visible lines of the menu and of its submenus, in order, as the menu opens.
    [[nodiscard]] std::vector<Line> openedLines()
    {
        // QMenu emits this signal just before it appears. Invoking it by name gives the menu its
        // chance to refresh without popping up a window; without it the lines could still show an
        // earlier state.
        QMetaObject::invokeMethod(m_menuBarExtra.menu(), "aboutToShow");
        std::vector<Line> lines;
        appendLines(m_menuBarExtra.menu(), lines);
        return lines;
    }

    // Walks depth first, so the lines of a submenu follow the entry that opens it: "Pause
    // reminders" comes directly before "For 30 minutes".
    static void appendLines(const QMenu *menu, std::vector<Line> &lines)
    {
        for (QAction *action : menu->actions()) {
            // Skipping before the recursion leaves out the submenu of a hidden entry as well.
            if (!action->isVisible()) {
                continue;
            }
            lines.push_back({action->isSeparator() ? QStringLiteral("-") : action->text(), action->isEnabled()});
            if (action->menu() != nullptr) {
                appendLines(action->menu(), lines);
            }
        }
    }

    [[nodiscard]] QAction *item(const char *name) const { return find(m_menuBarExtra.menu(), QLatin1String(name)); }

    // Tests an action's own name before descending into its submenu and returns the first match,
    // or null when there is none. Visibility is not looked at, so hidden items are found too.
    static QAction *find(const QMenu *menu, QLatin1String name)
    {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == name) {
                return action;
            }
            if (action->menu() != nullptr) {
                if (QAction *inner = find(action->menu(), name)) {
                    return inner;
                }
            }
        }
        return nullptr;
    }

    AppLanguage m_language = AppLanguage::english;
    ReminderStatus m_status;
    std::vector<QString> m_calls;
    // Kept apart from m_calls because a pause carries an argument that has to be checked.
    std::vector<Length> m_pauses;
    // Declared last: the fields its callbacks use are constructed before it and destroyed after
    // it.
    MenuBarExtra m_menuBarExtra;
};

} // namespace

TEST_F(MenuBarExtraTest, OffersAPauseWhileRemindersCount)
{
    m_status.restInMinutes = 23;
    m_status.waterInMinutes = 8;
    // The list is compared as a whole, so an extra, missing or reordered line fails as well as a
    // wrong text.
    const std::vector<Line> expected {
        {QStringLiteral("Show Pet"), false},
        {QStringLiteral("Hide Pet")},
        {QStringLiteral("-")},
        {QStringLiteral("Lower-distraction mode")},
        {QStringLiteral("Pause reminders")},
        {QStringLiteral("For 30 minutes")},
        {QStringLiteral("For 1 hour")},
        {QStringLiteral("Until Zorblin restarts")},
        {QStringLiteral("-")},
        {QStringLiteral("Settings")},
        {QStringLiteral("-")},
        {QStringLiteral("Quit")},
    };
    EXPECT_EQ(openedLines(), expected);
    EXPECT_EQ(m_menuBarExtra.toolTip(), QStringLiteral("Rest in 23 min \u00B7 Water in 8 min"));

    const struct
    {
        const char *name;
        Length length;
    } pauses[] = {{"pauseThirtyMinutesMenuItem", Length::thirtyMinutes}, {"pauseOneHourMenuItem", Length::oneHour},
        {"pauseUntilRestartMenuItem", Length::untilRestart}};
    for (const auto &pause : pauses) {
        SCOPED_TRACE(pause.name);
        QAction *action = item(pause.name);
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_FALSE(m_pauses.empty());
        // The list is not cleared between rounds. The lengths differ, so an item that reports
        // nothing leaves the previous length at the back and fails here.
        EXPECT_EQ(m_pauses.back(), pause.length);
    }

    // With every reminder off there is nothing to pause.
    m_status = ReminderStatus();
    const std::vector<Line> lines = openedLines();
    const auto pause = std::find_if(
        lines.begin(), lines.end(), [](const Line &line) { return line.text == QStringLiteral("Pause reminders"); });
    ASSERT_NE(pause, lines.end());
    EXPECT_FALSE(pause->enabled);
    EXPECT_EQ(m_menuBarExtra.toolTip(), QStringLiteral("Zorblin"));
}

TEST_F(MenuBarExtraTest, AnOpenRestReminderIsNamedAtTheTopWithItsTwoAnswers)
{
    m_status.openReminder = ReminderKind::rest;
    const std::vector<Line> lines = openedLines();
    // Fatal, because the checks below index up to lines[4].
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], (Line {QStringLiteral("Open reminder: Time for a break"), false}));
    EXPECT_EQ(lines[1], (Line {QStringLiteral("I'm back!")}));
    EXPECT_EQ(lines[2], (Line {QStringLiteral("Later")}));
    EXPECT_EQ(lines[3], (Line {QStringLiteral("-")}));
    EXPECT_EQ(lines[4], (Line {QStringLiteral("Show Pet"), false}));
    EXPECT_EQ(m_menuBarExtra.toolTip(), QStringLiteral("Open reminder: Time for a break"));

    // The stub callbacks leave m_status alone, so the reminder stays open and both answers can be
    // triggered one after the other.
    item("backFromBreakMenuItem")->trigger();
    item("snoozeReminderMenuItem")->trigger();
    EXPECT_EQ(m_calls, (std::vector<QString> {QStringLiteral("dismiss"), QStringLiteral("snooze")}));

    // A water reminder is named, without the rest reminder's answers.
    m_status.openReminder = ReminderKind::water;
    m_language = AppLanguage::chinese;
    const std::vector<Line> water = openedLines();
    EXPECT_EQ(water[0], (Line {QStringLiteral("未处理的提醒：喝点水吧"), false}));
    EXPECT_EQ(water[1], (Line {QStringLiteral("-")}));
    EXPECT_EQ(water[2], (Line {QStringLiteral("显示宠物"), false}));

    // Answered, the lines go.
    m_status = ReminderStatus();
    m_status.restInMinutes = 45;
    EXPECT_EQ(openedLines().front(), (Line {QStringLiteral("显示宠物"), false}));
}

TEST_F(MenuBarExtraTest, APauseSaysWhenRemindersResumeAndOffersToResume)
{
    struct Case
    {
        const char *name;
        AppLanguage language;
        ReminderStatus::Pause pause;
        QString pausedLine;
        QString resumeLine;
        QString pauseMenu;
    };
    const Case cases[] = {
        {"timed, English", AppLanguage::english, ReminderStatus::Pause::timed,
            QStringLiteral("Reminders paused until 15:40"), QStringLiteral("Resume reminders"),
            QStringLiteral("Pause reminders")},
        {"until restart, Chinese", AppLanguage::chinese, ReminderStatus::Pause::untilRestart,
            QStringLiteral("提醒已暂停，直到 Zorblin 重新启动"), QStringLiteral("恢复提醒"),
            QStringLiteral("暂停提醒")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_language = c.language;
        m_status = ReminderStatus();
        m_status.pause = c.pause;
        // Set in both cases. The line for a pause until restart names no time, so that case also
        // shows that a set time is left out there.
        m_status.resumesAt = QTime(15, 40);
        const std::vector<Line> lines = openedLines();
        ASSERT_GE(lines.size(), 7u);
        // Four lines come first: the two pet items, a separator and the lower-distraction item.
        // That puts the paused line at index 4 and makes seven lines the least that the checks up
        // to index 6 need.
        EXPECT_EQ(lines[4], (Line {c.pausedLine, false}));
        EXPECT_EQ(lines[5], (Line {c.resumeLine}));
        EXPECT_EQ(lines[6], (Line {QStringLiteral("-")}));
        for (const Line &line : lines) {
            EXPECT_NE(line.text, c.pauseMenu) << "no second pause while paused";
        }
        EXPECT_EQ(m_menuBarExtra.toolTip(), c.pausedLine);
        item("resumeRemindersMenuItem")->trigger();
        EXPECT_EQ(m_calls.back(), QStringLiteral("resume"));
    }
}
