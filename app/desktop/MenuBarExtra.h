#pragma once

#include "core/LocalizedStrings.h"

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
// click on the pet. Its labels follow the language setting each time the menu opens.
class MenuBarExtra : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<LocalizedStrings()> strings;
        std::function<void()> showPet;
        std::function<void()> hidePet;
        std::function<bool()> lowerDistractionMode;
        std::function<void(bool)> setLowerDistractionMode;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    explicit MenuBarExtra(Actions actions, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    MenuBarExtra(const MenuBarExtra &) = delete;
    MenuBarExtra &operator=(const MenuBarExtra &) = delete;

    // Shows the tray icon (the desktop docks it once a tray is there).
    void install();

    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    void popUp(const QPoint &globalPosition);

    // Brings every label and the toggle's state up to date.
    void relabel();

    // The icon resource tinted like the menu's text, or a drawn paw print when it is missing.
    [[nodiscard]] static QIcon menuBarIcon(const QString &resourceDirectory, const QColor &tint);

private:
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_showPet = nullptr;
    QAction *m_hidePet = nullptr;
    QAction *m_lowerDistractionMode = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_quit = nullptr;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QDBusServiceWatcher *m_trayWatcher = nullptr;
};
