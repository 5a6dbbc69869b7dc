#pragma once

#include "core/ClockCallback.h"
#include "core/ExpressivePetAction.h"
#include "core/LocalizedStrings.h"
#include "core/NotificationClientProtocol.h"
#include "core/NotificationPermissionStatus.h"
#include "core/PetAsset.h"
#include "core/PetMovementDirection.h"
#include "core/ReminderPause.h"
#include "core/ReminderStatus.h"
#include "core/SuspendDetector.h"
#include "platform/MainThreadTask.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

class ActivitySource;
class AutomaticActionPlayer;
class AwayMonitor;
class DefaultsStore;
class IntervalScheduler;
class NotificationClientProtocol;
class PetCatalogLoader;
class PetPackageWatcher;
class PetDisplayState;
class PetStateMachine;
class PetWindowController;
class ReminderRecall;
class ReminderScheduler;
class ReminderSnooze;
class RestBlockingOverlay;
class SettingsStore;
class SettingsWindowRaiser;
class ZiruruCatalog;
class QWidget;
enum class AppLanguage;
enum class AutomaticRunDirectionMode;

// The spine of the program: owns the settings, the pet's behaviour, the schedulers, the pet
// window and the notification client, wires them together and runs the once-a-second cycle.
// It decides when the rest-blocking overlay, an automatic action or the raising of the Settings
// window happens; the helpers it owns for them do the work.
class AppRuntime : public QObject
{
    Q_OBJECT

public:
    // What the runtime is built from; anything left empty is created with its defaults.
    struct Dependencies
    {
        // Out of line, so users need not see the owned types.
        Dependencies();
        Dependencies(Dependencies &&) noexcept;
        Dependencies &operator=(Dependencies &&) noexcept;
        ~Dependencies();

        std::unique_ptr<SettingsStore> settings;
        std::unique_ptr<PetStateMachine> stateMachine;
        std::unique_ptr<ReminderScheduler> scheduler;
        std::unique_ptr<PetWindowController> petWindowController;
        std::unique_ptr<ZiruruCatalog> ziruruCatalog;
        std::unique_ptr<NotificationClientProtocol> notificationClient;
        // What the desktop tells of the user at the desk; its own services by default.
        std::unique_ptr<ActivitySource> activitySource;
        // The two clocks that tell a suspend; the system's by default.
        SuspendDetector::Clocks suspendClocks;
        // The clock of the objects the runtime makes itself.
        ClockCallback clock;
        // How task sleeps map to real waits; tests make them instant and move a fake clock.
        MainThreadTask::SleepTiming sleepTiming;
        // Draws a whole number in [0, bound); the system's random source by default.
        std::function<int(int bound)> randomNumber;
        // Builds the content of the pet window; the pet view by default.
        std::function<QWidget *(AppRuntime &runtime)> petViewFactory;
    };

    AppRuntime(DefaultsStore &defaults, Dependencies dependencies, QObject *parent = nullptr);
    ~AppRuntime() override;

    AppRuntime(const AppRuntime &) = delete;
    AppRuntime &operator=(const AppRuntime &) = delete;

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_runtimeTask.isValid() && !m_runtimeTask.isFinished(); }

    void showPet();
    void hidePet();
    // Opens a rest reminder at once, as if the rest interval had just run out; its dismissal
    // starts the rest interval again.
    void remindRestNow();

    [[nodiscard]] LocalizedStrings localizedStrings() const;

    [[nodiscard]] SettingsStore &settings() const { return *m_settings; }
    [[nodiscard]] PetStateMachine &stateMachine() const { return *m_stateMachine; }
    [[nodiscard]] IntervalScheduler &automaticActionScheduler() const { return *m_automaticActionScheduler; }
    [[nodiscard]] PetWindowController &petWindowController() const { return *m_petWindowController; }
    [[nodiscard]] PetDisplayState &displayState() const { return *m_displayState; }

    [[nodiscard]] const QList<PetAsset> &availablePets() const { return m_availablePets; }
    [[nodiscard]] const PetAsset &selectedPetAsset() const { return m_selectedPetAsset; }
    // While the pet packages are scanned in the background, availablePets() holds only the pets
    // found without the scan: the built-in pet and the selected one.
    [[nodiscard]] bool isLoadingPets() const;
    [[nodiscard]] NotificationPermissionStatus notificationPermissionStatus() const
    {
        return m_notificationPermissionStatus;
    }
    [[nodiscard]] bool isRestBlockingOverlayActive() const;
    // No input for the away threshold, a locked session or a system asleep.
    [[nodiscard]] bool isUserAway() const;

    // Settings handlers: the store first, then the running system follows the stored value.
    void updatePetScale(double scale);
    void updateReminderInterval(qint64 minutes);
    void updateRestRemindersEnabled(bool enabled);
    void updateRestBlockingEnabled(bool enabled);
    void updateRestBlockingDuration(qint64 seconds);
    void updateRestBlockingScale(qint64 percent);
    void updateWaterRemindersEnabled(bool enabled);
    void updateWaterInterval(qint64 minutes);
    void updateBubbleDuration(qint64 seconds);
    void updateAutomaticActionsEnabled(bool enabled);
    void updateAutomaticActionInterval(qint64 minutes);
    void updateAutomaticRunningEnabled(bool enabled);
    void updateAutomaticRunDirectionMode(AutomaticRunDirectionMode mode);
    void updateSystemNotificationsEnabled(bool enabled);
    void updateLanguage(AppLanguage language);
    void updateSelectedPet(const QString &petID);

    // Where a right click on the pet opens the program's menu; applies to pet views built later.
    void setOnPetContextMenuRequested(std::function<void(QPoint)> handler)
    {
        m_onPetContextMenuRequested = std::move(handler);
    }

    void resetPetPosition();
    void refreshPetCatalog();
    void focusSettingsWindow();

    // The once-a-second cycle's work, run by the cycle task; public so tests can drive it.
    void runCycle();

    // Routed here from the window controller and the pet view.
    void handlePetWindowMoved(PetMovementDirection direction);
    void handlePetTap();
    void dismissActiveReminder();

    // "Later": closes the open rest reminder and brings it back in five minutes, without
    // restarting the rest interval.
    void snoozeActiveReminder();
    // Holds every reminder back, closing the open one; when reminders resume, their intervals
    // start again from then. Nothing of a pause is stored.
    void pauseReminders(ReminderPause::Length length);
    void resumeReminders();
    // What the tray tells about the reminders; announced only when it changes.
    [[nodiscard]] const ReminderStatus &reminderStatus() const { return m_reminderStatus; }

