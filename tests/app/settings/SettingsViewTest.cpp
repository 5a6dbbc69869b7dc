/*
 * Runs the settings form in process over a real SettingsStore with a temporary file, and compares
 * the store's preferences, the recorded callbacks and what the form shows. An edit goes from its
 * control either to a callback or straight to the store, and a change in the store comes back to
 * the form, which refreshes its controls and labels. Controls are looked up by object name, so
 * renaming one breaks the tests that use it. Tables hold inputs and expected values; some loops
 * share one view and store between cases, which makes the order of those cases matter.
 */
#include "app/settings/SettingsView.h"

#include "app/settings/TimeValueControl.h"
#include "core/SettingsSchema.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/ChinesePunctuation.h"
#include "tests/support/NotificationStatusTexts.h"
#include "tests/support/PreferencesPrinters.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace {

using Changes = PetPreferences::Changes;

// Cut off by describe(), so that a change of "settings.bubbleDurationSeconds" is recorded as
// "bubbleDurationSeconds=7".
constexpr QStringView kKeyPrefix = u"settings.";

// A control by its chain of object names, "row/numberField" meaning the field inside the row.
template<typename T> T &control(QObject &root, const QString &path)
{
    // findChild() searches through all levels below an object, so a path may leave out the layers
    // between two names. Naming the row first matters for a name like "numberField", which several
    // rows share: a search from the root could return another row's field.
    QObject *current = &root;
    for (const QString &name : path.split(QLatin1Char('/'))) {
        current = current->findChild<QObject *>(name);
        if (!current) {
            throw std::runtime_error("no control named " + path.toStdString());
        }
    }
    // The last object is cast only after it was found by name, so a control of the wrong type
    // gives a different message from a missing one. T may be a base class, as when a check box is
    // asked for as a QAbstractButton.
    auto *typed = dynamic_cast<T *>(current);
    if (!typed) {
        throw std::runtime_error("control of another type: " + path.toStdString());
    }
    return *typed;
}

// Types an entry the way a user does: replace the text, then press Return to commit it.
void typeEntry(SettingsView &view, const QString &row, const QString &text)
{
    auto &field = control<QLineEdit>(view, row + QStringLiteral("/numberField"));
    // With the old text selected, the first key replaces it. An empty text sends no key at all, so
    // the field still holds its old content when Return arrives.
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
}

void click(SettingsView &view, const QString &path)
{
    // QAbstractButton::click() does nothing on a disabled button, just as for a user. The stepper
    // test relies on this at the ends of a range.
    control<QAbstractButton>(view, path).click();
}

QString fieldText(SettingsView &view, const QString &row)
{
    return control<QLineEdit>(view, row + QStringLiteral("/numberField")).text();
}

// The order counts: the pet picker lists them in this order, so its index 1 selects "moss".
const QList<PetAsset> kPets = {
    {QStringLiteral("viza"), QStringLiteral("ViZa"), QStringLiteral("The built-in kitten"), std::nullopt},
    {QStringLiteral("moss"), QStringLiteral("Moss"), QStringLiteral("A green cat"), std::nullopt},
};

class SettingsViewTest : public ::testing::Test
{
protected:
    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }

    [[nodiscard]] QJsonObject storedObject() const
    {
        QFile file(path());
        // A file that does not exist reads as an empty object, so a size of 0 tells that nothing
        // was written.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // Both callbacks, recording each edit as "field=argument".
    SettingsView::Callbacks recordingCallbacks()
    {
        // These callbacks only record and leave the store untouched, so an edit that reaches them
        // must not show up in the preferences. They append to the fixture's list and hold its
        // address, so a view that has them must not outlive the fixture.
        return {
            .onSettingChanged = [this](const Changes &change) { m_records.append(describe(change)); },
            .onResetPetPosition = [this] { m_records.append(QStringLiteral("onResetPetPosition")); },
        };
    }

    // The given fields of a change as "field=value", by the field names of the keys.
    static QString describe(const Changes &change)
    {
        QStringList given;
        // Walks the schema instead of naming fields here, so a setting added to the schema is
        // described without a change to this function. The order of the output is that of the
        // schema, not that of the edits.
        for (const SettingsSchema::Setting &setting : SettingsSchema::settings()) {
            std::visit(
                [&](const auto &row) {
                    const auto &value = change.*row.field;
                    // A field the change does not give is left out, so an edit that touched more
                    // than its own setting would show up as an extra "field=value" and fail the
                    // comparison.
                    if (!value) {
                        return;
                    }
                    using Value = std::decay_t<decltype(*value)>;
                    QString text;
                    // The bool branch keeps truth values away from QString::number(), which would
                    // print them as 1 and 0. Enumerations go through their own toString(), so
                    // English is recorded as "en"; numbers take the last branch, where a scale of
                    // 1.5 gives "1.5".
                    if constexpr (std::is_same_v<Value, bool>) {
                        text = *value ? QStringLiteral("true") : QStringLiteral("false");
                    } else if constexpr (std::is_enum_v<Value>) {
                        text = toString(*value);
                    } else if constexpr (std::is_same_v<Value, QString>) {
                        text = *value;
                    } else {
                        text = QString::number(*value);
                    }
                    given.append(row.key.mid(kKeyPrefix.size()).toString() + QLatin1Char('=') + text);
                },
                setting);
        }
        return given.join(u' ');
    }

    // Without arguments the view has no callbacks, so its edits go straight to the store. Views
    // made by one test share the fixture's store and therefore follow the same changes.
    std::unique_ptr<SettingsView> makeView(
        SettingsView::Callbacks callbacks = {}, NotificationPermissionStatus status = NotificationPermissionStatus::off)
    {
        auto view = std::make_unique<SettingsView>(m_settings, kPets, status, std::move(callbacks));
        // Fixes the number format, so that expected texts such as "1.2" do not depend on the
        // locale of the machine. The language of the labels is a setting of its own and is chosen
        // through the store.
        view->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        return view;
    }

    // The order of declaration is the order of construction: path() reads m_dir, and the settings
    // are built on m_defaults. Moving one above what it uses would hand it an object that does not
    // exist yet.
    QTemporaryDir m_dir;
    DefaultsStore m_defaults {path()};
    SettingsStore m_settings {m_defaults};
    QStringList m_records;
};

