#pragma once

#include "core/ClockCallback.h"
#include "core/ExpressivePetAction.h"
#include "core/LocalizedStrings.h"
#include "core/NotificationPermissionStatus.h"
#include "core/PetAsset.h"
#include "core/PetMovementDirection.h"
#include "platform/MainThreadTask.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

class DefaultsStore;
class IntervalScheduler;
class NotificationClientProtocol;
class PetDisplayState;
class PetStateMachine;
class PetWindowController;
class ReminderScheduler;
class SettingsStore;
class ZiruruCatalog;
class QWidget;
enum class AppLanguage;
enum class AutomaticRunDirectionMode;

// The spine of the program: owns the settings, the pet's behaviour, the schedulers, the pet
// window and the notification client, wires them together and runs the once-a-second cycle.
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

    [[nodiscard]] LocalizedStrings localizedStrings() const;

    [[nodiscard]] SettingsStore &settings() const { return *m_settings; }
    [[nodiscard]] PetStateMachine &stateMachine() const { return *m_stateMachine; }
    [[nodiscard]] ReminderScheduler &restReminderScheduler() const { return *m_scheduler; }
    [[nodiscard]] IntervalScheduler &waterReminderScheduler() const { return *m_waterReminderScheduler; }
    [[nodiscard]] IntervalScheduler &automaticActionScheduler() const { return *m_automaticActionScheduler; }
    [[nodiscard]] PetWindowController &petWindowController() const { return *m_petWindowController; }
    [[nodiscard]] PetDisplayState &displayState() const { return *m_displayState; }

    [[nodiscard]] const QList<PetAsset> &availablePets() const { return m_availablePets; }
    [[nodiscard]] const PetAsset &selectedPetAsset() const { return m_selectedPetAsset; }
    [[nodiscard]] NotificationPermissionStatus notificationPermissionStatus() const
    {
        return m_notificationPermissionStatus;
    }
    [[nodiscard]] bool isRestBlockingOverlayActive() const { return m_isRestBlockingOverlayActive; }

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

    [[nodiscard]] static PetAsset selectedPetAsset(const QList<PetAsset> &pets, const QString &selectedPetID);

    // The once-a-second cycle's work, run by the cycle task; public so tests can drive it.
    void runCycle();

    // Routed here from the window controller and the pet view.
    void handlePetWindowMoved(PetMovementDirection direction);
    void handlePetTap();
    void dismissActiveReminder();

signals:
    void availablePetsChanged();
    void selectedPetAssetChanged();
    void notificationPermissionStatusChanged();

private:
    static constexpr auto kCyclePeriod = std::chrono::seconds(1);
    static constexpr int kAutomaticRunSteps = 6;
    static constexpr double kAutomaticRunStepPoints = 14.0;
    static constexpr auto kAutomaticRunStepPause = std::chrono::milliseconds(120);
    static constexpr auto kSettingsFocusDelay = std::chrono::milliseconds(100);
    static constexpr auto kSettingsFloatDuration = std::chrono::milliseconds(750);

    MainThreadTask startTask(MainThreadTask::Body body);

    void handleDueReminders();
    void tickReminderSchedulers();
    [[nodiscard]] bool shouldTickAutomaticActionScheduler() const;
    void completeTransientAnimationIfNeeded();
    [[nodiscard]] qint64 automaticActionInterval() const;

    void handleRestReminderDue();
    void handleWaterReminderDue();
    void showRestBlockingOverlay();
    void hideRestBlockingOverlay();
    void cancelAutomaticRun();

    void handleAutomaticActionDue();
    void triggerAutomaticActionFeedback(bool preferRunning = false);
    [[nodiscard]] ExpressivePetAction randomExpressiveAction() const;
    [[nodiscard]] PetMovementDirection nextAutomaticRunDirectionValue() const;
    void performAutomaticRun(PetMovementDirection direction);

    void requestNotificationAuthorizationIfNeeded(bool force = false);

    [[nodiscard]] QWidget *makePetView();
    void refreshPetWindowIfNeeded();
    void bringSettingsWindowToFront();
    void restoreSettingsWindowLevel(QWidget *window, bool wasStaysOnTop);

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
    MainThreadTask m_runtimeTask;
    bool m_notificationAuthorizationRequested = false;
    QMetaObject::Connection m_terminationObserver;
    MainThreadTask m_blockingOverlayTask;
    MainThreadTask m_automaticRunTask;
    bool m_isRestBlockingOverlayActive = false;

    MainThreadTask::SleepTiming m_sleepTiming;
    std::function<int(int)> m_randomNumber;
    std::function<QWidget *(AppRuntime &)> m_petViewFactory;
    std::function<void(QPoint)> m_onPetContextMenuRequested;
};
