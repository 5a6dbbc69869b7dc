#include "app/ZorblinApp.h"

#include "app/AppDelegate.h"
#include "app/AppRuntime.h"
#include "app/desktop/MenuBarExtra.h"
#include "app/settings/SettingsView.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "platform/MainThreadTask.h"

#include <QApplication>

ZorblinApp::ZorblinApp(QObject *parent)
    : QObject(parent)
    , m_defaults(std::make_unique<DefaultsStore>(DefaultsStore::standardFilePath()))
{
    m_runtime = std::make_unique<AppRuntime>(*m_defaults, AppRuntime::Dependencies {});
    m_appDelegate = std::make_unique<AppDelegate>(*m_defaults);

    AppRuntime *runtime = m_runtime.get();
    m_menuBarExtra = std::make_unique<MenuBarExtra>(MenuBarExtra::Actions {
        .strings = [runtime] { return runtime->localizedStrings(); },
        .showPet = [runtime] { runtime->showPet(); },
        .hidePet = [runtime] { runtime->hidePet(); },
        .lowerDistractionMode = [runtime] { return runtime->settings().preferences().lowerDistractionMode(); },
        .setLowerDistractionMode = [runtime](bool enabled) { runtime->settings().updateLowerDistractionMode(enabled); },
        .openSettings = [this] { openSettings(); },
        .quit = [] { QCoreApplication::quit(); },
    });
    m_runtime->setOnPetContextMenuRequested([this](QPoint globalPosition) { m_menuBarExtra->popUp(globalPosition); });

    // The runtime starts once the event loop runs, never inside this constructor.
    MainThreadTask::start(this, [this](MainThreadTask::Context) -> MainThreadTask::Coroutine {
        m_appDelegate->applicationDidFinishLaunching();
        m_menuBarExtra->install();
        m_runtime->start();
        co_return;
    });
}

ZorblinApp::~ZorblinApp()
{
    delete m_settingsView;
}

void ZorblinApp::buildSettingsView()
{
    AppRuntime *runtime = m_runtime.get();
    SettingsView::Callbacks callbacks;
    callbacks.onPetScaleChanged = [runtime](double scale) { runtime->updatePetScale(scale); };
    callbacks.onReminderIntervalChanged = [runtime](qint64 minutes) { runtime->updateReminderInterval(minutes); };
    callbacks.onRestRemindersEnabledChanged = [runtime](bool on) { runtime->updateRestRemindersEnabled(on); };
    callbacks.onRestBlockingEnabledChanged = [runtime](bool on) { runtime->updateRestBlockingEnabled(on); };
    callbacks.onRestBlockingDurationChanged
        = [runtime](qint64 seconds) { runtime->updateRestBlockingDuration(seconds); };
    callbacks.onRestBlockingScaleChanged = [runtime](qint64 percent) { runtime->updateRestBlockingScale(percent); };
    callbacks.onWaterRemindersEnabledChanged = [runtime](bool on) { runtime->updateWaterRemindersEnabled(on); };
    callbacks.onWaterIntervalChanged = [runtime](qint64 minutes) { runtime->updateWaterInterval(minutes); };
    callbacks.onBubbleDurationChanged = [runtime](qint64 seconds) { runtime->updateBubbleDuration(seconds); };
    callbacks.onAutomaticActionsEnabledChanged = [runtime](bool on) { runtime->updateAutomaticActionsEnabled(on); };
    callbacks.onAutomaticActionIntervalChanged
        = [runtime](qint64 minutes) { runtime->updateAutomaticActionInterval(minutes); };
    callbacks.onAutomaticRunningEnabledChanged = [runtime](bool on) { runtime->updateAutomaticRunningEnabled(on); };
    callbacks.onAutomaticRunDirectionModeChanged
        = [runtime](AutomaticRunDirectionMode mode) { runtime->updateAutomaticRunDirectionMode(mode); };
    callbacks.onSystemNotificationsEnabledChanged
        = [runtime](bool on) { runtime->updateSystemNotificationsEnabled(on); };
    callbacks.onLanguageChanged = [runtime](AppLanguage language) { runtime->updateLanguage(language); };
    callbacks.onSelectedPetChanged = [runtime](const QString &petID) { runtime->updateSelectedPet(petID); };
    callbacks.onResetPetPosition = [runtime] { runtime->resetPetPosition(); };

    m_settingsView = new SettingsView(
        runtime->settings(), runtime->availablePets(), runtime->notificationPermissionStatus(), std::move(callbacks));
    m_settingsView->setOnShown([runtime] { runtime->refreshPetCatalog(); });
    SettingsView *view = m_settingsView.data();
    connect(runtime, &AppRuntime::availablePetsChanged, view,
        [runtime, view] { view->setAvailablePets(runtime->availablePets()); });
    connect(runtime, &AppRuntime::notificationPermissionStatusChanged, view,
        [runtime, view] { view->setNotificationPermissionStatus(runtime->notificationPermissionStatus()); });
}

void ZorblinApp::openSettings()
{
    if (!m_settingsView) {
        buildSettingsView();
    }
    m_settingsView->show();
    m_settingsView->raise();
    m_settingsView->activateWindow();
    m_runtime->focusSettingsWindow();
}

SettingsView *ZorblinApp::settingsView() const
{
    return m_settingsView.data();
}