// One user edit with both of its possible results, so that the same row serves for a view with
// callbacks and for one without.
struct EditCase
{
    const char *name;
    std::function<void(SettingsView &)> edit;
    // What the edit stores when it goes to the store.
    Changes stored;
    // The callback it reaches when callbacks are given; none for the two toggles that always
    // go to the store.
    const char *callbackRecord;
};

// Each edit starts from the default preferences and must lead away from them, since setting a
// control to the value it already has would change nothing. The steppers show the defaults: 45
// becomes 46 minutes, a blocking scale of 40 becomes 45 or 35. The size slider counts in tenths,
// so position 15 stores 1.5. The reset button has an empty change because it touches no setting.
const EditCase kEditCases[] = {
    {"LanguagePicker",
        [](SettingsView &v) { control<QComboBox>(v, QStringLiteral("languagePicker")).setCurrentIndex(2); },
        {.language = AppLanguage::english}, "language=en"},
    {"PetPicker", [](SettingsView &v) { control<QComboBox>(v, QStringLiteral("petPicker")).setCurrentIndex(1); },
        {.selectedPetID = QStringLiteral("moss")}, "selectedPetID=moss"},
    {"SizeSlider", [](SettingsView &v) { control<QSlider>(v, QStringLiteral("petScaleSlider")).setValue(15); },
        {.petScale = 1.5}, "petScale=1.5"},
    {"ShowOnLaunchToggle", [](SettingsView &v) { click(v, QStringLiteral("showPetOnLaunchToggle")); },
        {.showPetOnLaunch = false}, nullptr},
    {"LowerDistractionToggle", [](SettingsView &v) { click(v, QStringLiteral("lowerDistractionModeToggle")); },
        {.lowerDistractionMode = true}, nullptr},
    {"ResetButton", [](SettingsView &v) { click(v, QStringLiteral("resetPetPositionButton")); }, {},
        "onResetPetPosition"},
    {"RestRemindersToggle", [](SettingsView &v) { click(v, QStringLiteral("restRemindersToggle")); },
        {.restRemindersEnabled = false}, "restRemindersEnabled=false"},
    {"RestIntervalStepper", [](SettingsView &v) { click(v, QStringLiteral("reminderIntervalRow/increment")); },
        {.reminderIntervalMinutes = 46}, "reminderIntervalMinutes=46"},
    {"RestIntervalField", [](SettingsView &v) { typeEntry(v, QStringLiteral("reminderIntervalRow"), "30"); },
        {.reminderIntervalMinutes = 30}, "reminderIntervalMinutes=30"},
    {"RestBlockingToggle", [](SettingsView &v) { click(v, QStringLiteral("restBlockingToggle")); },
        {.restBlockingEnabled = false}, "restBlockingEnabled=false"},
    {"BlockingDurationStepper", [](SettingsView &v) { click(v, QStringLiteral("restBlockingDurationRow/decrement")); },
        {.restBlockingDurationSeconds = 14}, "restBlockingDurationSeconds=14"},
    {"BlockingScaleUp", [](SettingsView &v) { click(v, QStringLiteral("restBlockingScaleStepper/increment")); },
        {.restBlockingScalePercent = 45}, "restBlockingScalePercent=45"},
    {"BlockingScaleDown", [](SettingsView &v) { click(v, QStringLiteral("restBlockingScaleStepper/decrement")); },
        {.restBlockingScalePercent = 35}, "restBlockingScalePercent=35"},
    {"WaterRemindersToggle", [](SettingsView &v) { click(v, QStringLiteral("waterRemindersToggle")); },
        {.waterRemindersEnabled = false}, "waterRemindersEnabled=false"},
    {"WaterIntervalField", [](SettingsView &v) { typeEntry(v, QStringLiteral("waterIntervalRow"), "120"); },
        {.waterIntervalMinutes = 120}, "waterIntervalMinutes=120"},
    {"SystemNotificationsToggle", [](SettingsView &v) { click(v, QStringLiteral("systemNotificationsToggle")); },
        {.systemNotificationsEnabled = true}, "systemNotificationsEnabled=true"},
    {"BubbleDurationStepper", [](SettingsView &v) { click(v, QStringLiteral("bubbleDurationRow/increment")); },
        {.bubbleDurationSeconds = 7}, "bubbleDurationSeconds=7"},
    {"AutomaticActionsToggle", [](SettingsView &v) { click(v, QStringLiteral("automaticActionsToggle")); },
        {.automaticActionsEnabled = false}, "automaticActionsEnabled=false"},
    {"ActionFrequencyField", [](SettingsView &v) { typeEntry(v, QStringLiteral("automaticActionIntervalRow"), "15"); },
        {.automaticActionIntervalMinutes = 15}, "automaticActionIntervalMinutes=15"},
    {"AutomaticRunningToggle", [](SettingsView &v) { click(v, QStringLiteral("automaticRunningToggle")); },
        {.automaticRunningEnabled = true}, "automaticRunningEnabled=true"},
    {"RunDirectionLeft", [](SettingsView &v) { click(v, QStringLiteral("automaticRunDirectionLeft")); },
        {.automaticRunDirectionMode = AutomaticRunDirectionMode::left}, "automaticRunDirectionMode=left"},
    {"RunDirectionRight", [](SettingsView &v) { click(v, QStringLiteral("automaticRunDirectionRight")); },
        {.automaticRunDirectionMode = AutomaticRunDirectionMode::right}, "automaticRunDirectionMode=right"},
};

