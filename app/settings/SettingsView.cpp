/*
 * Builds a settings window from a table of rows and keeps it in step with the preference store. A
 * control's signal becomes a change of one field, which goes to the owner's callback or to the
 * store, and refresh then writes the stored values back into the controls. While it does so
 * m_refreshing is up, so the controls' own signals are not taken for edits. Texts are set by
 * relabel, which runs inside refresh. The start-at-login toggle stands outside the store, with its
 * own read and change functions. The width is fixed; the height is fitted again when language,
 * font, screen or frame change.
 */
#include "app/settings/SettingsView.h"

#include "core/PetPreferences.h"
#include "core/SettingsSchema.h"
#include "core/SettingsStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

namespace {

using Changes = PetPreferences::Changes;
using Key = LocalizedStrings::Key;

// The status line is set smaller than the rows, like a caption.
constexpr qreal kCaptionFontScale = 0.85;
// Long pet names must not widen the fixed-width form; the popup still shows them whole.
constexpr int kPickerMinimumContentsLength = 12;
// Digits after the decimal point in the size label: in an English locale a scale of 1 reads "1.0".
constexpr int kPetScaleDecimals = 1;

// Picker entries for the interface language, in this order.
constexpr std::array kLanguagePickerEntries = {AppLanguage::system, AppLanguage::chinese, AppLanguage::english};

// One button of the run direction control. Its index in the table below is also its id in the
// button group, which is how a click finds its mode and a refresh finds its button.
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

// Where an edit of a toggle goes: to the owner's callback when one is given, or always to the
// store (the two toggles the owner has no handler for).
enum class Destination
{
    // Goes through report, which falls back to the store when no callback is set.
    owner,
    store
};

// The kinds of rows of the form. A time row's range is its setting's (SettingsSchema).
struct SectionRow
{
    const char *objectName;
    Key title;
};

// The member pointer names the preference, so the same code can read any such toggle from the
// preferences and write it as a change of that one field.
struct ToggleRow
{
    std::optional<bool> Changes::*field;
    const char *objectName;
    Key label;
    Destination destination;
};

// Title and unit are kept as keys, not as text, so that relabel can set both again when the
// language changes.
struct TimeRow
{
    std::optional<qint64> Changes::*field;
    const char *objectName;
    Key title;
    Key unit;
};

// Rows drawn their own way.
enum class CustomRow
{
    // Each value here needs its case in the switch of buildForm; a value without one would add no
    // row to the form.
    languagePicker,
    petPicker,
    petSize,
    resetPetPosition,
    restBlockingScale,
    systemNotifications,
    automaticRunDirection,
    startAtLogin
};

using FormRow = std::variant<SectionRow, ToggleRow, TimeRow, CustomRow>;

// The whole form, top to bottom.
constexpr auto kFormRows = std::to_array<FormRow>({
    SectionRow {"petSection", Key::petSectionTitle},
    CustomRow::languagePicker,
    CustomRow::petPicker,
    CustomRow::petSize,
    ToggleRow {&Changes::showPetOnLaunch, "showPetOnLaunchToggle", Key::showPetOnLaunch, Destination::store},
    ToggleRow {
        &Changes::lowerDistractionMode, "lowerDistractionModeToggle", Key::lowerDistractionMode, Destination::store},
    CustomRow::resetPetPosition,

    SectionRow {"remindersSection", Key::remindersSectionTitle},
    ToggleRow {&Changes::restRemindersEnabled, "restRemindersToggle", Key::enableRestReminders, Destination::owner},
    TimeRow {&Changes::reminderIntervalMinutes, "reminderIntervalRow", Key::reminderIntervalLabel, Key::minuteSuffix},
    ToggleRow {&Changes::restBlockingEnabled, "restBlockingToggle", Key::restBlockingEnabled, Destination::owner},
    TimeRow {&Changes::restBlockingDurationSeconds, "restBlockingDurationRow", Key::restBlockingDuration,
        Key::secondsSuffix},
    CustomRow::restBlockingScale,
    ToggleRow {&Changes::waterRemindersEnabled, "waterRemindersToggle", Key::enableWaterReminders, Destination::owner},
    TimeRow {&Changes::waterIntervalMinutes, "waterIntervalRow", Key::waterIntervalLabel, Key::minuteSuffix},
    CustomRow::systemNotifications,

    SectionRow {"behaviorSection", Key::behaviorSectionTitle},
    TimeRow {&Changes::bubbleDurationSeconds, "bubbleDurationRow", Key::bubbleDurationLabel, Key::secondsSuffix},
    ToggleRow {
        &Changes::automaticActionsEnabled, "automaticActionsToggle", Key::enableAutomaticActions, Destination::owner},
    TimeRow {&Changes::automaticActionIntervalMinutes, "automaticActionIntervalRow", Key::automaticActionFrequency,
        Key::minuteSuffix},
    ToggleRow {
        &Changes::automaticRunningEnabled, "automaticRunningToggle", Key::enableAutomaticRunning, Destination::owner},
    CustomRow::automaticRunDirection,
    ToggleRow {&Changes::countTimeAwayAsBreak, "countTimeAwayToggle", Key::countTimeAwayAsBreak, Destination::store},
    TimeRow {&Changes::awayThresholdMinutes, "awayThresholdRow", Key::awayThresholdLabel, Key::minuteSuffix},
    ToggleRow {&Changes::holdRestRemindersWhileFullscreen, "holdRestWhileFullscreenToggle",
        Key::holdRestRemindersWhileFullscreen, Destination::store},
    CustomRow::startAtLogin,
});

// The toggle above the notification status line, grouped more tightly than the other rows.
constexpr ToggleRow kSystemNotificationsToggle {
    &Changes::systemNotificationsEnabled, "systemNotificationsToggle", Key::systemNotifications, Destination::owner};

// Looking up each time row's range here makes a field without one in SettingsSchema stop the
// build rather than open the window.
constexpr bool timeRowsHaveRanges()
{
    for (const FormRow &row : kFormRows) {
        if (const auto *time = std::get_if<TimeRow>(&row)) {
            const PetPreferenceRange<qint64> range = SettingsSchema::range(time->field);
            // A range of a single value, such as 5 to 5, passes; 6 to 5 stops the build through
            // the assertion below.
            if (range.lowerBound > range.upperBound) {
                return false;
            }
        }
    }
    return true;
}
static_assert(timeRowsHaveRanges());

// Joins several lambdas into one callable, from which std::visit picks the overload for the row's
// type. The using line is needed because call operators inherited from different bases would
// otherwise be ambiguous.
template<typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// clang 14 does not deduce aggregate template arguments by itself.
template<typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Makes a change in which just the given field is filled in. Passing false still fills it: the
// optional then holds false, which differs from being empty, so switching a toggle off is a change
// like switching it on.
template<typename T> Changes changeOf(std::optional<T> Changes::*field, T value)
{
    Changes change;
    change.*field = std::move(value);
    return change;
}

// The label starts without text; refresh, or relabel within it, fills it in.
QLabel *makeLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    return label;
}

