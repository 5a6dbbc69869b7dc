#pragma once

#include "core/LocalizedStrings.h"
#include "core/ReminderPause.h"
#include "core/ReminderStatus.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

// The program's menu: a tray icon where the desktop has a tray, and the same menu on a right
// click on the pet. Its labels follow the language setting each time the menu opens. It tells
// which reminder is open and answers it, pauses the reminders, and the icon's tooltip says
// when the next ones come.
class MenuBarExtra : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<LocalizedStrings()> strings;
        std::function<void()> showPet;
        std::function<void()> hidePet;
        // Whether the pet is on screen: only the one of "Show Pet" and "Hide Pet" that changes
        // something is enabled. Without it both are.
        std::function<bool()> isPetShown;
        std::function<bool()> lowerDistractionMode;
        std::function<void(bool)> setLowerDistractionMode;
        std::function<void()> openSettings;
        std::function<void()> quit;
        std::function<ReminderStatus()> reminderStatus;
        std::function<void()> dismissReminder;
        std::function<void()> snoozeReminder;
        std::function<void(ReminderPause::Length)> pauseReminders;
        std::function<void()> resumeReminders;
    };

    explicit MenuBarExtra(Actions actions, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    MenuBarExtra(const MenuBarExtra &) = delete;
    MenuBarExtra &operator=(const MenuBarExtra &) = delete;

    // Shows the tray icon (the desktop docks it once a tray is there).
    void install();

    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    void popUp(const QPoint &globalPosition);

    // Brings every label, the toggle's state, the reminder entries and the tooltip up to date.
    void relabel();
    // What the tray icon shows on hover.
    [[nodiscard]] QString toolTip() const { return m_toolTip; }

    // The kitten's head in colour from the icon files, one picture for each tray size at one and
    // at two pixels a point, or a drawn paw print when there are none.
    [[nodiscard]] static QIcon menuBarIcon(const QString &resourceDirectory);

private:
    void addReminderEntries();
    void addPauseEntries();
    void applyReminderStatus(const ReminderStatus &status, const LocalizedStrings &strings);
    void enableShowOrHide();

    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_openReminder = nullptr;
    QAction *m_backFromBreak = nullptr;
    QAction *m_snoozeReminder = nullptr;
    QAction *m_openReminderSeparator = nullptr;
    std::unique_ptr<QMenu> m_pauseMenu;
    QAction *m_pauseReminders = nullptr;
    QAction *m_pauseThirtyMinutes = nullptr;
    QAction *m_pauseOneHour = nullptr;
    QAction *m_pauseUntilRestart = nullptr;
    QAction *m_pausedUntil = nullptr;
    QAction *m_resumeReminders = nullptr;
    QString m_toolTip = QStringLiteral("Zorblin");
    QAction *m_showPet = nullptr;
    QAction *m_hidePet = nullptr;
    QAction *m_lowerDistractionMode = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_quit = nullptr;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QDBusServiceWatcher *m_trayWatcher = nullptr;
};
