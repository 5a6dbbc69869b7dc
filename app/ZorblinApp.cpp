/*
 * Wires the program together: one defaults store feeds the runtime and the delegate, and the tray
 * menu and the Settings form reach the runtime through callbacks. The constructor only builds and
 * connects; a task on the event loop then starts the runtime, lets the delegate finish launching
 * and arranges for the tray icon. An edit in the form goes through a table that pairs a preference
 * field with a runtime operation, and fields outside the table go straight to the settings store.
 * The event filter serves two windows, the pet's for its first expose and the Settings window for
 * its hiding.
 */
#include "app/ZorblinApp.h"

#include "app/AppDelegate.h"
#include "app/AppRuntime.h"
#include "app/desktop/AutostartEntry.h"
#include "app/desktop/MenuBarExtra.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "app/settings/SettingsView.h"
#include "core/PetPreferences.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "platform/MainThreadTask.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <variant>

namespace {

using Changes = PetPreferences::Changes;

// The runtime operation for an edit of one field in the Settings form: it stores the value and
// makes the running program follow it.
template<typename Value, typename Argument = Value> struct SettingOperation
{
    // Argument differs from Value for the string field: a member function pointer must match its
    // parameter type exactly, so a handler taking const QString & cannot be held as one taking
    // QString.
    std::optional<Value> Changes::*field;
    void (AppRuntime::*apply)(Argument);
};
// clang 14 does not deduce aggregate template arguments by itself.
template<typename Value, typename Argument>
SettingOperation(std::optional<Value> Changes::*, void (AppRuntime::*)(Argument)) -> SettingOperation<Value, Argument>;

using AnySettingOperation = std::variant<SettingOperation<qint64>, SettingOperation<bool>, SettingOperation<double>,
    SettingOperation<AutomaticRunDirectionMode>, SettingOperation<AppLanguage>,
    SettingOperation<QString, const QString &>>;

// A field without an operation here is only stored.
constexpr AnySettingOperation kSettingOperations[] = {
    SettingOperation {&Changes::petScale, &AppRuntime::updatePetScale},
    SettingOperation {&Changes::reminderIntervalMinutes, &AppRuntime::updateReminderInterval},
    SettingOperation {&Changes::restRemindersEnabled, &AppRuntime::updateRestRemindersEnabled},
    SettingOperation {&Changes::restBlockingEnabled, &AppRuntime::updateRestBlockingEnabled},
    SettingOperation {&Changes::restBlockingDurationSeconds, &AppRuntime::updateRestBlockingDuration},
    SettingOperation {&Changes::restBlockingScalePercent, &AppRuntime::updateRestBlockingScale},
    SettingOperation {&Changes::waterRemindersEnabled, &AppRuntime::updateWaterRemindersEnabled},
    SettingOperation {&Changes::waterIntervalMinutes, &AppRuntime::updateWaterInterval},
    SettingOperation {&Changes::bubbleDurationSeconds, &AppRuntime::updateBubbleDuration},
    SettingOperation {&Changes::automaticActionsEnabled, &AppRuntime::updateAutomaticActionsEnabled},
    SettingOperation {&Changes::automaticActionIntervalMinutes, &AppRuntime::updateAutomaticActionInterval},
    SettingOperation {&Changes::automaticRunningEnabled, &AppRuntime::updateAutomaticRunningEnabled},
    SettingOperation {&Changes::automaticRunDirectionMode, &AppRuntime::updateAutomaticRunDirectionMode},
    SettingOperation {&Changes::systemNotificationsEnabled, &AppRuntime::updateSystemNotificationsEnabled},
    SettingOperation {&Changes::language, &AppRuntime::updateLanguage},
    SettingOperation {&Changes::selectedPetID, &AppRuntime::updateSelectedPet},
};

// Sends each field present in the change to its operation, in table order, and stores what is left
// with a single update. With petScale and one unlisted field set, updatePetScale runs first, then
// update() receives only the unlisted field.
void applySettingChange(AppRuntime &runtime, const Changes &change)
{
    Changes unhandled = change;
    for (const AnySettingOperation &operation : kSettingOperations) {
        // The rows have different value types, so the generic lambda is compiled once for each
        // alternative of the variant.
        std::visit(
            [&](const auto &row) {
                // Tests whether the optional is filled, not the value in it: a switch turned off
                // arrives as a present false and is still applied.
                if (const auto &value = change.*row.field) {
                    (runtime.*row.apply)(*value);
                    (unhandled.*row.field).reset();
                }
            },
            operation);
    }
    // When the table took every field, nothing is left and the store is not called a second time.
    if (unhandled != Changes {}) {
        runtime.settings().update(unhandled);
    }
}

} // namespace

