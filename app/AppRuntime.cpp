#include "app/AppRuntime.h"

#include "app/desktop/FreedesktopNotificationClient.h"
#include "app/petview/PetDisplayState.h"
#include "app/petview/PetView.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/IntervalScheduler.h"
#include "core/NotificationClientProtocol.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/ReminderScheduler.h"
#include "core/SettingsStore.h"
#include "core/ZiruruCatalog.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QWidget>
#include <QWindow>

using namespace std::chrono;

namespace {

template<typename T, typename Make> std::unique_ptr<T> orMake(std::unique_ptr<T> given, Make make)
{
    return given ? std::move(given) : make();
}

} // namespace

AppRuntime::Dependencies::Dependencies() = default;
AppRuntime::Dependencies::Dependencies(Dependencies &&) noexcept = default;
AppRuntime::Dependencies &AppRuntime::Dependencies::operator=(Dependencies &&) noexcept = default;
AppRuntime::Dependencies::~Dependencies() = default;

AppRuntime::AppRuntime(DefaultsStore &defaults, Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_sleepTiming(std::move(dependencies.sleepTiming))
    , m_randomNumber(std::move(dependencies.randomNumber))
    , m_petViewFactory(std::move(dependencies.petViewFactory))
{
    const ClockCallback clock = dependencies.clock ? dependencies.clock : wallClock();
    if (!m_randomNumber) {
        m_randomNumber = [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
    }
    m_settings = orMake(std::move(dependencies.settings), [&] { return std::make_unique<SettingsStore>(defaults); });
    m_ziruruCatalog = orMake(std::move(dependencies.ziruruCatalog), [] { return std::make_unique<ZiruruCatalog>(); });
    QList<PetAsset> pets = m_ziruruCatalog->loadPets();
    m_scheduler = orMake(std::move(dependencies.scheduler), [&] { return std::make_unique<ReminderScheduler>(clock); });
    m_stateMachine
        = orMake(std::move(dependencies.stateMachine), [&] { return std::make_unique<PetStateMachine>(clock); });
    m_waterReminderScheduler = std::make_unique<IntervalScheduler>(clock);
    m_automaticActionScheduler = std::make_unique<IntervalScheduler>(clock);
    m_petWindowController = orMake(
        std::move(dependencies.petWindowController), [&] { return std::make_unique<PetWindowController>(defaults); });
    m_displayState = std::make_unique<PetDisplayState>();
    m_selectedPetAsset = selectedPetAsset(pets, m_settings->preferences().selectedPetID());
    m_availablePets = std::move(pets);
    m_notificationPermissionStatus = m_settings->preferences().systemNotificationsEnabled()
        ? NotificationPermissionStatus::requesting
        : NotificationPermissionStatus::off;
    m_notificationClient = orMake(
        std::move(dependencies.notificationClient), [] { return std::make_unique<FreedesktopNotificationClient>(); });

    const QPointer<AppRuntime> weakSelf(this);
    m_petWindowController->onMoved = [weakSelf](PetMovementDirection direction) {
        if (weakSelf) {
            weakSelf->handlePetWindowMoved(direction);
        }
    };
}

AppRuntime::~AppRuntime()
{
    m_runtimeTask.cancel();
    if (m_terminationObserver) {
        QObject::disconnect(m_terminationObserver);
    }
}

MainThreadTask AppRuntime::startTask(MainThreadTask::Body body)
{
    // Tasks are bound to the runtime: when it goes, they end without running again.
    return MainThreadTask::start(this, std::move(body), m_sleepTiming);
}

LocalizedStrings AppRuntime::localizedStrings() const
{
    return LocalizedStrings(m_settings->preferences().language());
}

void AppRuntime::start()
{
    if (m_runtimeTask.isValid()) {
        return;
    }
    const QPointer<AppRuntime> weakSelf(this);
    m_scheduler->setOnReminder([weakSelf] {
        if (weakSelf) {
            weakSelf->handleRestReminderDue();
        }
    });
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.restRemindersEnabled()) {
        m_scheduler->start(preferences.reminderIntervalMinutes());
    }
    m_waterReminderScheduler->start(m_settings->preferences().waterIntervalMinutes(),
        m_settings->preferences().waterRemindersEnabled(), [weakSelf] {
            if (weakSelf) {
                weakSelf->handleWaterReminderDue();
            }
        });
    m_automaticActionScheduler->start(
        automaticActionInterval(), m_settings->preferences().automaticActionsEnabled(), [weakSelf] {
            if (weakSelf) {
                weakSelf->handleAutomaticActionDue();
            }
        });
    requestNotificationAuthorizationIfNeeded(false);
    if (m_settings->preferences().showPetOnLaunch()) {
        showPet();
    }
    if (!m_terminationObserver) {
        m_terminationObserver = NotificationCenter::defaultCenter().addObserver(
            NotificationCenter::zizIveWillTerminate, this, [this] { stop(); });
    }
    m_runtimeTask = startTask([this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        while (!task.isCancelled()) {
            runCycle();
            co_await task.sleep(kCyclePeriod);
        }
    });
}

void AppRuntime::runCycle()
{
    handleDueReminders();
    m_stateMachine->tick();
    completeTransientAnimationIfNeeded();
}

void AppRuntime::stop()
{
    m_runtimeTask.cancel();
    m_runtimeTask = {};
    m_blockingOverlayTask.cancel();
    m_blockingOverlayTask = {};
    cancelAutomaticRun();
    m_petWindowController->close();
}

void AppRuntime::handleDueReminders()
{
    tickReminderSchedulers();
    if (shouldTickAutomaticActionScheduler()) {
        m_automaticActionScheduler->tick();
    }
}

void AppRuntime::tickReminderSchedulers()
{
    if (m_stateMachine->activeReminderKind().has_value()) {
        return;
    }
    if (m_settings->preferences().restRemindersEnabled()) {
        m_scheduler->tick();
        if (m_scheduler->isActive()) {
            return;
        }
    }
    m_waterReminderScheduler->tick();
}

bool AppRuntime::shouldTickAutomaticActionScheduler() const
{
    return m_stateMachine->state() == PetState::idle && !m_stateMachine->activeReminderKind().has_value()
        && !m_isRestBlockingOverlayActive;
}

void AppRuntime::completeTransientAnimationIfNeeded()
{
    switch (m_stateMachine->state()) {
    case PetState::idle:
    case PetState::blink:
    case PetState::sleeping:
    case PetState::reminding:
        return;
    default:
        m_stateMachine->handle(PetEvent::animationCompleted());
    }
}

qint64 AppRuntime::automaticActionInterval() const
{
    return m_settings->preferences().automaticActionIntervalMinutes();
}

void AppRuntime::handlePetWindowMoved(PetMovementDirection direction)
{
    if (m_stateMachine->state() == PetState::reminding) {
        dismissActiveReminder();
        return;
    }
    m_stateMachine->handle(PetEvent::dragged(direction));
}

void AppRuntime::handlePetTap()
{
    if (m_stateMachine->state() == PetState::sleeping) {
        m_stateMachine->handle(PetEvent::clicked());
    } else if (m_settings->preferences().lowerDistractionMode()) {
        m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::blink()));
    } else {
        m_stateMachine->handle(PetEvent::expressiveAction(randomExpressiveAction()));
    }
}

