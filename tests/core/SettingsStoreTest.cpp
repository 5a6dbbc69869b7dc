/*
 * Checks how SettingsStore reads preferences from a DefaultsStore, clamps them, announces changes
 * and writes them back, using a JSON file in a temporary directory. A test prepares the stored
 * values first and then builds the SettingsStore, because they are picked up at construction.
 * Expected results are written as Changes, the differences from a default PetPreferences. Loading
 * must leave the file alone, while an update puts the new value in force, emits preferencesChanged
 * where due, and then writes the whole set of keys. What an update saved is read back through the
 * raw JSON or a second DefaultsStore on the same path.
 */
#include "core/SettingsStore.h"

#include "platform/DefaultsStore.h"
#include "tests/support/EveryPreferenceChanged.h"
#include "tests/support/PreferencesPrinters.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Changes = PetPreferences::Changes;

// GoogleTest builds a new fixture for each test, so each test gets its own empty directory. Tests
// that loop over cases share one directory and have to remove the file themselves between cases.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // The file does not exist until something writes it, and several tests rely on that to tell
    // whether a save has happened.
    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }

    // A file that cannot be opened gives an empty array, so a before and after comparison also
    // holds when the file is absent both times.
    [[nodiscard]] QByteArray fileContents() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Missing or malformed JSON ends up as an empty object, so a size check against the number of
    // keys fails when nothing was saved.
    [[nodiscard]] QJsonObject storedObject() const { return QJsonDocument::fromJson(fileContents()).object(); }

    QTemporaryDir m_dir;
};

// The kind of JSON value a key must have on disk. It selects which checks
// UpdateWritesEveryKeyWithItsType runs on that key.
enum class StoredType
{
    integer,
    boolean,
    // Kept apart from integer although JSON has a single number type: the two are told apart by
    // the DefaultsStore getter used to read them back.
    floatingPoint,
    string
};

// One row of the table below. The position of a row matters as well, because expectedText in
// UpdateWritesEveryKeyWithItsType is matched to it by index.
struct StoredKey
{
    const char *key;
    StoredType type;
};

// What the file must hold after an update, spelled out here rather than taken from the store.
constexpr StoredKey kStoredKeys[] = {
    {"settings.reminderIntervalMinutes", StoredType::integer},
    {"settings.restRemindersEnabled", StoredType::boolean},
    {"settings.restBlockingEnabled", StoredType::boolean},
    {"settings.restBlockingDurationSeconds", StoredType::integer},
    {"settings.restBlockingScalePercent", StoredType::integer},
    {"settings.waterRemindersEnabled", StoredType::boolean},
    {"settings.waterIntervalMinutes", StoredType::integer},
    {"settings.bubbleDurationSeconds", StoredType::integer},
    {"settings.automaticActionsEnabled", StoredType::boolean},
    {"settings.automaticActionIntervalMinutes", StoredType::integer},
    {"settings.automaticRunningEnabled", StoredType::boolean},
    {"settings.automaticRunDirectionMode", StoredType::string},
    {"settings.petScale", StoredType::floatingPoint},
    {"settings.showPetOnLaunch", StoredType::boolean},
    {"settings.systemNotificationsEnabled", StoredType::boolean},
    {"settings.lowerDistractionMode", StoredType::boolean},
    {"settings.language", StoredType::string},
    {"settings.selectedPetID", StoredType::string},
    {"settings.countTimeAwayAsBreak", StoredType::boolean},
    {"settings.awayThresholdMinutes", StoredType::integer},
    {"settings.holdRestRemindersWhileFullscreen", StoredType::boolean},
};

// The key names are plain ASCII literals, so the Latin-1 conversion keeps them unchanged.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

// Building a store must not persist the defaults. Both the file and the DefaultsStore in memory
// are checked, so a default that was set but not yet flushed would show up too.
TEST_F(SettingsStoreTest, FreshStoreHoldsTheDefaultsAndWritesNothing)
{
    DefaultsStore defaults(path());
    const SettingsStore store(defaults);
    EXPECT_EQ(store.preferences(), PetPreferences());
    EXPECT_FALSE(QFile::exists(path()));
    for (const StoredKey &stored : kStoredKeys) {
        EXPECT_FALSE(defaults.hasObjectForKey(key(stored.key))) << stored.key;
    }
}

