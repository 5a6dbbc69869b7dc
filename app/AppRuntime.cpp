/*
 * Builds and connects the objects behind the desktop pet, then drives them from one repeating
 * cycle task. Each cycle looks at the user's presence first, then lets due reminders and automatic
 * actions fire, steps the state machine and finally publishes the status. Schedulers report back
 * through callbacks set in start(); the pet view, the window controller and the notification
 * client call in the same way, and their events end up in the state machine, which knows which
 * reminder is open. Settings handlers write to the store first and then act on what the store
 * holds. The rest scheduler, the snooze and the pause each keep their own time, so opening,
 * putting off and dismissing a reminder must keep them in step with the state machine.
 */
#include "app/AppRuntime.h"

#include "app/AutomaticActionPlayer.h"
#include "app/AwayMonitor.h"
#include "app/PetCatalogLoader.h"
#include "app/PetPackageWatcher.h"
#include "app/RestBlockingOverlay.h"
#include "app/desktop/ActivitySource.h"
#include "app/desktop/CombinedActivitySource.h"
#include "app/desktop/FreedesktopNotificationClient.h"
#include "app/petview/PetDisplayState.h"
#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PetView.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "app/settings/SettingsWindowRaiser.h"
#include "core/IntervalScheduler.h"
#include "core/NotificationClientProtocol.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/ReminderRecall.h"
#include "core/ReminderScheduler.h"
#include "core/ReminderSnooze.h"
#include "core/SettingsStore.h"
#include "core/ZiruruCatalog.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"

#include <QRandomGenerator>
#include <QWidget>

namespace {

// Calls make only when given is empty, so a default object is not even constructed when the caller
// supplied one. The result takes over ownership either way.
template<typename T, typename Make> std::unique_ptr<T> orMake(std::unique_ptr<T> given, Make make)
{
    return given ? std::move(given) : make();
}

} // namespace

AppRuntime::Dependencies::Dependencies() = default;
AppRuntime::Dependencies::Dependencies(Dependencies &&) noexcept = default;
AppRuntime::Dependencies &AppRuntime::Dependencies::operator=(Dependencies &&) noexcept = default;
AppRuntime::Dependencies::~Dependencies() = default;