ZorblinApp::ZorblinApp(QObject *parent)
    : QObject(parent)
    , m_defaults(std::make_unique<DefaultsStore>(DefaultsStore::standardFilePath()))
{
    // Both objects are built on the same store. It is declared before them in the class, so it is
    // created first and destroyed after them.
    m_runtime = std::make_unique<AppRuntime>(*m_defaults, AppRuntime::Dependencies {});
    m_appDelegate = std::make_unique<AppDelegate>(*m_defaults);

    // The menu's callbacks keep this raw pointer. That holds because m_menuBarExtra is declared
    // after m_runtime and therefore goes first.
    AppRuntime *runtime = m_runtime.get();
    m_menuBarExtra = std::make_unique<MenuBarExtra>(MenuBarExtra::Actions {
        .strings = [runtime] { return runtime->localizedStrings(); },
        .showPet = [runtime] { runtime->showPet(); },
        .hidePet = [runtime] { runtime->hidePet(); },
        .isPetShown =
            [runtime] {
                // Looked up at each call, since the controller may have no window; a missing
                // window counts as hidden.
                const PetWindow *window = runtime->petWindowController().window();
                return window != nullptr && window->isVisible();
            },
        .lowerDistractionMode = [runtime] { return runtime->settings().preferences().lowerDistractionMode(); },
        .setLowerDistractionMode = [runtime](bool enabled) { runtime->settings().updateLowerDistractionMode(enabled); },
        .openSettings = [this] { openSettings(); },
        .quit = [] { QCoreApplication::quit(); },
        .reminderStatus = [runtime] { return runtime->reminderStatus(); },
        .dismissReminder = [runtime] { runtime->dismissActiveReminder(); },
        .snoozeReminder = [runtime] { runtime->snoozeActiveReminder(); },
        .pauseReminders = [runtime](ReminderPause::Length length) { runtime->pauseReminders(length); },
        .resumeReminders = [runtime] { runtime->resumeReminders(); },
    });
    // Set once m_menuBarExtra exists, because the handler dereferences it without a check.
    m_runtime->setOnPetContextMenuRequested([this](QPoint globalPosition) { m_menuBarExtra->popUp(globalPosition); });
    // The tooltip and the reminder entries follow the reminders and the language.
    MenuBarExtra *menuBarExtra = m_menuBarExtra.get();
    connect(runtime, &AppRuntime::reminderStatusChanged, menuBarExtra, &MenuBarExtra::relabel);
    connect(&runtime->settings(), &SettingsStore::preferencesChanged, menuBarExtra, &MenuBarExtra::relabel);

    // The runtime starts once the event loop runs, never inside this constructor.
    MainThreadTask::start(this, [this](MainThreadTask::Context) -> MainThreadTask::Coroutine {
        // The pet first: nothing the delegate does is needed for its first picture.
        m_runtime->start();
        m_appDelegate->applicationDidFinishLaunching();
        // Has to follow start(), as it decides by whether the pet window is already visible.
        installTrayAfterFirstPicture();
        m_memoryTrimmer.trimWhenQuiet();
        co_return;
    });
    if (QMenu *menu = m_menuBarExtra->menu()) {
        connect(menu, &QMenu::aboutToHide, this, [this] { m_memoryTrimmer.trimWhenQuiet(); });
    }
}

ZorblinApp::~ZorblinApp()
{
    // QPointer does not own the view, and the view is created without a parent here. Deleting it
    // in the body ends it while the runtime its callbacks point to still exists; if it was never
    // built, this deletes null and does nothing.
    delete m_settingsView;
}

