#include "app/settings/SettingsView.h"

#include "core/PetPreferences.h"
#include "core/SettingsStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using Key = LocalizedStrings::Key;

// The status line is set smaller than the rows, like a caption.
constexpr qreal kCaptionFontScale = 0.85;
// Long pet names must not widen the fixed-width form; the popup still shows them whole.
constexpr int kPickerMinimumContentsLength = 12;
constexpr int kPetScaleDecimals = 1;

// Picker entries for the interface language, in this order.
constexpr std::array kLanguagePickerEntries = {AppLanguage::system, AppLanguage::chinese, AppLanguage::english};

struct RunDirectionSegment
{
    AutomaticRunDirectionMode mode;
    Key key;
    const char *objectName;
};

constexpr std::array kRunDirectionSegments = {
    RunDirectionSegment {AutomaticRunDirectionMode::left, Key::automaticRunDirectionLeft, "automaticRunDirectionLeft"},
    RunDirectionSegment {
        AutomaticRunDirectionMode::right, Key::automaticRunDirectionRight, "automaticRunDirectionRight"},
    RunDirectionSegment {
        AutomaticRunDirectionMode::random, Key::automaticRunDirectionRandom, "automaticRunDirectionRandom"},
};

QLabel *makeLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    return label;
}

void makeSecondary(QWidget *widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

QFont captionFont(QFont font)
{
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * kCaptionFontScale);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * kCaptionFontScale))));
    }
    return font;
}

// A picker row of the grouped form: label on the left, control on the right.
QHBoxLayout *pickerRow(QLabel *label, QWidget *control)
{
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(control);
    return row;
}

QComboBox *makePicker(const QString &objectName, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(objectName);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(kPickerMinimumContentsLength);
    return picker;
}

// The two fixed languages are always named in their own language.
QString languageEntryText(AppLanguage language, const LocalizedStrings &strings)
{
    switch (language) {
    case AppLanguage::system:
        return strings.text(Key::systemLanguageOption);
    case AppLanguage::chinese:
        return QStringLiteral("中文");
    case AppLanguage::english:
        return QStringLiteral("English");
    }
    return {};
}

int sliderPosition(double petScale)
{
    return static_cast<int>(std::lround(petScale * SettingsView::kPetScaleSliderStepsPerUnit));
}

} // namespace

SettingsView::SettingsView(SettingsStore &settings, QList<PetAsset> availablePets,
    NotificationPermissionStatus notificationPermissionStatus, Callbacks callbacks, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_settings(settings)
    , m_availablePets(std::move(availablePets))
    , m_notificationPermissionStatus(notificationPermissionStatus)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("settingsView"));
    setFixedWidth(kFormWidth);

    auto *form = new QVBoxLayout(this);
    form->addWidget(buildPetSection());
    form->addWidget(buildRemindersSection());
    form->addWidget(buildBehaviorSection());
    form->addStretch(1);

    fillPetPicker();
    connect(&m_settings, &SettingsStore::preferencesChanged, this, &SettingsView::refresh);
    refresh();
}

SettingsView::~SettingsView() = default;