// googletest finds this through the argument's type and prints a failing parameter by its name;
// without it the struct would come out as raw bytes.
void PrintTo(const EditCase &edit, std::ostream *out)
{
    *out << edit.name;
}

// The bool of the tuple says whether the view is given callbacks.
class SettingsViewEditTest : public SettingsViewTest, public ::testing::WithParamInterface<std::tuple<EditCase, bool>>
{ };

} // namespace

// Checks that an edit takes exactly one of the two ways. For the rest interval stepper, a view
// with callbacks records "reminderIntervalMinutes=46" and leaves the preferences at their
// defaults; a view without them stores 46 and records nothing.
TEST_P(SettingsViewEditTest, EditGoesToItsCallbackWhenGivenOtherwiseToTheStore)
{
    const auto &[edit, withCallbacks] = GetParam();
    const auto view = makeView(withCallbacks ? recordingCallbacks() : SettingsView::Callbacks {});

    edit.edit(*view);

    // A null record marks an edit that bypasses the callbacks even when they are given, so it is
    // expected in the store both times.
    const bool reachesCallback = withCallbacks && edit.callbackRecord;
    const PetPreferences expected = reachesCallback ? PetPreferences() : PetPreferences().replacing(edit.stored);
    EXPECT_EQ(m_settings.preferences(), expected);
    EXPECT_EQ(m_records, reachesCallback ? QStringList {QString::fromLatin1(edit.callbackRecord)} : QStringList {});
    // A store update writes every setting; an edit kept from the store writes nothing.
    const bool wroteStore = !reachesCallback && edit.stored != Changes {};
    // The count has to follow the number of stored settings. The reset button gives 0 even without
    // callbacks, as its change is empty.
    EXPECT_EQ(storedObject().size(), wroteStore ? 21 : 0);
}

// Combines each edit with both values of the bool. The generator builds the test name from the two
// parts, as in "PetPickerWithCallbacks"; googletest needs these names to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(EveryControl, SettingsViewEditTest,
    ::testing::Combine(::testing::ValuesIn(kEditCases), ::testing::Bool()), [](const auto &info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) ? "WithCallbacks" : "WithoutCallbacks");
    });