// Names a palette role instead of a fixed colour, so the text follows the palette when that
// changes.
void makeSecondary(QWidget *widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

// A font has its size either in points or in pixels, and Qt reports -1 for the one not in use, so
// the branch scales whichever is set. At 0.85, 10 points become 8.5, and 13 pixels become 11.05,
// rounded to 11. The pixel size stays at 1 or more because QFont refuses a size of zero.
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
    // Reached by a value that none of the cases names. Without a default case the compiler can
    // warn when a new language is added and not handled here.
    return {};
}

// Chinese sets a value off from its label with a full-width colon and writes a percentage
// without a space; English keeps both spaces.
QString restBlockingScaleText(const LocalizedStrings &strings, qint64 percent)
{
    const QString label = strings.text(Key::restBlockingScale);
    const QString number = QString::number(percent);
    const QString suffix = strings.text(Key::percentSuffix);
    const QString form
        = strings.language() == AppLanguage::chinese ? QStringLiteral("%1：%2%3") : QStringLiteral("%1: %2 %3");
    // The three texts go into one arg call, so a "%1" inside an inserted text would not be taken
    // for a placeholder. If the label were "Scale" and the suffix "%", 80 would give "Scale: 80 %"
    // in English.
    return form.arg(label, number, suffix);
}