void AppRuntime::dismissActiveReminder()
{
    const std::optional<ReminderKind> kind = m_stateMachine->activeReminderKind();
    if (!kind) {
        return;
    }
    if (*kind == ReminderKind::water) {
        m_waterReminderScheduler->dismissActive();
    } else {
        m_scheduler->dismissActiveReminder();
        hideRestBlockingOverlay();
    }
    m_stateMachine->handle(PetEvent::dismissedReminder());
}

// Reminders and rest blocking

void AppRuntime::cancelAutomaticRun()
{
    m_automaticRunTask.cancel();
    m_automaticRunTask = {};
}

void AppRuntime::handleRestReminderDue()
{
    cancelAutomaticRun();
    m_stateMachine->handle(PetEvent::reminderFired(ReminderKind::rest));
    showRestBlockingOverlay();
    if (m_settings->preferences().systemNotificationsEnabled()) {
        m_notificationClient->sendRestReminder();
    }
}

void AppRuntime::handleWaterReminderDue()
{
    cancelAutomaticRun();
    m_stateMachine->handle(PetEvent::reminderFired(ReminderKind::water));
}

void AppRuntime::showRestBlockingOverlay()
{
    const PetPreferences &preferences = m_settings->preferences();
    if (!preferences.restBlockingEnabled()) {
        return;
    }
    const double effectiveScale
        = m_petWindowController->presentBlockingOverlay(static_cast<int>(preferences.restBlockingScalePercent()));
    m_displayState->setPetScaleOverride(effectiveScale);
    m_isRestBlockingOverlayActive = true;
    m_blockingOverlayTask.cancel();
    m_blockingOverlayTask = startTask([this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        const qint64 durationSeconds = m_settings->preferences().restBlockingDurationSeconds();
        co_await task.sleep(seconds(durationSeconds));
        // Elapsed or cancelled, the overlay ends here; a second hide changes nothing.
        hideRestBlockingOverlay();
    });
}