// Shows where the limit is applied: the form passes on 500 as typed, the store turns it into 240,
// and the field then shows 240.
TEST_F(SettingsViewTest, TypedValuesOutsideTheRangeReachTheWriteUnchangedAndTheStoreLimitsThem)
{
    struct Case
    {
        const char *row;
        const char *typed;
        const char *fieldName;
        std::function<qint64(const PetPreferences &)> field;
        qint64 stored;
    };
    // The entries leave the range on both sides: -3 and 0 end at the lower limit of 1, the others
    // at the upper one. "1,000" also shows that a group separator is accepted, since it is read as
    // 1000 before it is limited to 120.
    const Case cases[] = {
        {"reminderIntervalRow", "500", "reminderIntervalMinutes", &PetPreferences::reminderIntervalMinutes, 240},
        {"restBlockingDurationRow", "301", "restBlockingDurationSeconds", &PetPreferences::restBlockingDurationSeconds,
            300},
        {"waterIntervalRow", "-3", "waterIntervalMinutes", &PetPreferences::waterIntervalMinutes, 1},
        {"bubbleDurationRow", "0", "bubbleDurationSeconds", &PetPreferences::bubbleDurationSeconds, 1},
        {"automaticActionIntervalRow", "1,000", "automaticActionIntervalMinutes",
            &PetPreferences::automaticActionIntervalMinutes, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const QString row = QString::fromLatin1(c.row);
        {
            m_settings.updateReminderInterval(45);
            const auto view = makeView();
            typeEntry(*view, row, QString::fromLatin1(c.typed));
            EXPECT_EQ(c.field(m_settings.preferences()), c.stored);
            EXPECT_EQ(fieldText(*view, row), QString::number(c.stored));
        }
        {
            // Like the program's own callbacks: record the argument, then store it.
            m_records.clear();
            // Puts the rest interval back after the first block left it at 240. The other rows
            // start here from the limit already stored, so for them the update changes nothing and
            // the field still has to give up the typed text.
            m_settings.updateReminderInterval(45);
            SettingsView::Callbacks callbacks;
            callbacks.onSettingChanged = [this](const Changes &change) {
                m_records.append(describe(change));
                m_settings.update(change);
            };
            // The callbacks are copied into the view, which then stores through them, so what the
            // form shows afterwards comes from the callback's own update.
            const auto view = makeView(callbacks);

            typeEntry(*view, row, QString::fromLatin1(c.typed));

            // Reads the entry as an English number, as the form does, so that "1,000" is expected
            // in the record as 1000 and not as the text.
            const qint64 typed = QLocale(QLocale::English).toLongLong(QString::fromLatin1(c.typed));
            EXPECT_EQ(
                m_records, QStringList {QString::fromLatin1(c.fieldName) + QLatin1Char('=') + QString::number(typed)});
            EXPECT_EQ(c.field(m_settings.preferences()), c.stored);
            EXPECT_EQ(fieldText(*view, row), QString::number(c.stored));
        }
    }
}

TEST_F(SettingsViewTest, EntryLimitedBackToTheStoredValueStillShowsTheStoredValue)
{
    m_settings.updateReminderInterval(240);
    const auto view = makeView();

    // The store publishes nothing here, since the limited record equals the old one.
    typeEntry(*view, QStringLiteral("reminderIntervalRow"), QStringLiteral("500"));

    EXPECT_EQ(m_settings.preferences().reminderIntervalMinutes(), 240);
    // With no change published, the field cannot wait for the store to correct it: after the
    // commit it has to take the stored value by itself, or it would go on showing 500.
    EXPECT_EQ(fieldText(*view, QStringLiteral("reminderIntervalRow")), QStringLiteral("240"));
}

// A rejected entry must leave no trace in the store, the callbacks or the file, and the field
// returns to the default of 6.
TEST_F(SettingsViewTest, EntryThatIsNotAnIntegerChangesNothing)
{
    // "4.5" and "12abc" begin with digits but must not be read as 4 or 12. The last entry has 20
    // digits, more than a 64-bit integer can hold, so it counts as no number instead of being
    // limited to the upper end.
    const char *const entries[] = {"abc", "", " ", "4.5", "12abc", "99999999999999999999"};
    for (const bool withCallbacks : {false, true}) {
        const auto view = makeView(withCallbacks ? recordingCallbacks() : SettingsView::Callbacks {});
        for (const char *entry : entries) {
            SCOPED_TRACE(std::string(entry) + (withCallbacks ? " with callbacks" : " without callbacks"));

            typeEntry(*view, QStringLiteral("bubbleDurationRow"), QString::fromLatin1(entry));

            EXPECT_EQ(m_settings.preferences(), PetPreferences());
            EXPECT_TRUE(m_records.isEmpty());
            // A store update would create the file, so its absence shows that not even an
            // unchanged record was written.
            EXPECT_FALSE(QFile::exists(path()));
            EXPECT_EQ(fieldText(*view, QStringLiteral("bubbleDurationRow")), QStringLiteral("6"));
        }
    }
}

// The store decides what the form shows. When a callback declines an edit by storing nothing, the
// control has to return to the stored value by itself, as no change in the store will prompt it.
TEST_F(SettingsViewTest, WithACallbackThatStoresNothingTheFormKeepsShowingTheStore)
{
    const auto view = makeView(recordingCallbacks());

    typeEntry(*view, QStringLiteral("reminderIntervalRow"), QStringLiteral("30"));
    // The click has already flipped the check box by the time the callback runs, so the form must
    // set it back.
    click(*view, QStringLiteral("restRemindersToggle"));
    control<QSlider>(*view, QStringLiteral("petScaleSlider")).setValue(20);

    EXPECT_EQ(m_records.size(), 3);
    EXPECT_EQ(fieldText(*view, QStringLiteral("reminderIntervalRow")), QStringLiteral("45"));
    EXPECT_TRUE(control<QCheckBox>(*view, QStringLiteral("restRemindersToggle")).isChecked());
    // The slider was moved to 20, a scale of 2.0, and is back at 10 for the stored 1.0.
    EXPECT_EQ(control<QSlider>(*view, QStringLiteral("petScaleSlider")).value(), 10);
}

namespace {

// A text of the form with the function that reads it and its wording in both languages.
struct LabelCase
{
    const char *what;
    std::function<QString(SettingsView &)> text;
    const char *english;
    const char *chinese;
};

// The returned function keeps the pointer, not a copy of the text, so the path must outlive it.
// The string literals in the table do; the same holds for the helpers below that take a name.
std::function<QString(SettingsView &)> labelText(const char *path)
{
    return [path](SettingsView &v) { return control<QLabel>(v, QString::fromLatin1(path)).text(); };
}

// Serves toggles, the reset button and the direction segments alike, since they share the base
// class that holds the text.
std::function<QString(SettingsView &)> buttonText(const char *path)
{
    return [path](SettingsView &v) { return control<QAbstractButton>(v, QString::fromLatin1(path)).text(); };
}

std::function<QString(SettingsView &)> sectionTitle(const char *path)
{
    return [path](SettingsView &v) { return control<QGroupBox>(v, QString::fromLatin1(path)).title(); };
}

std::function<QString(SettingsView &)> rowTitle(const char *row)
{
    return [row](SettingsView &v) { return control<TimeValueControl>(v, QString::fromLatin1(row)).title(); };
}

std::function<QString(SettingsView &)> rowUnit(const char *row)
{
    return [row](SettingsView &v) { return control<TimeValueControl>(v, QString::fromLatin1(row)).unit(); };
}

// The entries are told apart by position: 0 follows the system, 1 is Chinese and 2 is English.
std::function<QString(SettingsView &)> languageEntry(int index)
{
    return [index](SettingsView &v) { return control<QComboBox>(v, QStringLiteral("languagePicker")).itemText(index); };
}

// The expected texts hold for a view with default preferences and notifications off: the blocking
// scale label contains the default of 40 percent, and the status line names the status. The names
// of the two languages read the same in both columns, while the entry for the system is
// translated. Chinese uses a full-width colon and no space before the percent sign.
const LabelCase kLabelCases[] = {
    {"window title", [](SettingsView &v) { return v.windowTitle(); }, "Settings", "设置"},
    {"pet section", sectionTitle("petSection"), "Pet", "宠物"},
    {"language label", labelText("languageLabel"), "Language", "语言"},
    {"system entry", languageEntry(0), "System", "跟随系统"},
    {"chinese entry", languageEntry(1), "中文", "中文"},
    {"english entry", languageEntry(2), "English", "English"},
    {"pet label", labelText("petLabel"), "Pet", "宠物"},
    {"size label", labelText("petSizeLabel"), "Size", "大小"},
    {"show on launch", buttonText("showPetOnLaunchToggle"), "Show pet on launch", "启动时显示宠物"},
    {"lower distraction", buttonText("lowerDistractionModeToggle"), "Lower-distraction mode", "低干扰模式"},
    {"reset", buttonText("resetPetPositionButton"), "Reset pet position", "重置宠物位置"},
    {"reminders section", sectionTitle("remindersSection"), "Reminders", "提醒"},
    {"rest reminders", buttonText("restRemindersToggle"), "Enable rest reminders", "开启休息提醒"},
    {"rest interval", rowTitle("reminderIntervalRow"), "Rest interval", "休息间隔"},
    {"rest interval unit", rowUnit("reminderIntervalRow"), "min", "分钟"},
    {"rest blocking", buttonText("restBlockingToggle"), "Enlarge pet during rest", "休息时放大挡屏"},
    {"blocking duration", rowTitle("restBlockingDurationRow"), "Blocking duration", "挡屏时长"},
    {"blocking duration unit", rowUnit("restBlockingDurationRow"), "sec", "秒"},
    {"blocking scale", labelText("restBlockingScaleLabel"), "Blocking scale: 40 %", "挡屏比例：40%"},
    {"water reminders", buttonText("waterRemindersToggle"), "Enable water reminders", "开启喝水提醒"},
    {"water interval", rowTitle("waterIntervalRow"), "Water interval", "喝水间隔"},
    {"water interval unit", rowUnit("waterIntervalRow"), "min", "分钟"},
    {"system notifications", buttonText("systemNotificationsToggle"), "System notifications", "系统通知"},
    {"notification status", labelText("notificationStatusLabel"), "Notifications off", "通知已关闭"},
    {"behavior section", sectionTitle("behaviorSection"), "Behavior", "行为"},
    {"bubble duration", rowTitle("bubbleDurationRow"), "Bubble duration", "气泡显示时长"},
    {"bubble duration unit", rowUnit("bubbleDurationRow"), "sec", "秒"},
    {"automatic actions", buttonText("automaticActionsToggle"), "Enable automatic actions", "开启自动动作"},
    {"action frequency", rowTitle("automaticActionIntervalRow"), "Action frequency", "动作频率"},
    {"action frequency unit", rowUnit("automaticActionIntervalRow"), "min", "分钟"},
    {"automatic running", buttonText("automaticRunningToggle"), "Enable automatic running", "开启自动跑动"},
    {"run direction", labelText("automaticRunDirectionLabel"), "Run direction", "跑动方向"},
    {"left segment", buttonText("automaticRunDirectionLeft"), "Left", "向左"},
    {"right segment", buttonText("automaticRunDirectionRight"), "Right", "向右"},
    {"random segment", buttonText("automaticRunDirectionRandom"), "Random", "随机"},
};

// Reads the texts through the view at the moment of the call, so the same table can be checked
// again after a change of language. The name of the entry goes into the message, because a failing
// text alone may not tell which control it came from.
void expectLabels(SettingsView &view, bool chinese)
{
    for (const LabelCase &c : kLabelCases) {
        EXPECT_EQ(c.text(view), QString::fromUtf8(chinese ? c.chinese : c.english)) << c.what;
    }
}

} // namespace

// Goes from English to Chinese and back in one view, so a label set only at construction would
// fail the second check and one that changes only once would fail the third.
TEST_F(SettingsViewTest, ChoosingALanguageRelabelsTheWholeFormAtOnce)
{
    m_settings.updateLanguage(AppLanguage::english);
    const auto view = makeView();
    auto &picker = control<QComboBox>(*view, QStringLiteral("languagePicker"));
    EXPECT_EQ(picker.currentIndex(), 2);
    {
        SCOPED_TRACE("english");
        expectLabels(*view, false);
    }

    // Without callbacks the choice goes to the store, and the form relabels when that change comes
    // back, all before setCurrentIndex() returns.
    picker.setCurrentIndex(1);
    {
        SCOPED_TRACE("chinese");
        EXPECT_EQ(m_settings.preferences().language(), AppLanguage::chinese);
        expectLabels(*view, true);
    }

    picker.setCurrentIndex(2);
    {
        SCOPED_TRACE("english again");
        expectLabels(*view, false);
    }
}

// Collects the texts from the widgets instead of from a table, so a new label or button is covered
// without being listed. A kind of widget not gathered below needs a loop of its own.
TEST_F(SettingsViewTest, ChineseFormUsesFullWidthPunctuationBesideChineseCharacters)
{
    m_settings.updateLanguage(AppLanguage::chinese);
    const auto view = makeView();
    QStringList texts = {view->windowTitle()};
    for (const QLabel *label : view->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    // Includes the toggles and segments as well as the push button, since all of them derive from
    // QAbstractButton.
    for (const QAbstractButton *button : view->findChildren<QAbstractButton *>()) {
        texts.append(button->text());
    }
    for (const QGroupBox *section : view->findChildren<QGroupBox *>()) {
        texts.append(section->title());
    }
    for (const QComboBox *picker : view->findChildren<QComboBox *>()) {
        for (int index = 0; index < picker->count(); ++index) {
            texts.append(picker->itemText(index));
        }
    }
    // std::as_const() keeps the loop from detaching the list, which a range loop over a non-const
    // Qt container may do.
    for (const QString &text : std::as_const(texts)) {
        SCOPED_TRACE(text.toStdString());
        const QStringList found = asciiPunctuationBesideChinese(text);
        EXPECT_TRUE(found.isEmpty()) << found.join(u'|').toStdString();
    }
}

TEST_F(SettingsViewTest, ChoosingSystemRelabelsAfterTheSystemLanguages)
{
    // The result depends on the machine, so the test asks which language the system setting stands
    // for. On a Chinese system the form starts in English and must end in Chinese; otherwise it
    // goes the other way.
    const bool systemIsChinese = resolved(AppLanguage::system) == AppLanguage::chinese;
    // Start from the other language, so that following the system must relabel.
    m_settings.updateLanguage(systemIsChinese ? AppLanguage::english : AppLanguage::chinese);
    const auto view = makeView();
    expectLabels(*view, !systemIsChinese);

    control<QComboBox>(*view, QStringLiteral("languagePicker")).setCurrentIndex(0);

    // The store keeps the choice to follow the system, not the language it currently leads to.
    EXPECT_EQ(m_settings.preferences().language(), AppLanguage::system);
    expectLabels(*view, systemIsChinese);
}

// A status can arrive in two ways, at construction and through the setter, and both must give the
// same line. The long-lived view also goes through the statuses one after another, so a text left
// over from the previous one would show.
TEST_F(SettingsViewTest, NotificationStatusLineNamesTheStatus)
{
    m_settings.updateLanguage(AppLanguage::english);
    const auto view = makeView();
    for (const NotificationStatusText &c : kNotificationStatusTexts) {
        SCOPED_TRACE(toString(c.status).toStdString());
        const auto built = makeView({}, c.status);
        auto &builtLine = control<QLabel>(*built, QStringLiteral("notificationStatusLabel"));
        EXPECT_EQ(builtLine.text(), QString::fromUtf8(c.english));

        view->setNotificationPermissionStatus(c.status);
        EXPECT_EQ(view->notificationPermissionStatus(), c.status);
        auto &line = control<QLabel>(*view, QStringLiteral("notificationStatusLabel"));
        EXPECT_EQ(line.text(), QString::fromUtf8(c.english));
        // The same label object is read again, so the line must be reworded in place and the form
        // must remember its status while the language changes.
        m_settings.updateLanguage(AppLanguage::chinese);
        EXPECT_EQ(line.text(), QString::fromUtf8(c.chinese));
        // The next round expects English texts from both views again.
        m_settings.updateLanguage(AppLanguage::english);
    }
}

TEST_F(SettingsViewTest, BlockingScaleShowsAnyStoredPercentAndStepsByFiveWithinTheRange)
{
    // 42 is no multiple of five: the form has to show it as stored, and a step adds to it, giving
    // 47 and not the next multiple, 45.
    m_settings.updateRestBlockingScale(42);
    const auto view = makeView();
    auto &label = control<QLabel>(*view, QStringLiteral("restBlockingScaleLabel"));
    EXPECT_EQ(label.text(), QStringLiteral("Blocking scale: 42 %"));

    click(*view, QStringLiteral("restBlockingScaleStepper/increment"));
    EXPECT_EQ(m_settings.preferences().restBlockingScalePercent(), 47);
    EXPECT_EQ(label.text(), QStringLiteral("Blocking scale: 47 %"));

    m_settings.updateLanguage(AppLanguage::chinese);
    EXPECT_EQ(label.text(), QStringLiteral("挡屏比例：47%"));
}

// A step that would pass the end of a range stops on it, and at the end itself the button is
// disabled. From 87 a step of 5 would give 92, so 90 is expected; from 13 it would give 8, so 10.
TEST_F(SettingsViewTest, SteppersMoveByTheirStepAndStopAtTheRangeEnds)
{
    struct Case
    {
        const char *stepper;
        std::function<void(SettingsStore &, qint64)> set;
        std::function<qint64(const PetPreferences &)> field;
        qint64 start;
        const char *button;
        qint64 expected;
    };
    // These give the update functions of the store one common signature, so that the table can
    // name the one to start from.
    const auto scale = [](SettingsStore &s, qint64 v) { s.updateRestBlockingScale(v); };
    const auto interval = [](SettingsStore &s, qint64 v) { s.updateReminderInterval(v); };
    const auto water = [](SettingsStore &s, qint64 v) { s.updateWaterInterval(v); };
    const auto actions = [](SettingsStore &s, qint64 v) { s.updateAutomaticActionInterval(v); };
    const auto bubble = [](SettingsStore &s, qint64 v) { s.updateBubbleDuration(v); };
    const auto duration = [](SettingsStore &s, qint64 v) { s.updateRestBlockingDuration(v); };
    // A row whose expected value equals its start stands for a button at the end of its range,
    // which must be disabled and record nothing. The row from 239 to 240 checks that the last full
    // step is still possible.
    const Case cases[] = {
        {"restBlockingScaleStepper", scale, &PetPreferences::restBlockingScalePercent, 42, "decrement", 37},
        {"restBlockingScaleStepper", scale, &PetPreferences::restBlockingScalePercent, 87, "increment", 90},
        {"restBlockingScaleStepper", scale, &PetPreferences::restBlockingScalePercent, 13, "decrement", 10},
        {"restBlockingScaleStepper", scale, &PetPreferences::restBlockingScalePercent, 90, "increment", 90},
        {"restBlockingScaleStepper", scale, &PetPreferences::restBlockingScalePercent, 10, "decrement", 10},
        {"reminderIntervalRow", interval, &PetPreferences::reminderIntervalMinutes, 239, "increment", 240},
        {"reminderIntervalRow", interval, &PetPreferences::reminderIntervalMinutes, 240, "increment", 240},
        {"reminderIntervalRow", interval, &PetPreferences::reminderIntervalMinutes, 1, "decrement", 1},
        {"waterIntervalRow", water, &PetPreferences::waterIntervalMinutes, 480, "increment", 480},
        {"automaticActionIntervalRow", actions, &PetPreferences::automaticActionIntervalMinutes, 120, "increment", 120},
        {"bubbleDurationRow", bubble, &PetPreferences::bubbleDurationSeconds, 60, "increment", 60},
        {"restBlockingDurationRow", duration, &PetPreferences::restBlockingDurationSeconds, 300, "increment", 300},
    };
    const auto view = makeView(recordingCallbacks());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stepper) + " from " + std::to_string(c.start) + " " + c.button);
        m_records.clear();
        // The view already exists, so it learns the starting value through the store, and the
        // button has to be enabled or disabled to match before it is looked at. Setting the start
        // is no edit and must add no record.
        c.set(m_settings, c.start);
        auto &button = control<QAbstractButton>(
            *view, QString::fromLatin1(c.stepper) + QLatin1Char('/') + QString::fromLatin1(c.button));
        const bool moves = c.expected != c.start;
        EXPECT_EQ(button.isEnabled(), moves);

        button.click();

        // The recording callbacks keep the store as it was; the value stepped to is the argument.
        EXPECT_EQ(m_records.size(), moves ? 1 : 0);
        if (moves) {
            EXPECT_TRUE(m_records.constFirst().endsWith(QLatin1Char('=') + QString::number(c.expected)))
                << m_records.constFirst().toStdString();
        }
        EXPECT_EQ(c.field(m_settings.preferences()), c.start);
    }
}

