#pragma once

#include "app/desktop/InstanceRequest.h"
#include "platform/ResidentMemoryTrimmer.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class AppDelegate;
class AppRuntime;
class DefaultsStore;
class MenuBarExtra;
class QWindow;
class SettingsView;

// The top of the program: builds the runtime and starts it once the event loop runs, owns the
// tray menu and the Settings window, and connects the form to the runtime's handlers.
class ZorblinApp : public QObject
{
    Q_OBJECT

public:
    explicit ZorblinApp(QObject *parent = nullptr);
    ~ZorblinApp() override;

    ZorblinApp(const ZorblinApp &) = delete;
    ZorblinApp &operator=(const ZorblinApp &) = delete;

    [[nodiscard]] AppRuntime &runtime() const { return *m_runtime; }
    [[nodiscard]] MenuBarExtra &menuBarExtra() const { return *m_menuBarExtra; }

    // Opens (or brings forward) the Settings window, built once.
    void openSettings();
    [[nodiscard]] SettingsView *settingsView() const;

    // Carries out a request of the command line, as the tray menu's items do.
    void perform(InstanceRequest request);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr auto kTrayLatestDelay = std::chrono::seconds(1);

    void buildSettingsView();
    void installTrayAfterFirstPicture();
    void installTray();

    std::unique_ptr<DefaultsStore> m_defaults;
    std::unique_ptr<AppRuntime> m_runtime;
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
    QPointer<SettingsView> m_settingsView;
    QPointer<QObject> m_windowAwaitingFirstPicture;
    // After start-up, and after the menu or the Settings window closes.
    ResidentMemoryTrimmer m_memoryTrimmer {std::chrono::seconds(30)};
};