void ZorblinApp::buildSettingsView()
{
    AppRuntime *runtime = m_runtime.get();
    SettingsView::Callbacks callbacks;
    callbacks.onSettingChanged
        = [runtime](const PetPreferences::Changes &change) { applySettingChange(*runtime, change); };
    callbacks.onResetPetPosition = [runtime] { runtime->resetPetPosition(); };

    // The pets and the permission status passed here are those of this moment; the connections
    // below bring later ones.
    m_settingsView = new SettingsView(
        runtime->settings(), runtime->availablePets(), runtime->notificationPermissionStatus(), std::move(callbacks));
    m_settingsView->setOnShown([runtime] { runtime->refreshPetCatalog(); });
    // A change that fails is not reported: the toggle then shows what the entry really says.
    m_settingsView->setStartAtLogin([] { return AutostartEntry().isEnabled(); },
        [](bool enabled) {
            // Made anew for each change, as in the getter above, so no entry object is kept
            // between calls.
            const AutostartEntry entry;
            if (enabled) {
                static_cast<void>(entry.enable(QCoreApplication::applicationFilePath()));
            } else {
                static_cast<void>(entry.disable());
            }
        });
    SettingsView *view = m_settingsView.data();
    // Lets eventFilter() see this window hide, which starts a memory trim.
    view->installEventFilter(this);
    // With the view as context object the connection ends when the view does, so the captured
    // pointer is not used afterwards.
    connect(runtime, &AppRuntime::availablePetsChanged, view,
        [runtime, view] { view->setAvailablePets(runtime->availablePets()); });
    connect(runtime, &AppRuntime::notificationPermissionStatusChanged, view,
        [runtime, view] { view->setNotificationPermissionStatus(runtime->notificationPermissionStatus()); });
}

void ZorblinApp::openSettings()
{
    // Null before the first opening and also after the view has been destroyed; either way a new
    // one is built.
    if (!m_settingsView) {
        buildSettingsView();
    }
    m_settingsView->show();
    m_settingsView->raise();
    m_settingsView->activateWindow();
    m_runtime->focusSettingsWindow();
}

void ZorblinApp::installTrayAfterFirstPicture()
{
    // What a user waits for at launch is the pet: the tray icon's pictures and its
    // registration come after the pet's first picture, or at once when no pet shows.
    const PetWindow *window = m_runtime->petWindowController().window();
    // Null in three cases: no pet window, a hidden one, or one without a native window yet. None
    // of them promises an expose to wait for, so the tray is installed at once.
    QWindow *handle = window != nullptr && window->isVisible() ? window->windowHandle() : nullptr;
    if (handle == nullptr) {
        installTray();
        return;
    }
    // A QPointer, so it clears itself if the window is destroyed while waiting; the timer below
    // still brings the tray.
    m_windowAwaitingFirstPicture = handle;
    handle->installEventFilter(this);
    // A window manager that never maps the pet does not keep the tray from coming.
    QTimer::singleShot(kTrayLatestDelay, this, [this] { installTray(); });
}

// Reached directly, from a queued call after an expose, or from the timer, which is not cancelled
// when the expose comes first. The filter is removed only once, but install() runs on each call
// and has to accept that.
void ZorblinApp::installTray()
{
    if (m_windowAwaitingFirstPicture) {
        m_windowAwaitingFirstPicture->removeEventFilter(this);
        m_windowAwaitingFirstPicture = nullptr;
    }
    m_menuBarExtra->install();
}

bool ZorblinApp::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as objects: a window being destroyed is no longer of its own type.
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        // The Settings window is the only widget watched.
        m_memoryTrimmer.trimWhenQuiet();
    }
    if (event->type() == QEvent::Expose && watched == m_windowAwaitingFirstPicture.data()) {
        // Queued: the expose is where the first picture is drawn.
        QMetaObject::invokeMethod(this, &ZorblinApp::installTray, Qt::QueuedConnection);
    }
    // The events are only observed. Returning true would swallow them, and the pet window would
    // not receive the expose it draws on.
    return QObject::eventFilter(watched, event);
}

// Null until openSettings() has built the view.
SettingsView *ZorblinApp::settingsView() const
{
    return m_settingsView.data();
}

// The pet and Settings requests call the same operations as the tray menu's callbacks; quitting
// differs in being queued.
void ZorblinApp::perform(InstanceRequest request)
{
    SettingsStore &settings = m_runtime->settings();
    switch (request) {
    case InstanceRequest::showPet:
        m_runtime->showPet();
        return;
    case InstanceRequest::hidePet:
        m_runtime->hidePet();
        return;
    case InstanceRequest::openSettings:
        openSettings();
        return;
    case InstanceRequest::quit:
        // Queued, so a caller on the bus gets its answer before the program ends.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    case InstanceRequest::lowerDistractionOn:
        settings.updateLowerDistractionMode(true);
        return;
    case InstanceRequest::lowerDistractionOff:
        settings.updateLowerDistractionMode(false);
        return;
    case InstanceRequest::toggleLowerDistraction:
        // Flips the stored preference, so two toggles in a row restore the first state, while the
        // on and off requests can be repeated without changing the outcome.
        settings.updateLowerDistractionMode(!settings.preferences().lowerDistractionMode());
        return;
    case InstanceRequest::remindRestNow:
        m_runtime->remindRestNow();
        return;
    }
}