QGroupBox *SettingsView::buildPetSection()
{
    m_petSection = new QGroupBox(this);
    m_petSection->setObjectName(QStringLiteral("petSection"));
    auto *layout = new QVBoxLayout(m_petSection);

    m_languageLabel = makeLabel(QStringLiteral("languageLabel"), m_petSection);
    m_languagePicker = makePicker(QStringLiteral("languagePicker"), m_petSection);
    for (const AppLanguage language : kLanguagePickerEntries) {
        m_languagePicker->addItem(QString(), toString(language));
    }
    connect(m_languagePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0 || index >= static_cast<int>(kLanguagePickerEntries.size())) {
            return;
        }
        write(m_callbacks.onLanguageChanged, kLanguagePickerEntries[static_cast<std::size_t>(index)],
            [this](AppLanguage language) { m_settings.updateLanguage(language); });
    });
    layout->addLayout(pickerRow(m_languageLabel, m_languagePicker));

    m_petLabel = makeLabel(QStringLiteral("petLabel"), m_petSection);
    m_petPicker = makePicker(QStringLiteral("petPicker"), m_petSection);
    connect(m_petPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0) {
            return;
        }
        write(m_callbacks.onSelectedPetChanged, m_petPicker->itemData(index).toString(),
            [this](const QString &petID) { m_settings.updateSelectedPetID(petID); });
    });
    layout->addLayout(pickerRow(m_petLabel, m_petPicker));

    auto *sizeRow = new QVBoxLayout;
    sizeRow->setSpacing(kSizeRowSpacing);
    auto *sizeTitleLine = new QHBoxLayout;
    m_petSizeLabel = makeLabel(QStringLiteral("petSizeLabel"), m_petSection);
    m_petScaleValueLabel = makeLabel(QStringLiteral("petScaleValueLabel"), m_petSection);
    makeSecondary(m_petScaleValueLabel);
    sizeTitleLine->addWidget(m_petSizeLabel);
    sizeTitleLine->addStretch(1);
    sizeTitleLine->addWidget(m_petScaleValueLabel);
    sizeRow->addLayout(sizeTitleLine);
    m_petScaleSlider = new QSlider(Qt::Horizontal, m_petSection);
    m_petScaleSlider->setObjectName(QStringLiteral("petScaleSlider"));
    m_petScaleSlider->setRange(sliderPosition(PetPreferences::petScaleRange.lowerBound),
        sliderPosition(PetPreferences::petScaleRange.upperBound));
    m_petScaleSlider->setSingleStep(1);
    m_petScaleSlider->setPageStep(1);
    connect(m_petScaleSlider, &QSlider::valueChanged, this, [this](int position) {
        if (m_refreshing) {
            return;
        }
        write(m_callbacks.onPetScaleChanged, static_cast<double>(position) / kPetScaleSliderStepsPerUnit,
            [this](double scale) { m_settings.updatePetScale(scale); });
    });
    sizeRow->addWidget(m_petScaleSlider);
    layout->addLayout(sizeRow);

    // These two have no callback: they always go to the store, which announces every direct
    // update, so the form follows without further ado.
    m_showPetOnLaunchToggle = addToggle(layout, QStringLiteral("showPetOnLaunchToggle"),
        [this](bool enabled) { m_settings.updateShowPetOnLaunch(enabled); });
    m_lowerDistractionModeToggle = addToggle(layout, QStringLiteral("lowerDistractionModeToggle"),
        [this](bool enabled) { m_settings.updateLowerDistractionMode(enabled); });

    m_resetPetPositionButton = new QPushButton(m_petSection);
    m_resetPetPositionButton->setObjectName(QStringLiteral("resetPetPositionButton"));
    connect(m_resetPetPositionButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onResetPetPosition) {
            m_callbacks.onResetPetPosition();
        }
    });
    auto *resetRow = new QHBoxLayout;
    resetRow->addWidget(m_resetPetPositionButton);
    resetRow->addStretch(1);
    layout->addLayout(resetRow);
    return m_petSection;
}