// A QSlider holds integers, so the scale is shown as a number of steps, and the slider's handler
// divides by the same constant to get it back. Rounding matters because products may fall just
// short of a whole number: if there were 100 steps per unit, 0.29 would come out slightly below
// 29, and a plain cast would make it 28.
int sliderPosition(double petScale)
{
    return static_cast<int>(std::lround(petScale * SettingsView::kPetScaleSliderStepsPerUnit));
}

} // namespace

// The order of the steps matters: buildForm creates the controls, fillPetPicker needs the picker,
// and refresh touches nearly all of them, so the store's signal is connected once they exist. The
// final refresh gives the form its first texts and values. The store is held by reference and must
// outlive the view.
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
    buildForm();
    fillPetPicker();
    connect(&m_settings, &SettingsStore::preferencesChanged, this, &SettingsView::refresh);
    refresh();
}

SettingsView::~SettingsView() = default;

// Walks the row table once and creates the controls in table order. Sections, toggles and time
// rows are also entered in lists, so that later refreshes go through those lists and not through
// the table. Apart from object names the rows get no text or value here.
void SettingsView::buildForm()
{
    // The form scrolls inside the window where the screen is too low for all of it.
    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("formScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content follow the size of the viewport. As the horizontal bar is off, content that
    // kept a larger width of its own would be cut off with no way to scroll to the rest.
    m_scrollArea->setWidgetResizable(true);
    // The controls keep the focus chain; tabbing to one scrolls it into view.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    window->addWidget(m_scrollArea);
    m_formContent = new QWidget(m_scrollArea);
    m_formContent->setObjectName(QStringLiteral("formContent"));
    auto *form = new QVBoxLayout(m_formContent);
    // The layout of the latest section row; the rows after it are added there. The table must
    // therefore begin with a section row, or the add functions would be handed a null layout.
    QVBoxLayout *section = nullptr;
    for (const FormRow &row : kFormRows) {
        std::visit(Overloaded {
                       [&](const SectionRow &title) {
                           auto *box = new QGroupBox(this);
                           box->setObjectName(QString::fromLatin1(title.objectName));
                           m_sections.push_back({box, title.title});
                           section = new QVBoxLayout(box);
                           // Adding the box to the form also moves it from the view to the content
                           // widget, so it scrolls with the rest.
                           form->addWidget(box);
                       },
                       [&](const ToggleRow &toggle) {
                           addToggle(section, QString::fromLatin1(toggle.objectName), toggle.field, toggle.label,
                               toggle.destination == Destination::owner);
                       },
                       [&](const TimeRow &time) {
                           addTimeRow(section, QString::fromLatin1(time.objectName), time.field, time.title, time.unit);
                       },
                       [&](CustomRow custom) {
                           switch (custom) {
                           case CustomRow::languagePicker:
                               addLanguagePicker(section);
                               break;
                           case CustomRow::petPicker:
                               addPetPicker(section);
                               break;
                           case CustomRow::petSize:
                               addPetSizeRow(section);
                               break;
                           case CustomRow::resetPetPosition:
                               addResetPetPositionButton(section);
                               break;
                           case CustomRow::restBlockingScale:
                               addRestBlockingScaleRow(section);
                               break;
                           case CustomRow::systemNotifications:
                               addSystemNotificationsGroup(section);
                               break;
                           case CustomRow::automaticRunDirection:
                               addAutomaticRunDirectionPicker(section);
                               break;
                           case CustomRow::startAtLogin:
                               addStartAtLoginToggle(section);
                               break;
                           }
                       },
                   },
            row);
    }
    // Takes up spare height, so the sections stay together at the top.
    form->addStretch(1);
    // Done last, when the content has its layout, which QScrollArea needs to size it. The scroll
    // area owns the content from here on.
    m_scrollArea->setWidget(m_formContent);
}

// Adds a checkbox for one yes-or-no preference. Its toggled signal comes from a user's click and
// from setChecked in refresh alike, and m_refreshing tells the two apart; without that check,
// showing the store would write to it again. The entry in m_toggles is what later gives the box
// its text and state, so a box left out of the list would stay blank.
void SettingsView::addToggle(
    QVBoxLayout *layout, const QString &objectName, std::optional<bool> Changes::*field, Key label, bool reportsToOwner)
{
    // A nested layout that is not yet part of a widget has no parent widget, as happens for the
    // notifications toggle; the view then serves as parent for the time being.
    auto *toggle = new QCheckBox(layout->parentWidget() ? layout->parentWidget() : this);
    toggle->setObjectName(objectName);
    connect(toggle, &QCheckBox::toggled, this, [this, field, reportsToOwner](bool checked) {
        if (m_refreshing) {
            return;
        }
        if (reportsToOwner) {
            report(changeOf(field, checked));
        } else {
            store(changeOf(field, checked));
        }
    });
    layout->addWidget(toggle);
    m_toggles.push_back({toggle, field, label});
}

// Adds a control for one number preference. The binding's first function looks the value up in the
// store at each call, so it does not go stale, and the second hands an edit to report. Title and
// unit are empty until relabel sets them.
void SettingsView::addTimeRow(
    QVBoxLayout *layout, const QString &objectName, std::optional<qint64> Changes::*field, Key title, Key unit)
{
    auto *row = new TimeValueControl(QString(), SettingsSchema::range(field), 1, QString(),
        TimeValueControl::Binding {[this, field] { return m_settings.preferences().value(field); },
            [this, field](qint64 value) { report(changeOf(field, value)); }},
        this);
    row->setObjectName(objectName);
    layout->addWidget(row);
    m_timeRows.push_back({row, title, unit});
}

void SettingsView::addLanguagePicker(QVBoxLayout *layout)
{
    m_languageLabel = makeLabel(QStringLiteral("languageLabel"), layout->parentWidget());
    m_languagePicker = makePicker(QStringLiteral("languagePicker"), layout->parentWidget());
    for (const AppLanguage language : kLanguagePickerEntries) {
        // The visible text depends on the language, so relabel fills it in by index. The entries
        // must therefore stay in the order of kLanguagePickerEntries.
        m_languagePicker->addItem(QString(), toString(language));
    }
    // Connected after the entries are in, because the first entry added to an empty picker becomes
    // the current one and emits this signal.
    connect(m_languagePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt passes -1 when no entry is current. The index is also the position in the array, so
        // both ends are checked before it is used there.
        if (m_refreshing || index < 0 || index >= static_cast<int>(kLanguagePickerEntries.size())) {
            return;
        }
        report({.language = kLanguagePickerEntries[static_cast<std::size_t>(index)]});
    });
    layout->addLayout(pickerRow(m_languageLabel, m_languagePicker));
}