// The slider and the label are coarser than the stored scale. Showing 1.23 moves the slider to 12,
// and if that movement were taken for an edit, the store would end up with 1.2.
TEST_F(SettingsViewTest, SizeShowsOneDecimalOfTheStoredScaleWithoutWritingItBack)
{
    struct Case
    {
        double scale;
        QLocale locale;
        const char *shown;
        int sliderPosition;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Both displays round to the nearest tenth: 2.47 gives "2.5" and position 25. The German case
    // repeats 1.23 to check the decimal comma.
    const Case cases[] = {
        {1.23, english, "1.2", 12},
        {1.0, english, "1.0", 10},
        {0.5, english, "0.5", 5},
        {3.0, english, "3.0", 30},
        {2.47, english, "2.5", 25},
        {1.23, QLocale(QLocale::German, QLocale::Germany), "1,2", 12},
    };
    const auto view = makeView();
    auto &shown = control<QLabel>(*view, QStringLiteral("petScaleValueLabel"));
    auto &slider = control<QSlider>(*view, QStringLiteral("petScaleSlider"));
    // The slider counts in tenths, so its range of 5 to 30 covers scales from 0.5 to 3.0.
    EXPECT_EQ(slider.minimum(), 5);
    EXPECT_EQ(slider.maximum(), 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        view->setLocale(c.locale);
        m_settings.updatePetScale(c.scale);

        EXPECT_EQ(shown.text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(slider.value(), c.sliderPosition);
        // Compared exactly, as the stored number must come through untouched.
        EXPECT_EQ(m_settings.preferences().petScale(), c.scale);
    }
}

// An unknown id is kept, not replaced by the first pet: the picker shows no selection, and the pet
// is selected as soon as a list contains it.
TEST_F(SettingsViewTest, PetPickerShowsNoSelectionForAnIdThatNamesNoPet)
{
    m_settings.updateSelectedPetID(QStringLiteral("ghost"));
    // Anything the view writes from here on shows as a new file.
    ASSERT_TRUE(QFile::remove(path()));
    const auto view = makeView(recordingCallbacks());
    auto &picker = control<QComboBox>(*view, QStringLiteral("petPicker"));
    ASSERT_EQ(picker.count(), 2);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("ViZa"));
    // The item carries the id as its data, apart from the displayed name, so the stored id can be
    // matched to an entry.
    EXPECT_EQ(picker.itemData(1).toString(), QStringLiteral("moss"));

    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(m_settings.preferences().selectedPetID(), QStringLiteral("ghost"));

    QList<PetAsset> withGhost = kPets;
    withGhost.append({QStringLiteral("ghost"), QStringLiteral("Ghost"), QString(), std::nullopt});
    view->setAvailablePets(withGhost);
    // Refilling the picker changes its current index along the way. None of this is a user's
    // choice, so the stored id must survive it; the checks at the end confirm that nothing was
    // recorded or written.
    EXPECT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.currentIndex(), 2);

    view->setAvailablePets(kPets);
    EXPECT_EQ(picker.currentIndex(), -1);
    view->setAvailablePets({});
    // With no pets at all the picker is empty, and the stored id still stays.
    EXPECT_EQ(picker.count(), 0);

    EXPECT_EQ(m_settings.preferences().selectedPetID(), QStringLiteral("ghost"));
    EXPECT_TRUE(m_records.isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
}

// Covers the direction from the store to the form: a setting changed outside the form must appear
// in it without being reported back as an edit, which could otherwise send the change round in a
// circle.
TEST_F(SettingsViewTest, FormFollowsChangesMadeElsewhereWithoutCallingBack)
{
    struct Case
    {
        const char *what;
        std::function<void(SettingsStore &)> change;
        std::function<bool(SettingsView &)> shows;
    };
    const auto checked = [](const char *path) {
        return [path](SettingsView &v) { return control<QAbstractButton>(v, QString::fromLatin1(path)).isChecked(); };
    };
    // The cases share one view and build on each other. Switching notifications off needs the case
    // before it, since they start switched off and the form would already show the result.
    const Case cases[] = {
        {"lower distraction from the tray", [](SettingsStore &s) { s.updateLowerDistractionMode(true); },
            checked("lowerDistractionModeToggle")},
        {"notifications switched on", [](SettingsStore &s) { s.updateSystemNotificationsEnabled(true); },
            checked("systemNotificationsToggle")},
        {"notifications switched off after a refusal",
            [](SettingsStore &s) { s.updateSystemNotificationsEnabled(false); },
            [](SettingsView &v) {
                return !control<QCheckBox>(v, QStringLiteral("systemNotificationsToggle")).isChecked();
            }},
        {"rest interval", [](SettingsStore &s) { s.updateReminderInterval(30); },
            [](SettingsView &v) {
                return fieldText(v, QStringLiteral("reminderIntervalRow")) == QStringLiteral("30");
            }},
        {"pet scale", [](SettingsStore &s) { s.updatePetScale(2.0); },
            [](SettingsView &v) {
                return control<QSlider>(v, QStringLiteral("petScaleSlider")).value() == 20
                    && control<QLabel>(v, QStringLiteral("petScaleValueLabel")).text() == QStringLiteral("2.0");
            }},
        {"selected pet", [](SettingsStore &s) { s.updateSelectedPetID(QStringLiteral("moss")); },
            [](SettingsView &v) { return control<QComboBox>(v, QStringLiteral("petPicker")).currentIndex() == 1; }},
        {"language", [](SettingsStore &s) { s.updateLanguage(AppLanguage::chinese); },
            [](SettingsView &v) {
                return v.windowTitle() == QStringLiteral("设置")
                    && control<QComboBox>(v, QStringLiteral("languagePicker")).currentIndex() == 1;
            }},
        {"run direction", [](SettingsStore &s) { s.updateAutomaticRunDirectionMode(AutomaticRunDirectionMode::left); },
            [](SettingsView &v) {
                return control<QAbstractButton>(v, QStringLiteral("automaticRunDirectionLeft")).isChecked()
                    && !control<QAbstractButton>(v, QStringLiteral("automaticRunDirectionRandom")).isChecked();
            }},
        {"blocking scale", [](SettingsStore &s) { s.updateRestBlockingScale(65); },
            [](SettingsView &v) {
                // In Chinese since the language case above.
                return control<QLabel>(v, QStringLiteral("restBlockingScaleLabel")).text() == u"挡屏比例：65%";
            }},
        {"running switched on", [](SettingsStore &s) { s.updateAutomaticRunningEnabled(true); },
            checked("automaticRunningToggle")},
    };
    const auto view = makeView(recordingCallbacks());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Guards against a case that passes without testing anything, because the form showed the
        // expected state from the start.
        EXPECT_FALSE(c.shows(*view)) << "already shown before the change";

        c.change(m_settings);

        EXPECT_TRUE(c.shows(*view));
    }
    // Checked once after the loop: the records were not cleared in between, so an echo from an
    // earlier case would still be here.
    EXPECT_TRUE(m_records.isEmpty()) << m_records.join(u' ').toStdString();
}