QGroupBox *SettingsView::buildRemindersSection()
{
    m_remindersSection = new QGroupBox(this);
    m_remindersSection->setObjectName(QStringLiteral("remindersSection"));
    auto *layout = new QVBoxLayout(m_remindersSection);

    m_restRemindersToggle = addToggle(layout, QStringLiteral("restRemindersToggle"), [this](bool enabled) {
        write(m_callbacks.onRestRemindersEnabledChanged, enabled,
            [this](bool value) { m_settings.updateRestRemindersEnabled(value); });
    });
    m_reminderIntervalRow = addTimeRow(
        layout, QStringLiteral("reminderIntervalRow"), PetPreferences::reminderIntervalMinutesRange,
        [this] { return m_settings.preferences().reminderIntervalMinutes(); },
        [this](qint64 minutes) {
            write(m_callbacks.onReminderIntervalChanged, minutes,
                [this](qint64 value) { m_settings.updateReminderInterval(value); });
        });
    m_restBlockingToggle = addToggle(layout, QStringLiteral("restBlockingToggle"), [this](bool enabled) {
        write(m_callbacks.onRestBlockingEnabledChanged, enabled,
            [this](bool value) { m_settings.updateRestBlockingEnabled(value); });
    });
    m_restBlockingDurationRow = addTimeRow(
        layout, QStringLiteral("restBlockingDurationRow"), PetPreferences::restBlockingDurationSecondsRange,
        [this] { return m_settings.preferences().restBlockingDurationSeconds(); },
        [this](qint64 seconds) {
            write(m_callbacks.onRestBlockingDurationChanged, seconds,
                [this](qint64 value) { m_settings.updateRestBlockingDuration(value); });
        });

    auto *scaleRow = new QHBoxLayout;
    m_restBlockingScaleLabel = makeLabel(QStringLiteral("restBlockingScaleLabel"), m_remindersSection);
    m_restBlockingScaleStepper
        = new TimeValueControl::Stepper(PetPreferences::restBlockingScalePercentRange, kRestBlockingScaleStepPercent,
            TimeValueControl::Binding {[this] { return m_settings.preferences().restBlockingScalePercent(); },
                [this](qint64 percent) {
                    write(m_callbacks.onRestBlockingScaleChanged, percent,
                        [this](qint64 value) { m_settings.updateRestBlockingScale(value); });
                }},
            m_remindersSection);
    m_restBlockingScaleStepper->setObjectName(QStringLiteral("restBlockingScaleStepper"));
    scaleRow->addWidget(m_restBlockingScaleLabel);
    scaleRow->addStretch(1);
    scaleRow->addWidget(m_restBlockingScaleStepper);
    layout->addLayout(scaleRow);

    m_waterRemindersToggle = addToggle(layout, QStringLiteral("waterRemindersToggle"), [this](bool enabled) {
        write(m_callbacks.onWaterRemindersEnabledChanged, enabled,
            [this](bool value) { m_settings.updateWaterRemindersEnabled(value); });
    });
    m_waterIntervalRow = addTimeRow(
        layout, QStringLiteral("waterIntervalRow"), PetPreferences::waterIntervalMinutesRange,
        [this] { return m_settings.preferences().waterIntervalMinutes(); },
        [this](qint64 minutes) {
            write(m_callbacks.onWaterIntervalChanged, minutes,
                [this](qint64 value) { m_settings.updateWaterInterval(value); });
        });

    auto *notifications = new QVBoxLayout;
    notifications->setSpacing(kNotificationGroupSpacing);
    m_systemNotificationsToggle
        = addToggle(notifications, QStringLiteral("systemNotificationsToggle"), [this](bool enabled) {
              write(m_callbacks.onSystemNotificationsEnabledChanged, enabled,
                  [this](bool value) { m_settings.updateSystemNotificationsEnabled(value); });
          });
    m_notificationStatusLabel = makeLabel(QStringLiteral("notificationStatusLabel"), m_remindersSection);
    m_notificationStatusLabel->setFont(captionFont(m_notificationStatusLabel->font()));
    makeSecondary(m_notificationStatusLabel);
    notifications->addWidget(m_notificationStatusLabel);
    layout->addLayout(notifications);
    return m_remindersSection;
}