void SettingsView::addPetPicker(QVBoxLayout *layout)
{
    m_petLabel = makeLabel(QStringLiteral("petLabel"), layout->parentWidget());
    m_petPicker = makePicker(QStringLiteral("petPicker"), layout->parentWidget());
    connect(m_petPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The list is refilled while this connection exists, and fillPetPicker raises m_refreshing
        // so that the index changes on the way are not reported.
        if (m_refreshing || index < 0) {
            return;
        }
        report({.selectedPetID = m_petPicker->itemData(index).toString()});
    });
    layout->addLayout(pickerRow(m_petLabel, m_petPicker));
}

void SettingsView::addPetSizeRow(QVBoxLayout *layout)
{
    QWidget *section = layout->parentWidget();
    auto *sizeRow = new QVBoxLayout;
    sizeRow->setSpacing(kSizeRowSpacing);
    auto *sizeTitleLine = new QHBoxLayout;
    m_petSizeLabel = makeLabel(QStringLiteral("petSizeLabel"), section);
    m_petScaleValueLabel = makeLabel(QStringLiteral("petScaleValueLabel"), section);
    makeSecondary(m_petScaleValueLabel);
    sizeTitleLine->addWidget(m_petSizeLabel);
    sizeTitleLine->addStretch(1);
    sizeTitleLine->addWidget(m_petScaleValueLabel);
    sizeRow->addLayout(sizeTitleLine);
    m_petScaleSlider = new QSlider(Qt::Horizontal, section);
    m_petScaleSlider->setObjectName(QStringLiteral("petScaleSlider"));
    constexpr PetPreferenceRange<double> kPetScaleRange = SettingsSchema::range(&Changes::petScale);
    // The bounds go through the same conversion as the value. With bounds of 0.5 and 2 and 10
    // steps per unit, for example, the slider would run from 5 to 20.
    m_petScaleSlider->setRange(sliderPosition(kPetScaleRange.lowerBound), sliderPosition(kPetScaleRange.upperBound));
    m_petScaleSlider->setSingleStep(1);
    // Qt's default page step is 10; with 1, Page Up or a click beside the handle moves a single
    // step as well.
    m_petScaleSlider->setPageStep(1);
    // A QSlider tracks the handle by default, so this comes for each new position during a drag,
    // and the owner hears of sizes in between, not just the last one.
    connect(m_petScaleSlider, &QSlider::valueChanged, this, [this](int position) {
        if (m_refreshing) {
            return;
        }
        // Dividing as a double keeps the fraction: position 15 at 10 steps per unit is 1.5, not 1.
        report({.petScale = static_cast<double>(position) / kPetScaleSliderStepsPerUnit});
    });
    sizeRow->addWidget(m_petScaleSlider);
    layout->addLayout(sizeRow);
}