// The order of creation matters: the settings come first because the catalog and the permission
// status read them, and the helpers further down are handed references to objects that must exist
// by then.
AppRuntime::AppRuntime(DefaultsStore &defaults, Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_sleepTiming(std::move(dependencies.sleepTiming))
    , m_petViewFactory(std::move(dependencies.petViewFactory))
{
    // Copied, not moved, since several objects below take it. It reaches only the objects made
    // here; a scheduler or state machine passed in keeps the clock it was built with.
    const ClockCallback clock = dependencies.clock ? dependencies.clock : wallClock();
    m_settings = orMake(std::move(dependencies.settings), [&] { return std::make_unique<SettingsStore>(defaults); });
    m_ziruruCatalog = orMake(std::move(dependencies.ziruruCatalog), [] { return std::make_unique<ZiruruCatalog>(); });
    // Reading every package can take long; the pet starts with what is found without that, and
    // the whole list follows from a scan in the background.
    QList<PetAsset> pets = m_ziruruCatalog->loadBuiltinAndSelectedPet(m_settings->preferences().selectedPetID());
    m_scheduler = orMake(std::move(dependencies.scheduler), [&] { return std::make_unique<ReminderScheduler>(clock); });
    m_stateMachine
        = orMake(std::move(dependencies.stateMachine), [&] { return std::make_unique<PetStateMachine>(clock); });
    m_waterReminderScheduler = std::make_unique<IntervalScheduler>(clock);
    m_automaticActionScheduler = std::make_unique<IntervalScheduler>(clock);
    m_petWindowController = orMake(
        std::move(dependencies.petWindowController), [&] { return std::make_unique<PetWindowController>(defaults); });
    m_displayState = std::make_unique<PetDisplayState>();
    // Looked up before the list is moved away on the next line. A selected pet that was not found
    // gives the built-in one.
    m_selectedPetAsset = selectedPetAsset(pets, m_settings->preferences().selectedPetID());
    m_availablePets = std::move(pets);
    m_petCatalogLoader = std::make_unique<PetCatalogLoader>();
    loadPetCatalog(false);
    watchPetPackages();
    // Set directly, without a signal. With notifications switched on the status already reads as
    // requesting, so the same status set again in start() announces nothing.
    m_notificationPermissionStatus = m_settings->preferences().systemNotificationsEnabled()
        ? NotificationPermissionStatus::requesting
        : NotificationPermissionStatus::off;
    m_notificationClient = orMake(
        std::move(dependencies.notificationClient), [] { return std::make_unique<FreedesktopNotificationClient>(); });
    m_restBlockingOverlay
        = std::make_unique<RestBlockingOverlay>(*m_settings, *m_petWindowController, *m_displayState, m_sleepTiming);
    AutomaticActionPlayer::RandomNumber randomNumber = std::move(dependencies.randomNumber);
    if (!randomNumber) {
        randomNumber = [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
    }
    m_automaticActionPlayer = std::make_unique<AutomaticActionPlayer>(
        *m_settings, *m_stateMachine, *m_petWindowController, std::move(randomNumber), m_sleepTiming);
    m_settingsWindowRaiser = std::make_unique<SettingsWindowRaiser>(m_sleepTiming);
    // Needs both reminder schedulers and the state machine, which it dereferences. The clock is
    // passed as a copy because it is still used below.
    m_awayMonitor
        = makeAwayMonitor(std::move(dependencies.activitySource), std::move(dependencies.suspendClocks), clock);
    m_clock = clock;
    m_restSnooze = std::make_unique<ReminderSnooze>(clock);
    m_reminderPause = std::make_unique<ReminderPause>(clock);
    m_reminderRecall = std::make_unique<ReminderRecall>(clock);

    // The callbacks hold a QPointer instead of this, so one that is kept longer than the runtime
    // finds it null and does nothing.
    const QPointer<AppRuntime> weakSelf(this);
    m_notificationClient->setOnRestReminderAnswer([weakSelf](NotificationClientProtocol::RestReminderAnswer answer) {
        if (weakSelf) {
            weakSelf->handleRestReminderAnswer(answer);
        }
    });
    m_petWindowController->onMoved = [weakSelf](PetMovementDirection direction) {
        if (weakSelf) {
            weakSelf->handlePetWindowMoved(direction);
        }
    };
}

// Ends the cycle and the termination subscription only. Unlike stop(), it leaves the overlay, the
// automatic run and the pet window to the destructors of the members that own them.
AppRuntime::~AppRuntime()
{
    m_runtimeTask.cancel();
    if (m_terminationObserver) {
        QObject::disconnect(m_terminationObserver);
    }
}

std::unique_ptr<AwayMonitor> AppRuntime::makeAwayMonitor(
    std::unique_ptr<ActivitySource> source, SuspendDetector::Clocks suspendClocks, ClockCallback clock)
{
    // The two clocks are only meaningful as a pair, so when either is missing both are replaced by
    // the system's, not just the empty one.
    if (!suspendClocks.monotonic || !suspendClocks.boottime) {
        suspendClocks = SuspendDetector::systemClocks();
    }
    // A plain pointer is enough: members are destroyed in reverse order of declaration, and the
    // away monitor is declared after the settings.
    const SettingsStore *settings = m_settings.get();
    // A source the caller gives is used as it is; the desktop's own is built at the first cycle.
    AwayMonitor::Parts parts {std::move(source), [] { return CombinedActivitySource::forThisDesktop(); },
        std::move(suspendClocks), std::move(clock),
        [settings] {
            // Read afresh on each call, so a changed away threshold or fullscreen choice counts
            // without building the monitor again.
            const PetPreferences &preferences = settings->preferences();
            return AwayMonitor::Settings {preferences.countTimeAwayAsBreak(), preferences.awayThresholdMinutes(),
                preferences.holdRestRemindersWhileFullscreen(), preferences.lowerDistractionMode()};
        }};
    // The monitor is the runtime's own and goes before it.
    return std::make_unique<AwayMonitor>(std::move(parts), *m_scheduler, *m_waterReminderScheduler, *m_stateMachine,
        [this] { dismissActiveReminder(); });
}

MainThreadTask AppRuntime::startTask(MainThreadTask::Body body)
{
    // Tasks are bound to the runtime: when it goes, they end without running again.
    return MainThreadTask::start(this, std::move(body), m_sleepTiming);
}

LocalizedStrings AppRuntime::localizedStrings() const
{
    // Built anew on each call, so text asked for after a language change is in the new language.
    // Views that were given their strings earlier keep the old ones.
    return LocalizedStrings(m_settings->preferences().language());
}

void AppRuntime::start()
{
    // The handle stays valid until stop() replaces it with an empty one. A second start()
    // therefore does nothing, while a start() after stop() sets everything going again.
    if (m_runtimeTask.isValid()) {
        return;
    }
    const QPointer<AppRuntime> weakSelf(this);
    // The callback is in place before the scheduler starts, so no reminder can come due without a
    // receiver.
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
    // stop() keeps this subscription, so a later start() must not add a second one.
    if (!m_terminationObserver) {
        m_terminationObserver = NotificationCenter::defaultCenter().addObserver(
            NotificationCenter::zizIveWillTerminate, this, [this] { stop(); });
    }
    m_runtimeTask = startTask([this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        // The cycle runs before the first wait, so the reminders and the status are looked at
        // without a second's delay. Cancellation is checked before each cycle.
        while (!task.isCancelled()) {
            runCycle();
            co_await task.sleepAbout(kCyclePeriod);
        }
    });
}

bool AppRuntime::isUserAway() const
{
    return m_awayMonitor->isAway();
}

void AppRuntime::runCycle()
{
    // Time away is known before any reminder may fire in this cycle.
    m_awayMonitor->observe();
    handleDueReminders();
    m_stateMachine->tick();
    // Before the animation step, so a pet brought back to its reminder reminds in this cycle.
    keepOpenReminderInView();
    completeTransientAnimationIfNeeded();
    m_awayMonitor->finishCycle();
    // Comes last so that the status reflects a reminder opened, brought back or dismissed earlier
    // in the same cycle.
    refreshReminderStatus();
}

void AppRuntime::stop()
{
    m_runtimeTask.cancel();
    // Cancelling alone would leave a valid handle, and start() would then return early. The empty
    // task is what makes a restart possible.
    m_runtimeTask = {};
    m_restBlockingOverlay->cancelTask();
    m_automaticActionPlayer->cancelAutomaticRun();
    m_petWindowController->close();
}

void AppRuntime::handleDueReminders()
{
    // Reminders go before automatic actions: one that opens in this call already makes the check
    // below fail, so no action plays over it in the same cycle.
    tickReminderSchedulers();
    if (shouldTickAutomaticActionScheduler()) {
        m_automaticActionScheduler->tick();
    }
}

void AppRuntime::tickReminderSchedulers()
{
    // The pause check stands first because it also advances the pause. Since || stops at the first
    // true operand, placed later it would be skipped while a reminder is open or the user is away,
    // and a pause that ran out would go unnoticed.
    if (holdsRemindersForPause() || m_stateMachine->activeReminderKind().has_value() || m_awayMonitor->isAway()) {
        return;
    }
    // True means the put-off reminder has just opened, so nothing else may fire in this cycle.
    if (bringsBackSnoozedRestReminder()) {
        return;
    }
    // When the away monitor holds a rest reminder, only the rest tick is skipped; the water tick
    // below still runs.
    if (m_settings->preferences().restRemindersEnabled() && !m_awayMonitor->holdsDueRestReminder()) {
        m_scheduler->tick();
        // A rest reminder put off is not open: water reminders go on meanwhile.
        if (m_scheduler->isActive() && !m_restSnooze->isPending()) {
            return;
        }
    }
    m_waterReminderScheduler->tick();
}

bool AppRuntime::shouldTickAutomaticActionScheduler() const
{
    // Asks for the idle state as well as for no open reminder and no overlay, so an action does
    // not interrupt an animation or a rest.
    return m_stateMachine->state() == PetState::idle && !m_stateMachine->activeReminderKind().has_value()
        && !m_restBlockingOverlay->isActive();
}

void AppRuntime::completeTransientAnimationIfNeeded()
{
    // The four listed states get no completion event. Any other state is sent one in each cycle,
    // so a state added later counts as transient unless it is listed here.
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
    // Moving a reminding pet counts as an answer to the reminder, and the direction is dropped.
    // Otherwise the move is passed on as a drag.
    if (m_stateMachine->state() == PetState::reminding) {
        dismissActiveReminder();
        return;
    }
    m_stateMachine->handle(PetEvent::dragged(direction));
}

void AppRuntime::handlePetTap()
{
    // A tap on a sleeping pet is passed on as a click, whatever the distraction setting. For an
    // awake pet that setting decides between a mere blink and a random expressive action.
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
    // Works for both kinds and does nothing without an open reminder, so callers need not check
    // first. Each kind must dismiss its own scheduler; the state machine's event alone would leave
    // the scheduler active.
    const std::optional<ReminderKind> kind = m_stateMachine->activeReminderKind();
    if (!kind) {
        return;
    }
    if (*kind == ReminderKind::water) {
        m_waterReminderScheduler->dismissActive();
    } else {
        // remindRestNow() can open a reminder while an earlier one is still put off. Dismissing it
        // ends that snooze too.
        m_restSnooze->cancel();
        m_scheduler->dismissActiveReminder();
        hideRestBlockingOverlay();
        m_notificationClient->closeRestReminders();
    }
    m_stateMachine->handle(PetEvent::dismissedReminder());
    // Updates the status at once instead of at the next cycle.
    refreshReminderStatus();
}

// Reminders and rest blocking

void AppRuntime::handleRestReminderDue()
{
    // Reached from the rest scheduler, from a snooze that ran out and from remindRestNow().
    // Nothing here touches the scheduler, whose state differs between the three.
    m_automaticActionPlayer->cancelAutomaticRun();
    m_stateMachine->handle(PetEvent::reminderFired(ReminderKind::rest));
    m_reminderRecall->shown();
    showRestBlockingOverlay();
    // Tests the stored preference, not the permission status, so a notice is also sent while the
    // permission request is still unanswered. A refusal switches the preference off.
    if (m_settings->preferences().systemNotificationsEnabled()) {
        m_notificationClient->sendRestReminder(NotificationClientProtocol::restReminder(localizedStrings()));
    }
}

void AppRuntime::remindRestNow()
{
    const std::optional<ReminderKind> active = m_stateMachine->activeReminderKind();
    // Opening it again would restart the recall and send a second notice. Neither the
    // rest-reminder preference nor a pause is looked at here, since the reminder was asked for
    // directly.
    if (active == ReminderKind::rest) {
        return;
    }
    // A water reminder makes way, its own interval counting again from now; left open it would
    // keep its scheduler waiting for a dismissal that never comes.
    if (active == ReminderKind::water) {
        dismissActiveReminder();
    }
    handleRestReminderDue();
}

void AppRuntime::handleWaterReminderDue()
{
    // A water reminder is told through the state machine alone: it brings no blocking overlay and
    // no system notice.
    m_automaticActionPlayer->cancelAutomaticRun();
    m_stateMachine->handle(PetEvent::reminderFired(ReminderKind::water));
    m_reminderRecall->shown();
}

bool AppRuntime::isRestBlockingOverlayActive() const
{
    return m_restBlockingOverlay->isActive();
}

void AppRuntime::showRestBlockingOverlay()
{
    m_restBlockingOverlay->show();
}

void AppRuntime::hideRestBlockingOverlay()
{
    m_restBlockingOverlay->hide();
}

// Automatic actions and automatic running

void AppRuntime::handleAutomaticActionDue()
{
    if (!shouldTickAutomaticActionScheduler()) {
        return;
    }
    m_automaticActionPlayer->play(AutomaticActionPlayer::Occasion::due);
    // Nobody dismisses an automatic action as a user does a reminder, so it is done here; the
    // scheduler would otherwise stay active and wait.
    m_automaticActionScheduler->dismissActive();
}

void AppRuntime::triggerAutomaticActionFeedback(bool preferRunning)
{
    // Feedback is dropped, not put off, when the pet is busy. It does not dismiss the scheduler,
    // as the due action does.
    if (!shouldTickAutomaticActionScheduler()) {
        return;
    }
    m_automaticActionPlayer->play(
        preferRunning ? AutomaticActionPlayer::Occasion::runningFeedback : AutomaticActionPlayer::Occasion::feedback);
}

ExpressivePetAction AppRuntime::randomExpressiveAction() const
{
    return m_automaticActionPlayer->randomExpressiveAction();
}

// Notification permission

void AppRuntime::requestNotificationAuthorizationIfNeeded(bool force)
{
    if (!m_settings->preferences().systemNotificationsEnabled()) {
        setNotificationPermissionStatus(NotificationPermissionStatus::off);
        return;
    }
    // Without force, one request is enough, even across stop() and start(). A refused or failed
    // request clears the flag, so those may be asked again.
    if (!force && m_notificationAuthorizationRequested) {
        return;
    }
    // Set before the task starts, so another unforced call made while the answer is pending does
    // not ask twice.
    m_notificationAuthorizationRequested = true;
    setNotificationPermissionStatus(NotificationPermissionStatus::requesting);
    startTask([this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        const std::optional<bool> granted = co_await task.await(m_notificationClient->requestAuthorization());
        // The answer has three outcomes: granted, refused, or empty when the request failed.
        // Comparing with true matters, because an optional holding false counts as true in a plain
        // condition.
        if (granted == true) {
            setNotificationPermissionStatus(NotificationPermissionStatus::enabled);
        } else if (granted == false) {
            setNotificationPermissionStatus(NotificationPermissionStatus::denied);
            m_notificationAuthorizationRequested = false;
            // Goes to the store directly. The runtime's own updateSystemNotificationsEnabled()
            // would set the status to off, and the user would no longer see that permission was
            // denied.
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

// Returns a new view that the runtime neither keeps nor deletes. Its strings and pet are handed
// over here, which is why a new language or pet needs a new view.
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
    view->setOnSnoozeReminder([weakSelf] {
        if (weakSelf) {
            weakSelf->snoozeActiveReminder();
        }
    });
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
    // Applies the scale read back from the store, not the argument, so the window shows what was
    // really saved. The other handlers follow the same rule where they act on a setting.
    m_petWindowController->updateScale(m_settings->preferences().petScale());
}

void AppRuntime::updateReminderInterval(qint64 minutes)
{
    m_settings->updateReminderInterval(minutes);
    const PetPreferences &preferences = m_settings->preferences();
    // With rest reminders off only the store changes; updateRestRemindersEnabled() reads the
    // interval when it starts the scheduler.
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
    // An open reminder closes with its setting. A put-off one is not open, so it is dropped later
    // by bringsBackSnoozedRestReminder(), which checks the same preference.
    if (m_stateMachine->activeReminderKind() == ReminderKind::rest) {
        dismissActiveReminder();
    }
}

void AppRuntime::updateRestBlockingEnabled(bool enabled)
{
    m_settings->updateRestBlockingEnabled(enabled);
    // Only the overlay goes; the rest reminder itself stays open and still waits for its answer.
    if (!m_settings->preferences().restBlockingEnabled() && m_restBlockingOverlay->isActive()) {
        hideRestBlockingOverlay();
    }
}

void AppRuntime::updateRestBlockingDuration(qint64 seconds)
{
    // Stored only: unlike the scale below, a new duration is not pushed to an overlay that is
    // already showing.
    m_settings->updateRestBlockingDuration(seconds);
}

void AppRuntime::updateRestBlockingScale(qint64 percent)
{
    m_settings->updateRestBlockingScale(percent);
    m_restBlockingOverlay->applyScale();
}

void AppRuntime::updateWaterRemindersEnabled(bool enabled)
{
    m_settings->updateWaterRemindersEnabled(enabled);
    const PetPreferences &preferences = m_settings->preferences();
    // This scheduler takes the enabled flag itself, so one call covers switching on and off.
    // Closing an open reminder is still up to the check that follows.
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
    // Switching the setting on plays an action straight away, so the user sees the effect without
    // waiting for the interval.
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
    // Running is one of the automatic actions, so it is shown only with both settings on.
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
    // Forced, because switching notifications on must ask again even if an earlier request was
    // already made.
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
    // An unknown id shows the built-in pet, while the store keeps the id that was asked for.
    setSelectedPetAsset(selectedPetAsset(m_availablePets, petID));
    refreshPetWindowIfNeeded();
}

void AppRuntime::resetPetPosition()
{
    m_petWindowController->resetPosition(m_settings->preferences().petScale());
}

PetAsset AppRuntime::selectedPetAsset(const QList<PetAsset> &pets, const QString &selectedPetID)
{
    // The first match wins, and an empty list or an unknown id gives the built-in pet, so callers
    // get a usable asset in each case.
    for (const PetAsset &pet : pets) {
        if (pet.id == selectedPetID) {
            return pet;
        }
    }
    return PetAsset::builtin();
}

void AppRuntime::refreshPetCatalog()
{
    loadPetCatalog(true);
}

bool AppRuntime::isLoadingPets() const
{
    return m_petCatalogLoader->isLoading();
}

void AppRuntime::loadPetCatalog(bool forgetsAMissingSelection)
{
    const QPointer<AppRuntime> weakSelf(this);
    m_petCatalogLoader->load(*m_ziruruCatalog, [weakSelf, forgetsAMissingSelection](QList<PetAsset> pets) {
        if (weakSelf) {
            weakSelf->applyLoadedPets(std::move(pets), forgetsAMissingSelection);
        }
    });
}

void AppRuntime::watchPetPackages()
{
    m_petPackageWatcher = std::make_unique<PetPackageWatcher>(m_ziruruCatalog->rootDirectory());
    // Gives the watcher its first sheet; the connection below covers later changes only.
    m_petPackageWatcher->setSelectedSheet(m_selectedPetAsset.spriteSheetURL);
    connect(this, &AppRuntime::selectedPetAssetChanged, m_petPackageWatcher.get(),
        [this] { m_petPackageWatcher->setSelectedSheet(m_selectedPetAsset.spriteSheetURL); });
    // A package saved while the pet runs keeps its place as the chosen pet, even while a save is
    // half done and its package reads as invalid for a moment.
    connect(m_petPackageWatcher.get(), &PetPackageWatcher::packagesChanged, this, [this] { loadPetCatalog(false); });
    // Only the shared frame cache is reloaded; the selected asset and the pet window stay as they
    // are.
    connect(m_petPackageWatcher.get(), &PetPackageWatcher::selectedSheetChanged, this,
        [](const QUrl &sheet) { PetSpriteSheetFrameCache::shared().reloadSheet(sheet); });
}

void AppRuntime::applyLoadedPets(QList<PetAsset> pets, bool forgetsAMissingSelection)
{
    // A copy, since the selection is overwritten below. Say "cat" is chosen and the scan finds
    // only the built-in pet: the built-in one is shown either way, but the stored choice stays
    // "cat" at start and becomes the built-in id after a refresh.
    const PetAsset previous = m_selectedPetAsset;
    setAvailablePets(std::move(pets));
    const QString selectedPetID = m_settings->preferences().selectedPetID();
    setSelectedPetAsset(selectedPetAsset(m_availablePets, selectedPetID));
    // At start a pet that is missing stays chosen, so that it comes back with its package;
    // a refresh, as the Settings window shows, settles on the built-in pet.
    if (forgetsAMissingSelection && m_selectedPetAsset.id != selectedPetID) {
        m_settings->updateSelectedPetID(PetAsset::builtinID());
    }
    // The window is rebuilt only for a different pet, so a scan that finds the same one causes no
    // flicker.
    if (m_selectedPetAsset != previous) {
        refreshPetWindowIfNeeded();
    }
    // Sent even when the list is unchanged, so a listener that waits for the scan learns that it
    // ended.
    emit petCatalogLoaded();
}

void AppRuntime::refreshPetWindowIfNeeded()
{
    const QWidget *window = m_petWindowController->window();
    if (window != nullptr && window->isVisible()) {
        // Hiding and showing would keep the old view, because the controller asks for a new one
        // only with a new window. The window must be closed first.
        m_petWindowController->close();
        showPet();
    }
}

void AppRuntime::focusSettingsWindow()
{
    startTask([this](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
        // The raise happens in a task 100 milliseconds later, so the caller returns before it.
        co_await task.sleep(kSettingsFocusDelay);
        bringSettingsWindowToFront();
    });
}

void AppRuntime::bringSettingsWindowToFront()
{
    m_settingsWindowRaiser->bringSettingsWindowToFront(
        localizedStrings().text(LocalizedStrings::Key::settingsTitle), m_petWindowController->window());
}

void AppRuntime::setAvailablePets(QList<PetAsset> pets)
{
    if (pets == m_availablePets) {
        m_availablePets = std::move(pets);
        return;
    }
    // Stored before the signal, so a slot that reads availablePets() gets the new list.
    m_availablePets = std::move(pets);
    emit availablePetsChanged();
}

void AppRuntime::setSelectedPetAsset(PetAsset asset)
{
    if (asset == m_selectedPetAsset) {
        m_selectedPetAsset = std::move(asset);
        return;
    }
    // Must come before the signal: the package watcher's slot reads the sheet from this member,
    // not from a signal argument.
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

// Snoozing, pausing and what the tray tells

void AppRuntime::snoozeActiveReminder()
{
    // Only a rest reminder can be put off; the call does nothing for a water reminder or with none
    // open.
    if (m_stateMachine->activeReminderKind() != ReminderKind::rest) {
        return;
    }
    // The rest scheduler stays active: putting the reminder off is no break, so the interval
    // starts again only from the break that ends it.
    m_restSnooze->snooze();
    // Remembers where the scheduler stands as proof that nothing restarted it. If it stood at 1000
    // and still does when the snooze ends, the reminder returns; if it has moved to 2800, the
    // snooze is cancelled.
    m_snoozedRestFireAt = m_scheduler->nextFireAt();
    hideRestBlockingOverlay();
    m_notificationClient->closeRestReminders();
    m_stateMachine->handle(PetEvent::dismissedReminder());
    refreshReminderStatus();
}

bool AppRuntime::bringsBackSnoozedRestReminder()
{
    if (!m_restSnooze->isPending()) {
        return false;
    }
    // Rest reminders switched off, a new interval or a natural break since: nothing to bring back.
    if (!m_settings->preferences().restRemindersEnabled() || m_scheduler->nextFireAt() != m_snoozedRestFireAt) {
        m_restSnooze->cancel();
        return false;
    }
    // Still waiting. The caller goes on to the schedulers, so water reminders can open meanwhile.
    if (!m_restSnooze->tick()) {
        return false;
    }
    handleRestReminderDue();
    return true;
}

void AppRuntime::pauseReminders(ReminderPause::Length length)
{
    m_reminderPause->pause(length);
    // A reminder put off before the pause must not return on its own; the intervals start afresh
    // at the resume.
    m_restSnooze->cancel();
    closeOpenReminderForPause();
    refreshReminderStatus();
}

void AppRuntime::resumeReminders()
{
    // Without this check a needless call would restart both intervals and lose the time already
    // counted.
    if (!m_reminderPause->isPaused()) {
        return;
    }
    m_reminderPause->resume();
    restartReminderIntervals();
    refreshReminderStatus();
}

bool AppRuntime::holdsRemindersForPause()
{
    // True when the pause has just run out by itself. The intervals restart, and the check below
    // then reports no pause, so the same cycle carries on normally.
    if (m_reminderPause->tick()) {
        restartReminderIntervals();
    }
    return m_reminderPause->isPaused();
}

void AppRuntime::closeOpenReminderForPause()
{
    const std::optional<ReminderKind> kind = m_stateMachine->activeReminderKind();
    if (!kind) {
        return;
    }
    // Its scheduler stays as it is until the intervals start again at the resume.
    if (*kind == ReminderKind::rest) {
        // Only a rest reminder has an overlay and system notices to take down.
        hideRestBlockingOverlay();
        m_notificationClient->closeRestReminders();
    }
    m_stateMachine->handle(PetEvent::dismissedReminder());
}

void AppRuntime::restartReminderIntervals()
{
    const PetPreferences &preferences = m_settings->preferences();
    if (preferences.restRemindersEnabled()) {
        // The interval is usually unchanged; the call is made because it starts the count again
        // from now. A switched-off rest scheduler is left alone.
        m_scheduler->updateInterval(preferences.reminderIntervalMinutes());
    }
    m_waterReminderScheduler->update(preferences.waterIntervalMinutes(), preferences.waterRemindersEnabled());
}

void AppRuntime::keepOpenReminderInView()
{
    const std::optional<ReminderKind> kind = m_stateMachine->activeReminderKind();
    const ReminderRecall::Step step
        = m_reminderRecall->tick(kind.has_value(), m_stateMachine->bubbleText().has_value());
    // The kind is checked again because it is dereferenced below. Only the state machine hears of
    // the restored reminder, so no second overlay or system notice appears.
    if (step.restoreReminder && kind) {
        m_stateMachine->handle(PetEvent::reminderFired(*kind));
    }
    if (step.showBubbleAgain) {
        m_displayState->recallBubble();
    }
}

void AppRuntime::handleRestReminderAnswer(NotificationClientProtocol::RestReminderAnswer answer)
{
    // A notice can outlive its reminder on a slow service; it answers only the open one.
    if (m_stateMachine->activeReminderKind() != ReminderKind::rest) {
        return;
    }
    // Later puts the reminder off and keeps the interval as it stands; any other answer dismisses
    // it and starts the interval again.
    if (answer == NotificationClientProtocol::RestReminderAnswer::later) {
        snoozeActiveReminder();
    } else {
        dismissActiveReminder();
    }
}

void AppRuntime::refreshReminderStatus()
{
    const PetPreferences &preferences = m_settings->preferences();
    ReminderStatus::Inputs inputs;
    inputs.now = m_clock();
    inputs.openReminder = m_stateMachine->activeReminderKind();
    inputs.paused = m_reminderPause->isPaused();
    inputs.resumesAt = m_reminderPause->resumesAt();
    if (preferences.restRemindersEnabled()) {
        // During a snooze the scheduler still holds its old time. A reminder put off at 10:00 is
        // thus announced for 10:05, not for the time that has passed. With rest reminders off the
        // field stays empty.
        inputs.nextRestAt = m_restSnooze->isPending() ? m_restSnooze->dueAt() : m_scheduler->nextFireAt();
    }
    if (preferences.waterRemindersEnabled()) {
        inputs.nextWaterAt = m_waterReminderScheduler->nextFireAt();
    }
    ReminderStatus status = ReminderStatus::from(inputs);
    // Runs in each cycle, so an unchanged status must end here, or listeners would be called every
    // second.
    if (status == m_reminderStatus) {
        return;
    }
    m_reminderStatus = std::move(status);
    emit reminderStatusChanged();
}