void AppRuntime::hideRestBlockingOverlay()
{
    m_blockingOverlayTask.cancel();
    m_blockingOverlayTask = {};
    m_displayState->setPetScaleOverride(std::nullopt);
    m_petWindowController->restoreFromBlockingOverlay(m_settings->preferences().petScale());
    m_isRestBlockingOverlayActive = false;
}

// Automatic actions and automatic running

ExpressivePetAction AppRuntime::randomExpressiveAction() const
{
    const int index = m_randomNumber(static_cast<int>(kAllExpressivePetActions.size()));
    if (index < 0 || index >= static_cast<int>(kAllExpressivePetActions.size())) {
        return ExpressivePetAction::wait;
    }
    return kAllExpressivePetActions[static_cast<std::size_t>(index)];
}

PetMovementDirection AppRuntime::nextAutomaticRunDirectionValue() const
{
    switch (m_settings->preferences().automaticRunDirectionMode()) {
    case AutomaticRunDirectionMode::left:
        return PetMovementDirection::left;
    case AutomaticRunDirectionMode::right:
        return PetMovementDirection::right;
    case AutomaticRunDirectionMode::random:
        break;
    }
    return m_randomNumber(2) == 0 ? PetMovementDirection::left : PetMovementDirection::right;
}

void AppRuntime::handleAutomaticActionDue()
{
    if (!shouldTickAutomaticActionScheduler()) {
        return;
    }
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.lowerDistractionMode()) {
        m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::blink()));
    } else {
        const ExpressivePetAction action = randomExpressiveAction();
        if (action == ExpressivePetAction::run && preferences.automaticRunningEnabled()) {
            const PetMovementDirection direction = nextAutomaticRunDirectionValue();
            m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::running(direction)));
            performAutomaticRun(direction);
        } else {
            m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::expressive(action)));
        }
    }
    m_automaticActionScheduler->dismissActive();
}

void AppRuntime::triggerAutomaticActionFeedback(bool preferRunning)
{
    if (!shouldTickAutomaticActionScheduler()) {
        return;
    }
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.lowerDistractionMode()) {
        m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::blink()));
        return;
    }
    if (preferRunning && preferences.automaticRunningEnabled()) {
        const PetMovementDirection direction = nextAutomaticRunDirectionValue();
        m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::running(direction)));
        performAutomaticRun(direction);
        return;
    }
    if (preferences.automaticActionsEnabled()) {
        m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::expressive(randomExpressiveAction())));
        return;
    }
    m_stateMachine->handle(PetEvent::automaticAction(AutomaticPetAction::blink()));
}

void AppRuntime::performAutomaticRun(PetMovementDirection direction)
{
    m_automaticRunTask.cancel();
    const double step = direction == PetMovementDirection::left ? -kAutomaticRunStepPoints : kAutomaticRunStepPoints;
    m_automaticRunTask = startTask([this, step](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        for (int i = 0; i < kAutomaticRunSteps; ++i) {
            if (task.isCancelled()) {
                co_return;
            }
            m_petWindowController->moveHorizontally(step);
            co_await task.sleep(kAutomaticRunStepPause);
        }
    });
}

// Notification permission

void AppRuntime::requestNotificationAuthorizationIfNeeded(bool force)
{
    if (!m_settings->preferences().systemNotificationsEnabled()) {
        setNotificationPermissionStatus(NotificationPermissionStatus::off);
        return;
    }
    if (!force && m_notificationAuthorizationRequested) {
        return;
    }
    m_notificationAuthorizationRequested = true;
    setNotificationPermissionStatus(NotificationPermissionStatus::requesting);
    startTask([this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        const std::optional<bool> granted = co_await task.await(m_notificationClient->requestAuthorization());
        if (granted == true) {
            setNotificationPermissionStatus(NotificationPermissionStatus::enabled);
        } else if (granted == false) {
            setNotificationPermissionStatus(NotificationPermissionStatus::denied);
            m_notificationAuthorizationRequested = false;
            m_settings->updateSystemNotificationsEnabled(false);
        } else {
            m_notificationAuthorizationRequested = false;
            setNotificationPermissionStatus(NotificationPermissionStatus::failed);
            m_settings->updateSystemNotificationsEnabled(false);
        }
    });
}

// Showing and hiding the pet