TEST_F(SettingsViewTest, SectionsAndRowsComeInOrderInsideTheFixedWidth)
{
    // Listed from top to bottom, a section before its rows. Names that share a line cannot both
    // stand here, because each top must lie strictly below the one before; a label and its control
    // on one line count as one entry.
    const char *const order[] = {
        "petSection",
        "languagePicker",
        "petPicker",
        "petSizeLabel",
        "petScaleSlider",
        "showPetOnLaunchToggle",
        "lowerDistractionModeToggle",
        "resetPetPositionButton",
        "remindersSection",
        "restRemindersToggle",
        "reminderIntervalRow",
        "restBlockingToggle",
        "restBlockingDurationRow",
        "restBlockingScaleLabel",
        "waterRemindersToggle",
        "waterIntervalRow",
        "systemNotificationsToggle",
        "notificationStatusLabel",
        "behaviorSection",
        "bubbleDurationRow",
        "automaticActionsToggle",
        "automaticActionIntervalRow",
        "automaticRunningToggle",
        "automaticRunDirectionSegments",
    };
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::chinese}) {
        SCOPED_TRACE(toString(language).toStdString());
        m_settings.updateLanguage(language);
        const auto view = makeView();
        // Showing the window lays out the rows, so that positions and visibility can be read. Both
        // languages are tried, as their texts differ in length and must fit the same width.
        view->show();

        EXPECT_TRUE(view->isWindow());
        EXPECT_EQ(view->width(), SettingsView::kFormWidth);
        // The width is fixed, so content that needs more would not widen the window; the size hint
        // reveals it.
        EXPECT_LE(view->minimumSizeHint().width(), SettingsView::kFormWidth) << "the content does not fit";
        // Starts above the window, so that a first widget at 0 would pass.
        int previousTop = -1;
        for (const char *name : order) {
            const auto &widget = control<QWidget>(*view, QString::fromLatin1(name));
            EXPECT_TRUE(widget.isVisible()) << name;
            EXPECT_TRUE(widget.isEnabled()) << name;
            // Rows lie inside sections, so their own coordinates start anew in each one. Mapped to
            // the window, they can be compared with each other and with its edges.
            const QRect frame(widget.mapTo(view.get(), QPoint(0, 0)), widget.size());
            EXPECT_GT(frame.top(), previousTop) << name;
            EXPECT_LE(frame.right(), SettingsView::kFormWidth) << name;
            EXPECT_LE(frame.bottom(), view->height()) << name;
            previousTop = frame.top();
        }
    }
}

