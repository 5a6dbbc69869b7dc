#pragma once

#include "app/settings/TimeValueControl.h"
#include "core/AppLanguage.h"
#include "core/AutomaticRunDirectionMode.h"
#include "core/LocalizedStrings.h"
#include "core/NotificationPermissionStatus.h"
#include "core/PetAsset.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QSlider;
class QVBoxLayout;
class SettingsStore;

// The Settings window: one form in three sections (Pet, Reminders, Behavior) with a control for
// every setting. It shows what the settings store holds and follows it; an edit goes to the
// owner's callback when one is given, otherwise straight to the store.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    // Each may be empty.
    struct Callbacks
    {
        std::function<void(double)> onPetScaleChanged;
        std::function<void(qint64)> onReminderIntervalChanged;
        std::function<void(bool)> onRestRemindersEnabledChanged;
        std::function<void(bool)> onRestBlockingEnabledChanged;
        std::function<void(qint64)> onRestBlockingDurationChanged;
        std::function<void(qint64)> onRestBlockingScaleChanged;
        std::function<void(bool)> onWaterRemindersEnabledChanged;
        std::function<void(qint64)> onWaterIntervalChanged;
        std::function<void(qint64)> onBubbleDurationChanged;
        std::function<void(bool)> onAutomaticActionsEnabledChanged;
        std::function<void(qint64)> onAutomaticActionIntervalChanged;
        std::function<void(bool)> onAutomaticRunningEnabledChanged;
        std::function<void(AutomaticRunDirectionMode)> onAutomaticRunDirectionModeChanged;
        std::function<void(bool)> onSystemNotificationsEnabledChanged;
        std::function<void(AppLanguage)> onLanguageChanged;
        std::function<void(const QString &)> onSelectedPetChanged;
        std::function<void()> onResetPetPosition;
    };

    static constexpr int kFormWidth = 420;
    static constexpr int kSizeRowSpacing = 6;
    static constexpr int kNotificationGroupSpacing = 4;
    static constexpr qint64 kRestBlockingScaleStepPercent = 5;
    // The size slider moves in tenths.
    static constexpr int kPetScaleSliderStepsPerUnit = 10;

    // The store must outlive the view.
    SettingsView(SettingsStore &settings, QList<PetAsset> availablePets,
        NotificationPermissionStatus notificationPermissionStatus = NotificationPermissionStatus::off,
        Callbacks callbacks = {}, QWidget *parent = nullptr);
    ~SettingsView() override;

    [[nodiscard]] const QList<PetAsset> &availablePets() const { return m_availablePets; }
    void setAvailablePets(QList<PetAsset> availablePets);

    [[nodiscard]] NotificationPermissionStatus notificationPermissionStatus() const
    {
        return m_notificationPermissionStatus;
    }
    void setNotificationPermissionStatus(NotificationPermissionStatus status);

    // Run each time the window is shown (the owner reloads the pet list there).
    void setOnShown(std::function<void()> onShown);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QGroupBox *buildPetSection();
    QGroupBox *buildRemindersSection();
    QGroupBox *buildBehaviorSection();
    QCheckBox *addToggle(QVBoxLayout *layout, const QString &objectName, std::function<void(bool)> onToggled);
    TimeValueControl *addTimeRow(QVBoxLayout *layout, const QString &objectName, PetPreferenceRange<qint64> range,
        std::function<qint64()> get, std::function<void(qint64)> set);

    // Hands one edit on by the write rule, then shows the store again: a callback may have
    // limited the value, or kept it out of the store altogether.
    template<typename Callback, typename Value, typename StoreUpdate>
    void write(const Callback &callback, const Value &value, StoreUpdate storeUpdate);

    void refresh();
    void relabel(const LocalizedStrings &strings);
    void fillPetPicker();
    void showPetSelection();
    void fitHeightToContent();

    SettingsStore &m_settings;
    QList<PetAsset> m_availablePets;
    NotificationPermissionStatus m_notificationPermissionStatus;
    Callbacks m_callbacks;
    std::function<void()> m_onShown;
    // Set while the controls are being brought in line with the store, so that doing so never
    // counts as an edit.
    bool m_refreshing = false;
    std::optional<AppLanguage> m_labelledLanguage;

    QGroupBox *m_petSection = nullptr;
    QLabel *m_languageLabel = nullptr;
    QComboBox *m_languagePicker = nullptr;
    QLabel *m_petLabel = nullptr;
    QComboBox *m_petPicker = nullptr;
    QLabel *m_petSizeLabel = nullptr;
    QLabel *m_petScaleValueLabel = nullptr;
    QSlider *m_petScaleSlider = nullptr;
    QCheckBox *m_showPetOnLaunchToggle = nullptr;
    QCheckBox *m_lowerDistractionModeToggle = nullptr;
    QPushButton *m_resetPetPositionButton = nullptr;

    QGroupBox *m_remindersSection = nullptr;
    QCheckBox *m_restRemindersToggle = nullptr;
    TimeValueControl *m_reminderIntervalRow = nullptr;
    QCheckBox *m_restBlockingToggle = nullptr;
    TimeValueControl *m_restBlockingDurationRow = nullptr;
    QLabel *m_restBlockingScaleLabel = nullptr;
    TimeValueControl::Stepper *m_restBlockingScaleStepper = nullptr;
    QCheckBox *m_waterRemindersToggle = nullptr;
    TimeValueControl *m_waterIntervalRow = nullptr;
    QCheckBox *m_systemNotificationsToggle = nullptr;
    QLabel *m_notificationStatusLabel = nullptr;

    QGroupBox *m_behaviorSection = nullptr;
    TimeValueControl *m_bubbleDurationRow = nullptr;
    QCheckBox *m_automaticActionsToggle = nullptr;
    TimeValueControl *m_automaticActionIntervalRow = nullptr;
    QCheckBox *m_automaticRunningToggle = nullptr;
    QLabel *m_automaticRunDirectionLabel = nullptr;
    QButtonGroup *m_automaticRunDirectionPicker = nullptr;
};