void SettingsView::addResetPetPositionButton(QVBoxLayout *layout)
{
    m_resetPetPositionButton = new QPushButton(layout->parentWidget());
    m_resetPetPositionButton->setObjectName(QStringLiteral("resetPetPositionButton"));
    // No preference is changed here, so the click bypasses report and refresh. Without a callback
    // it does nothing.
    connect(m_resetPetPositionButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onResetPetPosition) {
            m_callbacks.onResetPetPosition();
        }
    });
    auto *resetRow = new QHBoxLayout;
    resetRow->addWidget(m_resetPetPositionButton);
    resetRow->addStretch(1);
    layout->addLayout(resetRow);
}

// This label contains the value itself, so it changes with the preference as well as with the
// language. A step reaches it by way of report, whose refresh calls relabel and so writes the new
// percentage.
void SettingsView::addRestBlockingScaleRow(QVBoxLayout *layout)
{
    QWidget *section = layout->parentWidget();
    auto *scaleRow = new QHBoxLayout;
    m_restBlockingScaleLabel = makeLabel(QStringLiteral("restBlockingScaleLabel"), section);
    m_restBlockingScaleStepper = new TimeValueControl::Stepper(
        SettingsSchema::range(&Changes::restBlockingScalePercent), kRestBlockingScaleStepPercent,
        TimeValueControl::Binding {[this] { return m_settings.preferences().restBlockingScalePercent(); },
            [this](qint64 percent) { report({.restBlockingScalePercent = percent}); }},
        section);
    m_restBlockingScaleStepper->setObjectName(QStringLiteral("restBlockingScaleStepper"));
    scaleRow->addWidget(m_restBlockingScaleLabel);
    scaleRow->addStretch(1);
    scaleRow->addWidget(m_restBlockingScaleStepper);
    layout->addLayout(scaleRow);
}

// Puts the toggle and its status line into an inner layout with a spacing of its own. The status
// line tells the permission last given to the view, not whether the toggle is on.
void SettingsView::addSystemNotificationsGroup(QVBoxLayout *layout)
{
    auto *notifications = new QVBoxLayout;
    notifications->setSpacing(kNotificationGroupSpacing);
    addToggle(notifications, QString::fromLatin1(kSystemNotificationsToggle.objectName),
        kSystemNotificationsToggle.field, kSystemNotificationsToggle.label,
        kSystemNotificationsToggle.destination == Destination::owner);
    m_notificationStatusLabel = makeLabel(QStringLiteral("notificationStatusLabel"), layout->parentWidget());
    m_notificationStatusLabel->setFont(captionFont(m_notificationStatusLabel->font()));
    makeSecondary(m_notificationStatusLabel);
    notifications->addWidget(m_notificationStatusLabel);
    // The inner layout gets its parent widget only now, and Qt then moves the toggle, created as a
    // child of the view, into the section's box.
    layout->addLayout(notifications);
}