signals:
    void availablePetsChanged();
    void selectedPetAssetChanged();
    // A scan of the pet packages ended and its list is applied.
    void petCatalogLoaded();
    void notificationPermissionStatusChanged();
    void reminderStatusChanged();

private:
    // About a second: the cycle shares the animation's wake-ups where one comes close to it.
    static constexpr auto kCyclePeriod = std::chrono::seconds(1);
    static constexpr auto kSettingsFocusDelay = std::chrono::milliseconds(100);

    MainThreadTask startTask(MainThreadTask::Body body);
    [[nodiscard]] std::unique_ptr<AwayMonitor> makeAwayMonitor(
        std::unique_ptr<ActivitySource> source, SuspendDetector::Clocks suspendClocks, ClockCallback clock);

    void handleDueReminders();
    void tickReminderSchedulers();
    [[nodiscard]] bool shouldTickAutomaticActionScheduler() const;
    void completeTransientAnimationIfNeeded();
    [[nodiscard]] qint64 automaticActionInterval() const;

    void handleRestReminderDue();
    void handleWaterReminderDue();
    void showRestBlockingOverlay();
    void hideRestBlockingOverlay();

    [[nodiscard]] bool holdsRemindersForPause();
    [[nodiscard]] bool bringsBackSnoozedRestReminder();
    void keepOpenReminderInView();
    void closeOpenReminderForPause();
    void restartReminderIntervals();
    void handleRestReminderAnswer(NotificationClientProtocol::RestReminderAnswer answer);
    void refreshReminderStatus();

    void handleAutomaticActionDue();
    void triggerAutomaticActionFeedback(bool preferRunning = false);
    [[nodiscard]] ExpressivePetAction randomExpressiveAction() const;

    void requestNotificationAuthorizationIfNeeded(bool force = false);

    [[nodiscard]] QWidget *makePetView();
    void refreshPetWindowIfNeeded();
    void bringSettingsWindowToFront();

    [[nodiscard]] static PetAsset selectedPetAsset(const QList<PetAsset> &pets, const QString &selectedPetID);
    void loadPetCatalog(bool forgetsAMissingSelection);
    void watchPetPackages();
    void applyLoadedPets(QList<PetAsset> pets, bool forgetsAMissingSelection);
    void setAvailablePets(QList<PetAsset> pets);
    void setSelectedPetAsset(PetAsset asset);
    void setNotificationPermissionStatus(NotificationPermissionStatus status);

    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PetStateMachine> m_stateMachine;
    std::unique_ptr<ReminderScheduler> m_scheduler;
    std::unique_ptr<IntervalScheduler> m_waterReminderScheduler;
    std::unique_ptr<IntervalScheduler> m_automaticActionScheduler;
    std::unique_ptr<PetWindowController> m_petWindowController;
    std::unique_ptr<PetDisplayState> m_displayState;
    QList<PetAsset> m_availablePets;
    PetAsset m_selectedPetAsset;
    NotificationPermissionStatus m_notificationPermissionStatus = NotificationPermissionStatus::off;
    std::unique_ptr<NotificationClientProtocol> m_notificationClient;
    std::unique_ptr<ZiruruCatalog> m_ziruruCatalog;
    std::unique_ptr<PetCatalogLoader> m_petCatalogLoader;
    std::unique_ptr<PetPackageWatcher> m_petPackageWatcher;
    MainThreadTask m_runtimeTask;
    bool m_notificationAuthorizationRequested = false;
    QMetaObject::Connection m_terminationObserver;

    MainThreadTask::SleepTiming m_sleepTiming;
    std::function<QWidget *(AppRuntime &)> m_petViewFactory;
    std::function<void(QPoint)> m_onPetContextMenuRequested;
    // Declared last, so they go before the objects they act on.
    std::unique_ptr<RestBlockingOverlay> m_restBlockingOverlay;
    std::unique_ptr<AutomaticActionPlayer> m_automaticActionPlayer;
    std::unique_ptr<SettingsWindowRaiser> m_settingsWindowRaiser;
    std::unique_ptr<AwayMonitor> m_awayMonitor;

    ClockCallback m_clock;
    std::unique_ptr<ReminderSnooze> m_restSnooze;
    // Where the rest scheduler stood when its reminder was put off; one that moved since was
    // started again elsewhere, and the snooze is void.
    std::optional<double> m_snoozedRestFireAt;
    std::unique_ptr<ReminderPause> m_reminderPause;
    std::unique_ptr<ReminderRecall> m_reminderRecall;
    ReminderStatus m_reminderStatus;
};