// Each case puts at most one value into an otherwise empty store and compares the complete
// preferences, so a bad value must neither be taken over nor disturb its neighbours. Out of range
// numbers go to the nearest bound: a reminder interval of 0 becomes 1 and 1000 becomes 240.
// Unknown language or direction texts give the default instead, and the match is case sensitive:
// "EN" and "Left" are refused, "en" and "left" accepted.
TEST_F(SettingsStoreTest, LoadsEachStoredValueByItsReadRule)
{
    using Prepare = std::function<void(DefaultsStore &)>;
    // The returned closure runs after this helper has finished, so name and value are captured by
    // copy. The helpers below do the same.
    const auto integer = [](const char *name, qint64 value) -> Prepare {
        return [=](DefaultsStore &d) { d.setInteger(value, key(name)); };
    };
    // Writes a floating point number, while the pet scale case that uses the integer helper shows
    // that a stored 2 is read as 2.0.
    const auto floating = [](const char *name, double value) -> Prepare {
        return [=](DefaultsStore &d) { d.setDouble(value, key(name)); };
    };
    // Stores a real boolean. The case with "abc" in showPetOnLaunch goes through the text helper
    // and must load as false, although the default of that flag is true.
    const auto boolean = [](const char *name, bool value) -> Prepare {
        return [=](DefaultsStore &d) { d.setBool(value, key(name)); };
    };
    // Also used to put text where a number belongs. There "abc" gives the same result as a stored
    // 0: 1 for the reminder interval and 0.5 for the pet scale, not the defaults 45 and 1.0.
    const auto text = [](const char *name, const char *value) -> Prepare {
        return [=](DefaultsStore &d) { d.setString(QString::fromUtf8(value), DefaultsKey(key(name))); };
    };
    // The label is only for failure messages; prepare fills the store before SettingsStore sees
    // it.
    struct Case
    {
        const char *label;
        Prepare prepare;
        // Only the fields that differ from the defaults are named. An empty {} therefore means
        // that the stored value was rejected and the default stayed.
        Changes expected;
    };
    // The two absent cases store nothing and spell out a default, "viza" and 5. An absent key is
    // thus kept apart from an empty pet id, which stays empty, and from an away threshold of 0,
    // which is clamped to 1.
    const Case cases[] = {
        {"reminder 0 is a real 0", integer("settings.reminderIntervalMinutes", 0), {.reminderIntervalMinutes = 1}},
        {"reminder 1000", integer("settings.reminderIntervalMinutes", 1000), {.reminderIntervalMinutes = 240}},
        {"reminder abc", text("settings.reminderIntervalMinutes", "abc"), {.reminderIntervalMinutes = 1}},
        {"reminder 30", integer("settings.reminderIntervalMinutes", 30), {.reminderIntervalMinutes = 30}},
        {"bubble 0", integer("settings.bubbleDurationSeconds", 0), {.bubbleDurationSeconds = 1}},
        {"scale percent 42", integer("settings.restBlockingScalePercent", 42), {.restBlockingScalePercent = 42}},
        {"water 1000", integer("settings.waterIntervalMinutes", 1000), {.waterIntervalMinutes = 480}},
        {"pet scale 10", floating("settings.petScale", 10.0), {.petScale = 3.0}},
        {"pet scale 0", floating("settings.petScale", 0.0), {.petScale = 0.5}},
        {"pet scale 1.23", floating("settings.petScale", 1.23), {.petScale = 1.23}},
        {"pet scale stored as integer", integer("settings.petScale", 2), {.petScale = 2.0}},
        {"pet scale abc", text("settings.petScale", "abc"), {.petScale = 0.5}},
        {"flag stored false", boolean("settings.restRemindersEnabled", false), {.restRemindersEnabled = false}},
        {"flag stored abc", text("settings.showPetOnLaunch", "abc"), {.showPetOnLaunch = false}},
        {"flag stored true", boolean("settings.automaticRunningEnabled", true), {.automaticRunningEnabled = true}},
        {"language fr", text("settings.language", "fr"), {}},
        {"language EN", text("settings.language", "EN"), {}},
        {"language empty", text("settings.language", ""), {}},
        {"language number", integer("settings.language", 5), {}},
        {"language zh-Hans", text("settings.language", "zh-Hans"), {.language = AppLanguage::chinese}},
        {"language en", text("settings.language", "en"), {.language = AppLanguage::english}},
        {"direction Left", text("settings.automaticRunDirectionMode", "Left"), {}},
        {"direction left", text("settings.automaticRunDirectionMode", "left"),
            {.automaticRunDirectionMode = AutomaticRunDirectionMode::left}},
        {"direction right", text("settings.automaticRunDirectionMode", "right"),
            {.automaticRunDirectionMode = AutomaticRunDirectionMode::right}},
        {"pet id empty", text("settings.selectedPetID", ""), {.selectedPetID = QString()}},
        {"pet id kept as written", text("settings.selectedPetID", " Some Pet "),
            {.selectedPetID = QStringLiteral(" Some Pet ")}},
        {"pet id number", integer("settings.selectedPetID", 42), {.selectedPetID = QStringLiteral("42")}},
        {"pet id absent", [](DefaultsStore &) {}, {.selectedPetID = QStringLiteral("viza")}},
        {"away after 0", integer("settings.awayThresholdMinutes", 0), {.awayThresholdMinutes = 1}},
        {"away after 61", integer("settings.awayThresholdMinutes", 61), {.awayThresholdMinutes = 60}},
        {"away after absent", [](DefaultsStore &) {}, {.awayThresholdMinutes = 5}},
        {"time away not a break", boolean("settings.countTimeAwayAsBreak", false), {.countTimeAwayAsBreak = false}},
        {"fullscreen hold off", boolean("settings.holdRestRemindersWhileFullscreen", false),
            {.holdRestRemindersWhileFullscreen = false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one directory, so the previous file has to go before the next
        // DefaultsStore is built, or its values would leak into this case.
        QFile::remove(path());
        DefaultsStore defaults(path());
        c.prepare(defaults);
        // Taken after prepare and before the SettingsStore exists, so any difference found later
        // comes from loading.
        const QByteArray before = fileContents();

        const SettingsStore store(defaults);

        // PetPreferences(c.expected) lays the named differences over the defaults, so this
        // compares every preference and not just the one under test.
        EXPECT_EQ(store.preferences(), PetPreferences(c.expected));
        // Compares bytes, not values: a stored 1000 must still be 1000 on disk even though the
        // preference in force is already 240.
        EXPECT_EQ(fileContents(), before) << "loading wrote to the store";
    }
}

// The file is written as text without DefaultsStore, which ties the test to the on-disk format
// itself. A reader and writer that changed the format together would pass a round trip but fail
// here. The foreign window.pet.frame key checks that a key outside the settings does not get in
// the way of loading.
TEST_F(SettingsStoreTest, LoadsEveryKeyFromAStoreWrittenByHand)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({
        "settings.reminderIntervalMinutes": 30,
        "settings.restRemindersEnabled": false,
        "settings.restBlockingEnabled": false,
        "settings.restBlockingDurationSeconds": 20,
        "settings.restBlockingScalePercent": 55,
        "settings.waterRemindersEnabled": false,
        "settings.waterIntervalMinutes": 60,
        "settings.bubbleDurationSeconds": 9,
        "settings.automaticActionsEnabled": false,
        "settings.automaticActionIntervalMinutes": 3,
        "settings.automaticRunningEnabled": true,
        "settings.automaticRunDirectionMode": "left",
        "settings.petScale": 1.7,
        "settings.showPetOnLaunch": false,
        "settings.systemNotificationsEnabled": true,
        "settings.lowerDistractionMode": true,
        "settings.language": "zh-Hans",
        "settings.selectedPetID": "custom-pet",
        "settings.countTimeAwayAsBreak": false,
        "settings.awayThresholdMinutes": 20,
        "settings.holdRestRemindersWhileFullscreen": false,
        "window.pet.frame": "{{1, 2}, {3, 4}}"
    })");
    // Closing flushes the buffered text; a DefaultsStore built earlier could find an incomplete
    // file.
    file.close();
    DefaultsStore defaults(path());

    const SettingsStore store(defaults);

    // Each value in the file has to match kEveryPreferenceChanged, so a change to that constant
    // needs the same change in the JSON above. A key the store forgot to read would keep its
    // default and show up as a difference.
    EXPECT_EQ(store.preferences().values(), kEveryPreferenceChanged);
}

// Three updates on a fresh store must leave all keys in the file, including those nobody touched,
// and each with its proper JSON type.
TEST_F(SettingsStoreTest, UpdateWritesEveryKeyWithItsType)
{
    DefaultsStore defaults(path());
    SettingsStore store(defaults);
    // 500 lies above the upper bound, so the first expected text is 240. The two later updates
    // must carry it along, since each save writes the full set.
    store.updateReminderInterval(500);
    store.updatePetScale(1.5);
    store.updateSelectedPetID(QStringLiteral("custom-pet"));

    // One text per row of kStoredKeys, in the same order, so a new key needs an entry at the same
    // position in both. Flags read as text are "1" or "0". Apart from 240, 1.5 and custom-pet, the
    // entries are the default values.
    const QStringList expectedText = {
        QStringLiteral("240"),
        QStringLiteral("1"),
        QStringLiteral("1"),
        QStringLiteral("15"),
        QStringLiteral("40"),
        QStringLiteral("1"),
        QStringLiteral("90"),
        QStringLiteral("6"),
        QStringLiteral("1"),
        QStringLiteral("8"),
        QStringLiteral("0"),
        QStringLiteral("random"),
        QStringLiteral("1.5"),
        QStringLiteral("1"),
        QStringLiteral("0"),
        QStringLiteral("0"),
        QStringLiteral("system"),
        QStringLiteral("custom-pet"),
        QStringLiteral("1"),
        QStringLiteral("5"),
        QStringLiteral("1"),
    };
    // The raw JSON is needed next to the DefaultsStore getters, because those convert between
    // types and would hide a number saved as a string.
    const QJsonObject file = storedObject();
    EXPECT_EQ(file.size(), qsizetype(std::size(kStoredKeys))) << "the store writes no other keys";
    // A second instance built from the file, so the checks cannot be satisfied by values that
    // exist only in the memory of the first.
    const DefaultsStore reread(path());
    for (std::size_t index = 0; index < std::size(kStoredKeys); ++index) {
        const StoredKey &stored = kStoredKeys[index];
        const QString name = key(stored.key);
        const QString &text = expectedText[qsizetype(index)];
        SCOPED_TRACE(stored.key);
        // Stops the test at a missing key, as the value checks below would only add misleading
        // failures.
        ASSERT_TRUE(reread.hasObjectForKey(name));
        EXPECT_EQ(reread.stringForKey(name), text);
        const QJsonValue value = file.value(name);
        switch (stored.type) {
        // isDouble is true for any JSON number, so integerForKey has to confirm the whole value,
        // 240 in the first row for example.
        case StoredType::integer:
            EXPECT_TRUE(value.isDouble());
            EXPECT_EQ(reread.integerForKey(name), text.toLongLong());
            break;
        // A flag saved as the number 1 would also read as true, which is why the JSON type is
        // checked first.
        case StoredType::boolean:
            EXPECT_TRUE(value.isBool());
            EXPECT_EQ(reread.boolForKey(name), text == QStringLiteral("1"));
            break;
        case StoredType::floatingPoint:
            EXPECT_TRUE(value.isDouble());
            EXPECT_EQ(reread.doubleForKey(name), text.toDouble());
            break;
        // The text itself was already compared through stringForKey; only the JSON type is left to
        // check.
        case StoredType::string:
            EXPECT_TRUE(value.isString());
            break;
        }
    }
}

// Setters fall into two groups. Numeric settings, the direction and restRemindersEnabled stay
// silent when the result equals the current value: an interval of 45 on a fresh store gives no
// signal. Show on launch, notifications, lower distraction, language and pet id announce every
// call, even one that changes nothing.
TEST_F(SettingsStoreTest, ClampedUpdatesAnnounceOnlyRealChangesDirectOnesAlways)
{
    using Update = std::function<void(SettingsStore &)>;
    struct Case
    {
        const char *label;
        Update update;
        // The exact number of signals from a single update, so a double announcement fails as well
        // as a missing one.
        int announcements;
        // The full state after the update as differences from the defaults. A case with one
        // announcement and {} is a direct setter called with the value it already had.
        Changes expected;
    };
    // The clamped cases show the bounds at work: a blocking duration of 301 becomes 300, a
    // blocking scale of 5 becomes 10, an action interval of 500 becomes 120. All of them start
    // from the defaults, so "unchanged" means equal to the default.
    const Case cases[] = {
        {"reminder 500", [](SettingsStore &s) { s.updateReminderInterval(500); }, 1, {.reminderIntervalMinutes = 240}},
        {"reminder unchanged", [](SettingsStore &s) { s.updateReminderInterval(45); }, 0, {}},
        {"rest reminders off", [](SettingsStore &s) { s.updateRestRemindersEnabled(false); }, 1,
            {.restRemindersEnabled = false}},
        {"rest reminders unchanged", [](SettingsStore &s) { s.updateRestRemindersEnabled(true); }, 0, {}},
        {"rest blocking off", [](SettingsStore &s) { s.updateRestBlockingEnabled(false); }, 1,
            {.restBlockingEnabled = false}},
        {"blocking duration 301", [](SettingsStore &s) { s.updateRestBlockingDuration(301); }, 1,
            {.restBlockingDurationSeconds = 300}},
        {"blocking scale 5", [](SettingsStore &s) { s.updateRestBlockingScale(5); }, 1,
            {.restBlockingScalePercent = 10}},
        {"blocking scale unchanged", [](SettingsStore &s) { s.updateRestBlockingScale(40); }, 0, {}},
        {"water reminders off", [](SettingsStore &s) { s.updateWaterRemindersEnabled(false); }, 1,
            {.waterRemindersEnabled = false}},
        {"water interval unchanged", [](SettingsStore &s) { s.updateWaterInterval(90); }, 0, {}},
        {"water interval 1000", [](SettingsStore &s) { s.updateWaterInterval(1000); }, 1,
            {.waterIntervalMinutes = 480}},
        {"bubble 0", [](SettingsStore &s) { s.updateBubbleDuration(0); }, 1, {.bubbleDurationSeconds = 1}},
        {"automatic actions off", [](SettingsStore &s) { s.updateAutomaticActionsEnabled(false); }, 1,
            {.automaticActionsEnabled = false}},
        {"action interval 500", [](SettingsStore &s) { s.updateAutomaticActionInterval(500); }, 1,
            {.automaticActionIntervalMinutes = 120}},
        {"automatic running on", [](SettingsStore &s) { s.updateAutomaticRunningEnabled(true); }, 1,
            {.automaticRunningEnabled = true}},
        {"direction left", [](SettingsStore &s) { s.updateAutomaticRunDirectionMode(AutomaticRunDirectionMode::left); },
            1, {.automaticRunDirectionMode = AutomaticRunDirectionMode::left}},
        {"direction unchanged",
            [](SettingsStore &s) { s.updateAutomaticRunDirectionMode(AutomaticRunDirectionMode::random); }, 0, {}},
        {"pet scale 1.23", [](SettingsStore &s) { s.updatePetScale(1.23); }, 1, {.petScale = 1.23}},
        {"pet scale 0", [](SettingsStore &s) { s.updatePetScale(0.0); }, 1, {.petScale = 0.5}},
        {"pet scale unchanged", [](SettingsStore &s) { s.updatePetScale(1.0); }, 0, {}},
        {"show on launch unchanged", [](SettingsStore &s) { s.updateShowPetOnLaunch(true); }, 1, {}},
        {"show on launch off", [](SettingsStore &s) { s.updateShowPetOnLaunch(false); }, 1, {.showPetOnLaunch = false}},
        {"notifications unchanged", [](SettingsStore &s) { s.updateSystemNotificationsEnabled(false); }, 1, {}},
        {"notifications on", [](SettingsStore &s) { s.updateSystemNotificationsEnabled(true); }, 1,
            {.systemNotificationsEnabled = true}},
        {"lower distraction unchanged", [](SettingsStore &s) { s.updateLowerDistractionMode(false); }, 1, {}},
        {"lower distraction on", [](SettingsStore &s) { s.updateLowerDistractionMode(true); }, 1,
            {.lowerDistractionMode = true}},
        {"language unchanged", [](SettingsStore &s) { s.updateLanguage(AppLanguage::system); }, 1, {}},
        {"language chinese", [](SettingsStore &s) { s.updateLanguage(AppLanguage::chinese); }, 1,
            {.language = AppLanguage::chinese}},
        {"pet unchanged", [](SettingsStore &s) { s.updateSelectedPetID(QStringLiteral("viza")); }, 1, {}},
        {"pet empty", [](SettingsStore &s) { s.updateSelectedPetID(QString()); }, 1, {.selectedPetID = QString()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the store would load the values saved by the previous case, and the
        // unchanged cases would no longer start from the defaults.
        QFile::remove(path());
        DefaultsStore defaults(path());
        SettingsStore store(defaults);
        // Has to be attached before the update, since a spy records only the signals emitted after
        // its creation.
        QSignalSpy spy(&store, &SettingsStore::preferencesChanged);

        c.update(store);

        EXPECT_EQ(spy.count(), c.announcements);
        EXPECT_EQ(store.preferences(), PetPreferences(c.expected));
        // Every update rewrites every key, announced or not, with the values now in force.
        EXPECT_EQ(storedObject().size(), qsizetype(std::size(kStoredKeys)));
        // Loads the saved file into a second SettingsStore, so the preferences in memory must
        // survive the round trip through disk.
        DefaultsStore reread(path());
        EXPECT_EQ(SettingsStore(reread).preferences(), store.preferences());
    }
}

// The comparison uses the clamped value, not the argument: 500 becomes 240, which is already in
// force, so there is nothing to announce. The save must happen regardless.
TEST_F(SettingsStoreTest, ClampingBackToTheStoredValueAnnouncesNothingButStillSaves)
{
    DefaultsStore defaults(path());
    // Must come before the SettingsStore is built, because a value set later would not be part of
    // its loaded preferences. It also makes 240 the current value in place of the default 45.
    defaults.setInteger(240, QStringLiteral("settings.reminderIntervalMinutes"));
    SettingsStore store(defaults);
    QSignalSpy spy(&store, &SettingsStore::preferencesChanged);

    store.updateReminderInterval(500);

    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(store.preferences().reminderIntervalMinutes(), 240);
    // Only one key was set beforehand, so finding the full set proves that the silent update
    // saved.
    EXPECT_EQ(storedObject().size(), qsizetype(std::size(kStoredKeys)));
}

// Fixes the order inside an update: new value in force, then the signal, then the write. An
// observer may rely on preferences() but not on the file.
TEST_F(SettingsStoreTest, ObserversSeeTheNewValueBeforeItIsSaved)
{
    DefaultsStore defaults(path());
    SettingsStore store(defaults);
    // Optionals keep "the observer never ran" apart from a real value, since an empty optional
    // equals neither 30 nor false.
    std::optional<qint64> seenInterval;
    std::optional<bool> fileExisted;
    // A connection to a plain functor is direct, so the lambda runs inside the emit and sees the
    // state at that very moment.
    QObject::connect(&store, &SettingsStore::preferencesChanged, [&] {
        seenInterval = store.preferences().reminderIntervalMinutes();
        fileExisted = QFile::exists(path());
    });

    store.updateReminderInterval(30);

    EXPECT_EQ(seenInterval, 30);
    // Meaningful only because the directory starts empty and loading writes nothing; the file can
    // come only from this update.
    EXPECT_EQ(fileExisted, false);
    EXPECT_TRUE(QFile::exists(path()));
}

// Clamping on load affects memory only. The file is corrected as a side effect of the next save,
// whichever setting that update concerns.
TEST_F(SettingsStoreTest, ClampedValuesLoadedFromDiskAreWrittenBackAtTheNextUpdate)
{
    DefaultsStore defaults(path());
    defaults.setInteger(1000, QStringLiteral("settings.waterIntervalMinutes"));
    SettingsStore store(defaults);
    // The SettingsStore already exists here, so the out of range 1000 has survived loading.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("settings.waterIntervalMinutes")), 1000);

    // Deliberately an unrelated setting: the water interval is repaired because every update
    // writes all keys.
    store.updateLanguage(AppLanguage::english);

    EXPECT_EQ(DefaultsStore(path()).integerForKey(QStringLiteral("settings.waterIntervalMinutes")), 480);
}