QGroupBox *SettingsView::buildBehaviorSection()
{
    m_behaviorSection = new QGroupBox(this);
    m_behaviorSection->setObjectName(QStringLiteral("behaviorSection"));
    auto *layout = new QVBoxLayout(m_behaviorSection);

    m_bubbleDurationRow = addTimeRow(
        layout, QStringLiteral("bubbleDurationRow"), PetPreferences::bubbleDurationSecondsRange,
        [this] { return m_settings.preferences().bubbleDurationSeconds(); },
        [this](qint64 seconds) {
            write(m_callbacks.onBubbleDurationChanged, seconds,
                [this](qint64 value) { m_settings.updateBubbleDuration(value); });
        });
    m_automaticActionsToggle = addToggle(layout, QStringLiteral("automaticActionsToggle"), [this](bool enabled) {
        write(m_callbacks.onAutomaticActionsEnabledChanged, enabled,
            [this](bool value) { m_settings.updateAutomaticActionsEnabled(value); });
    });
    m_automaticActionIntervalRow = addTimeRow(
        layout, QStringLiteral("automaticActionIntervalRow"), PetPreferences::automaticActionIntervalMinutesRange,
        [this] { return m_settings.preferences().automaticActionIntervalMinutes(); },
        [this](qint64 minutes) {
            write(m_callbacks.onAutomaticActionIntervalChanged, minutes,
                [this](qint64 value) { m_settings.updateAutomaticActionInterval(value); });
        });
    m_automaticRunningToggle = addToggle(layout, QStringLiteral("automaticRunningToggle"), [this](bool enabled) {
        write(m_callbacks.onAutomaticRunningEnabledChanged, enabled,
            [this](bool value) { m_settings.updateAutomaticRunningEnabled(value); });
    });

    // Three adjoining exclusive buttons stand in for a segmented control.
    m_automaticRunDirectionLabel = makeLabel(QStringLiteral("automaticRunDirectionLabel"), m_behaviorSection);
    auto *segments = new QWidget(m_behaviorSection);
    segments->setObjectName(QStringLiteral("automaticRunDirectionSegments"));
    auto *segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    m_automaticRunDirectionPicker = new QButtonGroup(this);
    m_automaticRunDirectionPicker->setObjectName(QStringLiteral("automaticRunDirectionPicker"));
    m_automaticRunDirectionPicker->setExclusive(true);
    for (std::size_t index = 0; index < kRunDirectionSegments.size(); ++index) {
        auto *segment = new QPushButton(segments);
        segment->setObjectName(QString::fromLatin1(kRunDirectionSegments[index].objectName));
        segment->setCheckable(true);
        segmentsLayout->addWidget(segment);
        m_automaticRunDirectionPicker->addButton(segment, static_cast<int>(index));
    }
    // Clicks only: checking a segment to show the store is not an edit, and choosing the mode
    // already in force changes nothing.
    connect(m_automaticRunDirectionPicker, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_refreshing || id < 0 || id >= static_cast<int>(kRunDirectionSegments.size())) {
            return;
        }
        const AutomaticRunDirectionMode mode = kRunDirectionSegments[static_cast<std::size_t>(id)].mode;
        if (mode == m_settings.preferences().automaticRunDirectionMode()) {
            return;
        }
        write(m_callbacks.onAutomaticRunDirectionModeChanged, mode,
            [this](AutomaticRunDirectionMode value) { m_settings.updateAutomaticRunDirectionMode(value); });
    });
    layout->addLayout(pickerRow(m_automaticRunDirectionLabel, segments));
    return m_behaviorSection;
}

QCheckBox *SettingsView::addToggle(QVBoxLayout *layout, const QString &objectName, std::function<void(bool)> onToggled)
{
    auto *toggle = new QCheckBox(layout->parentWidget() ? layout->parentWidget() : this);
    toggle->setObjectName(objectName);
    connect(toggle, &QCheckBox::toggled, this, [this, onToggled = std::move(onToggled)](bool checked) {
        if (!m_refreshing) {
            onToggled(checked);
        }
    });
    layout->addWidget(toggle);
    return toggle;
}