void AppRuntime::showPet()
{
    // The controller asks for a view only when it creates a new window.
    m_petWindowController->show([this] { return m_petViewFactory ? m_petViewFactory(*this) : makePetView(); },
        m_settings->preferences().petScale());
}

QWidget *AppRuntime::makePetView()
{
    const QPointer<AppRuntime> weakSelf(this);
    auto *view = new PetView(
        *m_settings, *m_stateMachine, *m_displayState,
        [weakSelf] {
            if (weakSelf) {
                weakSelf->dismissActiveReminder();
            }
        },
        [weakSelf] {
            if (weakSelf) {
                weakSelf->handlePetTap();
            }
        },
        localizedStrings(), m_selectedPetAsset);
    view->setOnContextMenuRequested(m_onPetContextMenuRequested);
    return view;
}

void AppRuntime::hidePet()
{
    m_petWindowController->hide();
}

// Settings changes and pet selection

void AppRuntime::updatePetScale(double scale)
{
    m_settings->updatePetScale(scale);
    m_petWindowController->updateScale(m_settings->preferences().petScale());
}

void AppRuntime::updateReminderInterval(qint64 minutes)
{
    m_settings->updateReminderInterval(minutes);
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.restRemindersEnabled()) {
        m_scheduler->updateInterval(preferences.reminderIntervalMinutes());
    }
}

void AppRuntime::updateRestRemindersEnabled(bool enabled)
{
    m_settings->updateRestRemindersEnabled(enabled);
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.restRemindersEnabled()) {
        m_scheduler->start(preferences.reminderIntervalMinutes());
        return;
    }
    m_scheduler->stop();
    if (m_stateMachine->activeReminderKind() == ReminderKind::rest) {
        dismissActiveReminder();
    }
}

void AppRuntime::updateRestBlockingEnabled(bool enabled)
{
    m_settings->updateRestBlockingEnabled(enabled);
    if (!m_settings->preferences().restBlockingEnabled() && m_isRestBlockingOverlayActive) {
        hideRestBlockingOverlay();
    }
}

void AppRuntime::updateRestBlockingDuration(qint64 seconds)
{
    m_settings->updateRestBlockingDuration(seconds);
}

void AppRuntime::updateRestBlockingScale(qint64 percent)
{
    m_settings->updateRestBlockingScale(percent);
    if (m_isRestBlockingOverlayActive) {
        m_displayState->setPetScaleOverride(m_petWindowController->presentBlockingOverlay(
            static_cast<int>(m_settings->preferences().restBlockingScalePercent())));
    }
}

void AppRuntime::updateWaterRemindersEnabled(bool enabled)
{
    m_settings->updateWaterRemindersEnabled(enabled);
    const PetPreferences &preferences = m_settings->preferences();
    m_waterReminderScheduler->update(preferences.waterIntervalMinutes(), preferences.waterRemindersEnabled());
    if (!preferences.waterRemindersEnabled() && m_stateMachine->activeReminderKind() == ReminderKind::water) {
        dismissActiveReminder();
    }
}

void AppRuntime::updateWaterInterval(qint64 minutes)
{
    m_settings->updateWaterInterval(minutes);
    const PetPreferences &preferences = m_settings->preferences();
    m_waterReminderScheduler->update(preferences.waterIntervalMinutes(), preferences.waterRemindersEnabled());
}

void AppRuntime::updateBubbleDuration(qint64 seconds)
{
    m_settings->updateBubbleDuration(seconds);
}

void AppRuntime::updateAutomaticActionsEnabled(bool enabled)
{
    m_settings->updateAutomaticActionsEnabled(enabled);
    const bool nowEnabled = m_settings->preferences().automaticActionsEnabled();
    m_automaticActionScheduler->update(automaticActionInterval(), nowEnabled);
    if (nowEnabled) {
        triggerAutomaticActionFeedback(false);
    }
}

void AppRuntime::updateAutomaticActionInterval(qint64 minutes)
{
    m_settings->updateAutomaticActionInterval(minutes);
    m_automaticActionScheduler->update(automaticActionInterval(), m_settings->preferences().automaticActionsEnabled());
}

void AppRuntime::updateAutomaticRunningEnabled(bool enabled)
{
    m_settings->updateAutomaticRunningEnabled(enabled);
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.automaticRunningEnabled() && preferences.automaticActionsEnabled()) {
        triggerAutomaticActionFeedback(true);
    }
}