void SettingsView::addAutomaticRunDirectionPicker(QVBoxLayout *layout)
{
    // Three adjoining exclusive buttons stand in for a segmented control.
    QWidget *section = layout->parentWidget();
    m_automaticRunDirectionLabel = makeLabel(QStringLiteral("automaticRunDirectionLabel"), section);
    auto *segments = new QWidget(section);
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
        // The table index becomes the button's id. The click handler gets it back from idClicked,
        // and refresh and relabel look the button up by it, so the three rely on the same order.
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
        report({.automaticRunDirectionMode = mode});
    });
    layout->addLayout(pickerRow(m_automaticRunDirectionLabel, segments));
}

// Whether the program starts at login is not read from the preferences, so this box is kept out of
// m_toggles and handled by refreshStartAtLogin. It stays hidden until setStartAtLogin provides the
// functions it needs.
void SettingsView::addStartAtLoginToggle(QVBoxLayout *layout)
{
    m_startAtLoginToggle = new QCheckBox(layout->parentWidget());
    m_startAtLoginToggle->setObjectName(QStringLiteral("startAtLoginToggle"));
    m_startAtLoginToggle->setVisible(false);
    connect(m_startAtLoginToggle, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_refreshing || !m_onStartAtLoginChanged) {
            return;
        }
        // The callback may delete the view, so this pointer is checked before any member is used
        // again.
        const QPointer<SettingsView> self(this);
        m_onStartAtLoginChanged(checked);
        // A change that could not be made shows as such.
        if (self) {
            refreshStartAtLogin();
        }
    });
    layout->addWidget(m_startAtLoginToggle);
}

void SettingsView::setStartAtLogin(std::function<bool()> read, std::function<void(bool)> change)
{
    m_startsAtLogin = std::move(read);
    m_onStartAtLoginChanged = std::move(change);
    // Both functions are needed: without the first the state is unknown, without the second a
    // click has no effect. Passing an empty one later hides the toggle again. Either way the
    // form's height may change, hence the fitting that follows.
    m_startAtLoginToggle->setVisible(m_startsAtLogin && m_onStartAtLoginChanged);
    fitHeightToContent();
    refreshStartAtLogin();
}

void SettingsView::refreshStartAtLogin()
{
    if (!m_startsAtLogin) {
        return;
    }
    // Without the guard, setChecked would emit toggled and the handler would call the change
    // function for a state that was merely read.
    const QScopedValueRollback guard(m_refreshing, true);
    m_startAtLoginToggle->setChecked(m_startsAtLogin());
}

// The way for edits the owner should hear of. With a callback set, nothing is written to the store
// here; that is left to the owner, and the refresh shows what came of it. If the user sets 90 and
// the owner keeps 60, the control goes back to 60.
void SettingsView::report(const Changes &change)
{
    if (!m_callbacks.onSettingChanged) {
        store(change);
        return;
    }
    // The owner may close and delete the window from within its callback. Afterwards the form
    // shows the store again: the owner may have limited the value, or kept it out altogether.
    const QPointer<SettingsView> self(this);
    m_callbacks.onSettingChanged(change);
    if (self) {
        refresh();
    }
}

// Writes a change without asking the owner; report also ends here when it has no callback. The
// update can set off listeners that delete the view, hence the guarded pointer. The refresh does
// not depend on the store's signal, so the controls show what the store holds even if the update
// changed nothing.
void SettingsView::store(const Changes &change)
{
    const QPointer<SettingsView> self(this);
    m_settings.update(change);
    if (self) {
        refresh();
    }
}

// Refilling loses the picker's selection, so refresh must follow to select the stored pet again.
// If that pet is no longer in the list, the picker shows no choice, and the stored id stays as it
// is.
void SettingsView::setAvailablePets(QList<PetAsset> availablePets)
{
    m_availablePets = std::move(availablePets);
    fillPetPicker();
    refresh();
}

void SettingsView::fillPetPicker()
{
    // Clearing the picker and adding the first entry both move the current index, which the
    // picker's handler would otherwise report as the user choosing another pet.
    const QScopedValueRollback guard(m_refreshing, true);
    m_petPicker->clear();
    for (const PetAsset &pet : std::as_const(m_availablePets)) {
        // The id goes along as the entry's data, so two pets with the same display name are still
        // told apart.
        m_petPicker->addItem(pet.displayName, pet.id);
    }
}