TimeValueControl *SettingsView::addTimeRow(QVBoxLayout *layout, const QString &objectName,
    PetPreferenceRange<qint64> range, std::function<qint64()> get, std::function<void(qint64)> set)
{
    auto *row = new TimeValueControl(
        QString(), range, 1, QString(), TimeValueControl::Binding {std::move(get), std::move(set)}, this);
    row->setObjectName(objectName);
    layout->addWidget(row);
    return row;
}

template<typename Callback, typename Value, typename StoreUpdate>
void SettingsView::write(const Callback &callback, const Value &value, StoreUpdate storeUpdate)
{
    // The owner may close and delete the window from within its callback.
    const QPointer<SettingsView> self(this);
    if (callback) {
        callback(value);
    } else {
        storeUpdate(value);
    }
    if (self) {
        refresh();
    }
}

void SettingsView::setAvailablePets(QList<PetAsset> availablePets)
{
    m_availablePets = std::move(availablePets);
    fillPetPicker();
    refresh();
}

void SettingsView::fillPetPicker()
{
    const QScopedValueRollback guard(m_refreshing, true);
    m_petPicker->clear();
    for (const PetAsset &pet : std::as_const(m_availablePets)) {
        m_petPicker->addItem(pet.displayName, pet.id);
    }
}

void SettingsView::setNotificationPermissionStatus(NotificationPermissionStatus status)
{
    m_notificationPermissionStatus = status;
    refresh();
}

void SettingsView::setOnShown(std::function<void()> onShown)
{
    m_onShown = std::move(onShown);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored by the window system was not opened again.
    if (!event->spontaneous() && m_onShown) {
        m_onShown();
    }
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::LocaleChange:
        refresh();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        fitHeightToContent();
        break;
    default:
        break;
    }
}

void SettingsView::refresh()
{
    const QScopedValueRollback guard(m_refreshing, true);
    const PetPreferences preferences = m_settings.preferences();
    relabel(LocalizedStrings(preferences.language()));

    const auto languageEntry
        = std::find(kLanguagePickerEntries.begin(), kLanguagePickerEntries.end(), preferences.language());
    m_languagePicker->setCurrentIndex(static_cast<int>(languageEntry - kLanguagePickerEntries.begin()));
    showPetSelection();
    m_petScaleValueLabel->setText(locale().toString(preferences.petScale(), 'f', kPetScaleDecimals));
    m_petScaleSlider->setValue(sliderPosition(preferences.petScale()));
    m_showPetOnLaunchToggle->setChecked(preferences.showPetOnLaunch());
    m_lowerDistractionModeToggle->setChecked(preferences.lowerDistractionMode());

    m_restRemindersToggle->setChecked(preferences.restRemindersEnabled());
    m_reminderIntervalRow->refresh();
    m_restBlockingToggle->setChecked(preferences.restBlockingEnabled());
    m_restBlockingDurationRow->refresh();
    m_restBlockingScaleStepper->refresh();
    m_waterRemindersToggle->setChecked(preferences.waterRemindersEnabled());
    m_waterIntervalRow->refresh();
    m_systemNotificationsToggle->setChecked(preferences.systemNotificationsEnabled());

    m_bubbleDurationRow->refresh();
    m_automaticActionsToggle->setChecked(preferences.automaticActionsEnabled());
    m_automaticActionIntervalRow->refresh();
    m_automaticRunningToggle->setChecked(preferences.automaticRunningEnabled());
    for (std::size_t index = 0; index < kRunDirectionSegments.size(); ++index) {
        m_automaticRunDirectionPicker->button(static_cast<int>(index))
            ->setChecked(kRunDirectionSegments[index].mode == preferences.automaticRunDirectionMode());
    }
}