void AppRuntime::updateAutomaticRunDirectionMode(AutomaticRunDirectionMode mode)
{
    m_settings->updateAutomaticRunDirectionMode(mode);
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.automaticRunningEnabled() && preferences.automaticActionsEnabled()) {
        triggerAutomaticActionFeedback(true);
    }
}

void AppRuntime::updateSystemNotificationsEnabled(bool enabled)
{
    m_settings->updateSystemNotificationsEnabled(enabled);
    if (!m_settings->preferences().systemNotificationsEnabled()) {
        setNotificationPermissionStatus(NotificationPermissionStatus::off);
        return;
    }
    requestNotificationAuthorizationIfNeeded(true);
}

void AppRuntime::updateLanguage(AppLanguage language)
{
    m_settings->updateLanguage(language);
    refreshPetWindowIfNeeded();
}

void AppRuntime::updateSelectedPet(const QString &petID)
{
    m_settings->updateSelectedPetID(petID);
    setSelectedPetAsset(selectedPetAsset(m_availablePets, petID));
    refreshPetWindowIfNeeded();
}

void AppRuntime::resetPetPosition()
{
    m_petWindowController->resetPosition(m_settings->preferences().petScale());
}

PetAsset AppRuntime::selectedPetAsset(const QList<PetAsset> &pets, const QString &selectedPetID)
{
    for (const PetAsset &pet : pets) {
        if (pet.id == selectedPetID) {
            return pet;
        }
    }
    return PetAsset::builtin();
}

void AppRuntime::refreshPetCatalog()
{
    const QString previous = m_selectedPetAsset.id;
    setAvailablePets(m_ziruruCatalog->loadPets());
    setSelectedPetAsset(selectedPetAsset(m_availablePets, m_settings->preferences().selectedPetID()));
    if (m_selectedPetAsset.id != m_settings->preferences().selectedPetID()) {
        m_settings->updateSelectedPetID(PetAsset::builtinID());
    }
    if (m_selectedPetAsset.id != previous) {
        refreshPetWindowIfNeeded();
    }
}

void AppRuntime::refreshPetWindowIfNeeded()
{
    const QWidget *window = m_petWindowController->window();
    if (window != nullptr && window->isVisible()) {
        m_petWindowController->close();
        showPet();
    }
}

void AppRuntime::focusSettingsWindow()
{
    startTask([this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        co_await task.sleep(kSettingsFocusDelay);
        bringSettingsWindowToFront();
    });
}

void AppRuntime::bringSettingsWindowToFront()
{
    const QString title = localizedStrings().text(LocalizedStrings::Key::settingsTitle);
    const QWidget *petWindow = m_petWindowController->window();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == petWindow || !window->isVisible()) {
            continue;
        }
        const bool isSettingsWindow = window->windowTitle() == title
            || QString::fromLatin1(window->metaObject()->className()).contains(QLatin1String("Settings"));
        if (!isSettingsWindow) {
            continue;
        }
        QWindow *handle = window->windowHandle();
        const bool wasStaysOnTop = handle != nullptr && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
        // Floating above other windows for a moment lifts it over the window that had focus,
        // even where the window manager refuses to activate it.
        if (handle != nullptr) {
            handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
        }
        window->raise();
        window->activateWindow();
        restoreSettingsWindowLevel(window, wasStaysOnTop);
    }
}

void AppRuntime::restoreSettingsWindowLevel(QWidget *window, bool wasStaysOnTop)
{
    const QPointer<QWidget> weakWindow(window);
    startTask([weakWindow, wasStaysOnTop](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        co_await task.sleep(kSettingsFloatDuration);
        if (!weakWindow || weakWindow->windowHandle() == nullptr) {
            co_return;
        }
        QWindow *handle = weakWindow->windowHandle();
        handle->setFlags(handle->flags().setFlag(Qt::WindowStaysOnTopHint, wasStaysOnTop));
    });
}

void AppRuntime::setAvailablePets(QList<PetAsset> pets)
{
    if (pets == m_availablePets) {
        m_availablePets = std::move(pets);
        return;
    }
    m_availablePets = std::move(pets);
    emit availablePetsChanged();
}

void AppRuntime::setSelectedPetAsset(PetAsset asset)
{
    if (asset == m_selectedPetAsset) {
        m_selectedPetAsset = std::move(asset);
        return;
    }
    m_selectedPetAsset = std::move(asset);
    emit selectedPetAssetChanged();
}

void AppRuntime::setNotificationPermissionStatus(NotificationPermissionStatus status)
{
    if (status == m_notificationPermissionStatus) {
        return;
    }
    m_notificationPermissionStatus = status;
    emit notificationPermissionStatusChanged();
}