// The key is sent directly to the window or to a child, and closes the window from either. The
// number field and the picker handle keys of their own and must not keep Escape to themselves.
TEST_F(SettingsViewTest, EscapeClosesTheWindowWhereverTheFocusIs)
{
    const auto view = makeView();
    for (const char *focused : {"", "reminderIntervalRow/numberField", "languagePicker"}) {
        SCOPED_TRACE(focused);
        // Shown again in each round, since the round before closed it. Closing only hides the
        // window, and the view can go on being used.
        view->show();
        // The empty name stands for the window itself, which the lookup could not find as its own
        // child.
        QWidget *target = *focused == '\0' ? view.get() : &control<QWidget>(*view, QString::fromLatin1(focused));
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(view->isVisible());
    }
    view->show();
    QTest::keyClick(view.get(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(view->isVisible()) << "only Escape alone closes it";
}

TEST_F(SettingsViewTest, RunsOnShownEachTimeTheWindowIsShown)
{
    const auto view = makeView();
    int shown = 0;
    // Expected to run before show() returns, as the count is read right after it with no event
    // loop in between. Hiding must not count.
    view->setOnShown([&] { ++shown; });

    view->show();
    EXPECT_EQ(shown, 1);
    view->hide();
    view->show();
    EXPECT_EQ(shown, 2);
}

TEST_F(SettingsViewTest, HeightFollowsTheContentWhenTheFontGrows)
{
    const auto view = makeView();
    view->show();
    const int before = view->height();
    // The font is enlarged relative to the current one, so the test does not depend on the size
    // the platform starts with.
    QFont larger = view->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.25);

    view->setFont(larger);

    // Read right after setFont(), so the window has to take its new height at once and not on a
    // later pass of the event loop.
    EXPECT_GT(view->height(), before);
    const auto &last = control<QWidget>(*view, QStringLiteral("automaticRunDirectionSegments"));
    // Growing is not enough by itself: the last row, mapped to the window, must still end inside
    // it.
    EXPECT_LE(QRect(last.mapTo(view.get(), QPoint(0, 0)), last.size()).bottom(), view->height());
}