void SettingsView::setNotificationPermissionStatus(NotificationPermissionStatus status)
{
    m_notificationPermissionStatus = status;
    // The status text is set by relabel, which refresh calls.
    refresh();
}

void SettingsView::setOnShown(std::function<void()> onShown)
{
    m_onShown = std::move(onShown);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Another program may have changed the autostart entry while the window was closed.
    refreshStartAtLogin();
    // A window restored by the window system was not opened again.
    if (!event->spontaneous() && m_onShown) {
        m_onShown();
    }
    // The native window need not exist in the constructor but does by the time the view is shown,
    // so its screen is followed from here. On later shows the call returns at once unless the
    // window handle is a new one.
    followScreen();
    fitHeightToContent();
}

void SettingsView::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window, as it closes a dialog; keys the controls did not take come here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager's frame is known once it has taken the window in; its title bar takes
    // room from the form.
    if (frameHeight() != m_fittedFrameHeight) {
        // The fitting records the new frame height, so ordinary moves with an unchanged frame do
        // not lay out the form again.
        fitHeightToContent();
    }
}

// Keeps the height right when the window goes to another screen or the room on its screen changes.
// One connection belongs to the window handle and is made once for each handle, which
// m_followedWindow remembers. The other belongs to the current screen and is replaced at each
// screen change.
void SettingsView::followScreen()
{
    QWindow *handle = windowHandle();
    if (handle == nullptr || handle == m_followedWindow) {
        return;
    }
    m_followedWindow = handle;
    const auto followAvailableArea = [this, handle] {
        // Without this, a panel appearing on a screen the window has left would still set off a
        // fitting. On the first run there is no connection yet, and the call does nothing.
        disconnect(m_screenConnection);
        if (QScreen *screen = handle->screen()) {
            m_screenConnection
                = connect(screen, &QScreen::availableGeometryChanged, this, &SettingsView::fitHeightToContent);
        }
        fitHeightToContent();
    };
    connect(handle, &QWindow::screenChanged, this, followAvailableArea);
    // Run once directly, since screenChanged does not announce the screen the window is already
    // on.
    followAvailableArea();
}

// The height that title bar and borders add: 630 outside and 600 inside give 30. It is zero while
// the window has no frame.
int SettingsView::frameHeight() const
{
    return std::max(0, frameGeometry().height() - height());
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::LocaleChange:
        // The pet size is written in the widget's locale, so its decimal separator may have to
        // change.
        refresh();
        break;
    case QEvent::ActivationChange:
        // Coming back from an editor that changed the autostart entry.
        if (isActiveWindow()) {
            refreshStartAtLogin();
        }
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // A new font or style changes the size hints of the rows, and a window of fixed height
        // does not grow with them by itself.
        fitHeightToContent();
        break;
    default:
        break;
    }
}

// Copies the store's state into the controls. The guard comes first because setting a control
// emits the same signal as a user's edit. When it ends, it puts back the earlier value of the
// flag, not simply false, so a guarded call within another one leaves the outer one protected.
void SettingsView::refresh()
{
    const QScopedValueRollback guard(m_refreshing, true);
    const PetPreferences preferences = m_settings.preferences();
    relabel(LocalizedStrings(preferences.language()));

    const auto languageEntry
        = std::find(kLanguagePickerEntries.begin(), kLanguagePickerEntries.end(), preferences.language());
    // The distance from the start of the array is the picker's index: system gives 0, chinese 1,
    // english 2.
    m_languagePicker->setCurrentIndex(static_cast<int>(languageEntry - kLanguagePickerEntries.begin()));
    showPetSelection();
    m_petScaleValueLabel->setText(locale().toString(preferences.petScale(), 'f', kPetScaleDecimals));
    m_petScaleSlider->setValue(sliderPosition(preferences.petScale()));
    for (const BuiltToggle &toggle : m_toggles) {
        toggle.box->setChecked(preferences.value(toggle.field));
    }
    for (const BuiltTimeRow &time : m_timeRows) {
        time.row->refresh();
    }
    m_restBlockingScaleStepper->refresh();
    for (std::size_t index = 0; index < kRunDirectionSegments.size(); ++index) {
        // In an exclusive group Qt ignores unchecking the checked button, and checking another one
        // unchecks it. Going from left to right, the first step leaves left checked and the second
        // checks right and releases left, so the result does not depend on the order of the loop.
        m_automaticRunDirectionPicker->button(static_cast<int>(index))
            ->setChecked(kRunDirectionSegments[index].mode == preferences.automaticRunDirectionMode());
    }
}