void SettingsView::relabel(const LocalizedStrings &strings)
{
    const PetPreferences &preferences = m_settings.preferences();
    setWindowTitle(strings.text(Key::settingsTitle));

    m_petSection->setTitle(strings.text(Key::petSectionTitle));
    m_languageLabel->setText(strings.text(Key::languageLabel));
    for (std::size_t index = 0; index < kLanguagePickerEntries.size(); ++index) {
        m_languagePicker->setItemText(
            static_cast<int>(index), languageEntryText(kLanguagePickerEntries[index], strings));
    }
    m_petLabel->setText(strings.text(Key::petLabel));
    m_petSizeLabel->setText(strings.text(Key::petSizeLabel));
    m_showPetOnLaunchToggle->setText(strings.text(Key::showPetOnLaunch));
    m_lowerDistractionModeToggle->setText(strings.text(Key::lowerDistractionMode));
    m_resetPetPositionButton->setText(strings.text(Key::resetPetPosition));

    m_remindersSection->setTitle(strings.text(Key::remindersSectionTitle));
    m_restRemindersToggle->setText(strings.text(Key::enableRestReminders));
    m_reminderIntervalRow->setTitle(strings.text(Key::reminderIntervalLabel));
    m_reminderIntervalRow->setUnit(strings.text(Key::minuteSuffix));
    m_restBlockingToggle->setText(strings.text(Key::restBlockingEnabled));
    m_restBlockingDurationRow->setTitle(strings.text(Key::restBlockingDuration));
    m_restBlockingDurationRow->setUnit(strings.text(Key::secondsSuffix));
    m_restBlockingScaleLabel->setText(
        QStringLiteral("%1: %2 %3")
            .arg(strings.text(Key::restBlockingScale), QString::number(preferences.restBlockingScalePercent()),
                strings.text(Key::percentSuffix)));
    m_waterRemindersToggle->setText(strings.text(Key::enableWaterReminders));
    m_waterIntervalRow->setTitle(strings.text(Key::waterIntervalLabel));
    m_waterIntervalRow->setUnit(strings.text(Key::minuteSuffix));
    m_systemNotificationsToggle->setText(strings.text(Key::systemNotifications));
    m_notificationStatusLabel->setText(strings.text(textKey(m_notificationPermissionStatus)));

    m_behaviorSection->setTitle(strings.text(Key::behaviorSectionTitle));
    m_bubbleDurationRow->setTitle(strings.text(Key::bubbleDurationLabel));
    m_bubbleDurationRow->setUnit(strings.text(Key::secondsSuffix));
    m_automaticActionsToggle->setText(strings.text(Key::enableAutomaticActions));
    m_automaticActionIntervalRow->setTitle(strings.text(Key::automaticActionFrequency));
    m_automaticActionIntervalRow->setUnit(strings.text(Key::minuteSuffix));
    m_automaticRunningToggle->setText(strings.text(Key::enableAutomaticRunning));
    m_automaticRunDirectionLabel->setText(strings.text(Key::automaticRunDirection));
    for (std::size_t index = 0; index < kRunDirectionSegments.size(); ++index) {
        m_automaticRunDirectionPicker->button(static_cast<int>(index))
            ->setText(strings.text(kRunDirectionSegments[index].key));
    }

    if (m_labelledLanguage != strings.language()) {
        m_labelledLanguage = strings.language();
        fitHeightToContent();
    }
}

void SettingsView::showPetSelection()
{
    // No entry is shown as chosen when the stored id names none of the pets.
    const QString &selectedPetID = m_settings.preferences().selectedPetID();
    int selectedIndex = -1;
    for (int index = 0; index < m_availablePets.size(); ++index) {
        if (m_availablePets[index].id == selectedPetID) {
            selectedIndex = index;
            break;
        }
    }
    m_petPicker->setCurrentIndex(selectedIndex);
}

void SettingsView::fitHeightToContent()
{
    QLayout *form = layout();
    if (!form) {
        return;
    }
    form->activate();
    const int height
        = form->hasHeightForWidth() ? form->totalHeightForWidth(kFormWidth) : form->totalSizeHint().height();
    setFixedHeight(std::max(height, form->totalMinimumSize().height()));
}