// Sets the texts at each refresh, not just after a change of language, because the scale label
// contains a value and the status line follows the permission.
void SettingsView::relabel(const LocalizedStrings &strings)
{
    const PetPreferences &preferences = m_settings.preferences();
    setWindowTitle(strings.text(Key::settingsTitle));

    for (const BuiltSection &section : m_sections) {
        section.box->setTitle(strings.text(section.title));
    }
    for (const BuiltToggle &toggle : m_toggles) {
        toggle.box->setText(strings.text(toggle.label));
    }
    for (const BuiltTimeRow &time : m_timeRows) {
        time.row->setTitle(strings.text(time.title));
        time.row->setUnit(strings.text(time.unit));
    }

    m_languageLabel->setText(strings.text(Key::languageLabel));
    for (std::size_t index = 0; index < kLanguagePickerEntries.size(); ++index) {
        // Changing the text in place keeps the current entry and the data stored with it, which
        // refilling the picker would lose.
        m_languagePicker->setItemText(
            static_cast<int>(index), languageEntryText(kLanguagePickerEntries[index], strings));
    }
    m_petLabel->setText(strings.text(Key::petLabel));
    m_petSizeLabel->setText(strings.text(Key::petSizeLabel));
    m_resetPetPositionButton->setText(strings.text(Key::resetPetPosition));
    m_restBlockingScaleLabel->setText(restBlockingScaleText(strings, preferences.restBlockingScalePercent()));
    m_notificationStatusLabel->setText(strings.text(textKey(m_notificationPermissionStatus)));
    m_automaticRunDirectionLabel->setText(strings.text(Key::automaticRunDirection));
    m_startAtLoginToggle->setText(strings.text(Key::startAtLogin));
    for (std::size_t index = 0; index < kRunDirectionSegments.size(); ++index) {
        m_automaticRunDirectionPicker->button(static_cast<int>(index))
            ->setText(strings.text(kRunDirectionSegments[index].key));
    }

    // Fitting lays out the whole form, so here it is tied to a new language, whose texts may need
    // more or less room, and does not run at each refresh.
    if (m_labelledLanguage != strings.language()) {
        m_labelledLanguage = strings.language();
        fitHeightToContent();
    }
}

// Must run with m_refreshing raised, as refresh does, because setting the index emits the signal
// that the picker's handler reports as an edit. The first pet with the stored id is taken; an
// index of -1 clears the selection.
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

// Fixes the window's height at what the form needs, or at what the screen has room for if that is
// less. With a form of 900 pixels and a frame of 30, an available height of 1040 leaves 1010 and
// the window gets 900; an available height of 768 leaves 738, and the form scrolls.
void SettingsView::fitHeightToContent()
{
    QLayout *form = m_formContent != nullptr ? m_formContent->layout() : nullptr;
    // There is nothing to measure until buildForm has given the content its layout.
    if (!form) {
        return;
    }
    // Changed texts post their layout requests for later. Activating the layout now brings the
    // size hints up to date before they are read below.
    form->activate();
    // Where the height of a row depends on its width, as with wrapped text, the plain size hint
    // may be wrong for this window, so the layout is asked for the height at the form's fixed
    // width.
    const int contentHeight
        = form->hasHeightForWidth() ? form->totalHeightForWidth(kFormWidth) : form->totalSizeHint().height();
    int height = std::max(contentHeight, form->totalMinimumSize().height());
    // Remembered so that moveEvent can tell when the frame has changed since this fitting.
    m_fittedFrameHeight = frameHeight();
    if (const QScreen *screen = this->screen()) {
        height = std::min(height, screen->availableGeometry().height() - m_fittedFrameHeight);
    }
    // If the frame takes all the available height, the subtraction gives zero or less; the window
    // keeps at least one pixel.
    setFixedHeight(std::max(height, 1));
}
