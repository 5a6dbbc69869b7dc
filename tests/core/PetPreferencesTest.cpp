/*
 * Pins the rules of the preferences record: an empty change set gives the defaults, numeric fields
 * are forced into their ranges on the way in, and the other fields are kept as given. Changes, a
 * set of optional fields, feeds both the constructor and replacing() and comes back from values(),
 * so whole records can be sent round and compared. The defaults and kEveryPreferenceChanged serve
 * as the two starting records, which lets a field lost or mixed up in either path show.
 */
#include "core/PetPreferences.h"

#include "tests/support/EveryPreferenceChanged.h"
#include "tests/support/PreferencesPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Changes = PetPreferences::Changes;

} // namespace

TEST(PetPreferences, DefaultRecordHoldsTheDefaults)
{
    const PetPreferences preferences;
    EXPECT_EQ(preferences.reminderIntervalMinutes(), 45);
    EXPECT_TRUE(preferences.restRemindersEnabled());
    EXPECT_TRUE(preferences.restBlockingEnabled());
    EXPECT_EQ(preferences.restBlockingDurationSeconds(), 15);
    EXPECT_EQ(preferences.restBlockingScalePercent(), 40);
    EXPECT_TRUE(preferences.waterRemindersEnabled());
    EXPECT_EQ(preferences.waterIntervalMinutes(), 90);
    EXPECT_EQ(preferences.bubbleDurationSeconds(), 6);
    EXPECT_TRUE(preferences.automaticActionsEnabled());
    EXPECT_EQ(preferences.automaticActionIntervalMinutes(), 8);
    EXPECT_FALSE(preferences.automaticRunningEnabled());
    EXPECT_EQ(preferences.automaticRunDirectionMode(), AutomaticRunDirectionMode::random);
    EXPECT_EQ(preferences.petScale(), 1.0);
    EXPECT_TRUE(preferences.showPetOnLaunch());
    EXPECT_FALSE(preferences.systemNotificationsEnabled());
    EXPECT_FALSE(preferences.lowerDistractionMode());
    EXPECT_EQ(preferences.language(), AppLanguage::system);
    EXPECT_EQ(preferences.selectedPetID(), QStringLiteral("viza"));
    EXPECT_TRUE(preferences.countTimeAwayAsBreak());
    EXPECT_EQ(preferences.awayThresholdMinutes(), 5);
    EXPECT_TRUE(preferences.holdRestRemindersWhileFullscreen());
    EXPECT_EQ(PetPreferences::defaultSelectedPetID, QStringLiteral("viza"));
    // A change set with no field given must build the same record as the default constructor, so
    // both share one set of defaults.
    EXPECT_EQ(PetPreferences(Changes {}), preferences);
}

TEST(PetPreferences, NumericFieldsAreClampedNeverRounded)
{
    using Field = double (*)(const PetPreferences &);
    // Field is a plain function pointer, so these lambdas may capture nothing. They widen to
    // double to let integer and fractional fields share one expected column; the integers here are
    // at most 480 and convert exactly.
    const Field reminder = [](const PetPreferences &p) { return double(p.reminderIntervalMinutes()); };
    const Field duration = [](const PetPreferences &p) { return double(p.restBlockingDurationSeconds()); };
    const Field scalePercent = [](const PetPreferences &p) { return double(p.restBlockingScalePercent()); };
    const Field water = [](const PetPreferences &p) { return double(p.waterIntervalMinutes()); };
    const Field bubble = [](const PetPreferences &p) { return double(p.bubbleDurationSeconds()); };
    const Field action = [](const PetPreferences &p) { return double(p.automaticActionIntervalMinutes()); };
    const Field petScale = [](const PetPreferences &p) { return p.petScale(); };
    const Field away = [](const PetPreferences &p) { return double(p.awayThresholdMinutes()); };
    // The 64-bit extremes catch a value narrowed before it is clamped: the largest qint64 cut to
    // 32 bits becomes -1 and would clamp to 1 instead of 240.
    constexpr qint64 kMostNegative = std::numeric_limits<qint64>::min();
    constexpr qint64 kMostPositive = std::numeric_limits<qint64>::max();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();

    // Each row gives a single field and leaves the others unset, so the getter in `field` reads
    // the value under test.
    struct Case
    {
        const char *label;
        Changes given;
        Field field;
        double expected;
    };
    // The rows sit on and just past the limits: reminder 1 to 240, duration 1 to 300, scale
    // percent 10 to 90, water 1 to 480, bubble 1 to 60, action 1 to 120, away 1 to 60, pet scale
    // 0.5 to 3.0. Values such as 42 and 1.23 show that nothing snaps to a step. Not-a-number
    // compares false with both limits, so plain clamping could let it through; it has to become
    // the default 1.0.
    const Case cases[] = {
        {"reminder 0", {.reminderIntervalMinutes = 0}, reminder, 1},
        {"reminder -5", {.reminderIntervalMinutes = -5}, reminder, 1},
        {"reminder most negative", {.reminderIntervalMinutes = kMostNegative}, reminder, 1},
        {"reminder 1", {.reminderIntervalMinutes = 1}, reminder, 1},
        {"reminder 240", {.reminderIntervalMinutes = 240}, reminder, 240},
        {"reminder 241", {.reminderIntervalMinutes = 241}, reminder, 240},
        {"reminder most positive", {.reminderIntervalMinutes = kMostPositive}, reminder, 240},
        {"duration 0", {.restBlockingDurationSeconds = 0}, duration, 1},
        {"duration 300", {.restBlockingDurationSeconds = 300}, duration, 300},
        {"duration 301", {.restBlockingDurationSeconds = 301}, duration, 300},
        {"scale percent 5", {.restBlockingScalePercent = 5}, scalePercent, 10},
        {"scale percent 10", {.restBlockingScalePercent = 10}, scalePercent, 10},
        {"scale percent 42", {.restBlockingScalePercent = 42}, scalePercent, 42},
        {"scale percent 90", {.restBlockingScalePercent = 90}, scalePercent, 90},
        {"scale percent 95", {.restBlockingScalePercent = 95}, scalePercent, 90},
        {"water 0", {.waterIntervalMinutes = 0}, water, 1},
        {"water 480", {.waterIntervalMinutes = 480}, water, 480},
        {"water 1000", {.waterIntervalMinutes = 1000}, water, 480},
        {"bubble 0", {.bubbleDurationSeconds = 0}, bubble, 1},
        {"bubble 60", {.bubbleDurationSeconds = 60}, bubble, 60},
        {"bubble 61", {.bubbleDurationSeconds = 61}, bubble, 60},
        {"action 0", {.automaticActionIntervalMinutes = 0}, action, 1},
        {"action 120", {.automaticActionIntervalMinutes = 120}, action, 120},
        {"action 500", {.automaticActionIntervalMinutes = 500}, action, 120},
        {"away after 0", {.awayThresholdMinutes = 0}, away, 1},
        {"away after 1", {.awayThresholdMinutes = 1}, away, 1},
        {"away after 60", {.awayThresholdMinutes = 60}, away, 60},
        {"away after 61", {.awayThresholdMinutes = 61}, away, 60},
        {"pet scale 0", {.petScale = 0.0}, petScale, 0.5},
        {"pet scale 0.49", {.petScale = 0.49}, petScale, 0.5},
        {"pet scale 0.5", {.petScale = 0.5}, petScale, 0.5},
        {"pet scale 1.23", {.petScale = 1.23}, petScale, 1.23},
        {"pet scale 3.0", {.petScale = 3.0}, petScale, 3.0},
        {"pet scale 10", {.petScale = 10.0}, petScale, 3.0},
        {"pet scale -infinity", {.petScale = -kInfinity}, petScale, 0.5},
        {"pet scale infinity", {.petScale = kInfinity}, petScale, 3.0},
        {"pet scale not a number", {.petScale = std::numeric_limits<double>::quiet_NaN()}, petScale, 1.0},
    };
    // Every row runs through the constructor and through replacing(), because both must apply the
    // same limits. Not-a-number gives 1.0 on either path.
    const PetPreferences changed(kEveryPreferenceChanged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Exact comparisons on purpose: an in-range value must come back bit for bit.
        EXPECT_EQ(c.field(PetPreferences(c.given)), c.expected) << "built";
        EXPECT_EQ(c.field(changed.replacing(c.given)), c.expected) << "replaced";
    }
}

TEST(PetPreferences, UnboundedFieldsAreKeptAsGiven)
{
    // Holds only while the numbers in kEveryPreferenceChanged lie within their ranges; a clamped
    // one would come back different. Keep that in mind when changing the constant or a limit.
    EXPECT_EQ(PetPreferences(kEveryPreferenceChanged).values(), kEveryPreferenceChanged);
    // The record does not look the ID up or tidy it: an empty one, an unknown one and one that
    // differs from the default only in case all survive.
    for (const QString &petID : {QString(), QStringLiteral("no-such-pet"), QStringLiteral("Viza")}) {
        SCOPED_TRACE(petID.toStdString());
        EXPECT_EQ(PetPreferences({.selectedPetID = petID}).selectedPetID(), petID);
    }
}

namespace {

// Flags set from the bits of `pattern`: four patterns tell every pair of the ten flags apart.
Changes withFlags(unsigned pattern)
{
    // Starts from a full change set, so only the flags vary between patterns and the other fields
    // stay the same.
    Changes values = kEveryPreferenceChanged;
    // The pointers refer to the local copy, and a flag's position in this array supplies its bits.
    // Four patterns cover at most sixteen flags: index 16 would look the same as index 0 in all of
    // them.
    std::optional<bool> *flags[] = {
        &values.restRemindersEnabled,
        &values.restBlockingEnabled,
        &values.waterRemindersEnabled,
        &values.automaticActionsEnabled,
        &values.automaticRunningEnabled,
        &values.showPetOnLaunch,
        &values.systemNotificationsEnabled,
        &values.lowerDistractionMode,
        &values.countTimeAwayAsBreak,
        &values.holdRestRemindersWhileFullscreen,
    };
    // Bit number `pattern` of the index becomes the flag. Index 5, binary 0101, is true, false,
    // true, false for patterns 0 to 3.
    for (unsigned index = 0; index < std::size(flags); ++index) {
        *flags[index] = ((index >> pattern) & 1U) != 0;
    }
    return values;
}

} // namespace

TEST(PetPreferences, ReplacingChangesOnlyTheGivenFields)
{
    // The bound must match the number of index bits in withFlags(). If replacing() copied one flag
    // into another's place, the two would differ in at least one pattern and the comparison would
    // fail.
    for (unsigned pattern = 0; pattern < 4; ++pattern) {
        SCOPED_TRACE(pattern);
        const PetPreferences flagged(withFlags(pattern));
        EXPECT_EQ(flagged.replacing({}), flagged);
    }

    const PetPreferences receiver(kEveryPreferenceChanged);
    EXPECT_EQ(receiver.replacing({}), receiver);

    Changes expected = kEveryPreferenceChanged;
    // The 0 given below is clamped to 1. Comparing complete change sets also shows that no
    // neighbouring field moved.
    expected.reminderIntervalMinutes = 1;
    EXPECT_EQ(receiver.replacing({.reminderIntervalMinutes = 0}).values(), expected);

    expected = kEveryPreferenceChanged;
    expected.language = AppLanguage::english;
    // An empty string is still a given value, since the optional is engaged, so it must replace
    // the ID and not be taken for "leave unchanged".
    expected.selectedPetID = QString();
    EXPECT_EQ(receiver.replacing({.language = AppLanguage::english, .selectedPetID = QString()}).values(), expected);

    // replacing() returns a new record; the receiver must be the same after all the calls above.
    EXPECT_EQ(receiver.values(), kEveryPreferenceChanged);
    EXPECT_EQ(PetPreferences().replacing(kEveryPreferenceChanged).values(), kEveryPreferenceChanged);
}

TEST(PetPreferences, RecordsDifferingInAnyOneFieldAreUnequal)
{
    // Each entry moves one field off its default by a small amount, so an equality test that
    // overlooked that field would fail below. The scale 1.0000001 rules out a tolerance, and the
    // pet ID differs from the default in case alone.
    const Changes oneFieldEach[] = {
        {.reminderIntervalMinutes = 46},
        {.restRemindersEnabled = false},
        {.restBlockingEnabled = false},
        {.restBlockingDurationSeconds = 16},
        {.restBlockingScalePercent = 41},
        {.waterRemindersEnabled = false},
        {.waterIntervalMinutes = 91},
        {.bubbleDurationSeconds = 7},
        {.automaticActionsEnabled = false},
        {.automaticActionIntervalMinutes = 9},
        {.automaticRunningEnabled = true},
        {.automaticRunDirectionMode = AutomaticRunDirectionMode::right},
        {.petScale = 1.0000001},
        {.showPetOnLaunch = false},
        {.systemNotificationsEnabled = true},
        {.lowerDistractionMode = true},
        {.language = AppLanguage::english},
        {.selectedPetID = QStringLiteral("Viza")},
    };
    const PetPreferences defaults;
    for (const Changes &change : oneFieldEach) {
        SCOPED_TRACE(::testing::PrintToString(change));
        EXPECT_NE(PetPreferences(change), defaults);
        // Two separately built records must be equal by value.
        EXPECT_EQ(PetPreferences(change), PetPreferences(change));
    }
}

TEST(PetPreferences, NormalisingTwiceChangesNothing)
{
    // Mixes values beyond either limit with values in range: 0 becomes 1, 999 becomes 300, -3
    // becomes 1, 61 becomes 60 and 500 becomes 120, while 42 and 1.23 stay.
    const PetPreferences once({
        .reminderIntervalMinutes = 0,
        .restBlockingDurationSeconds = 999,
        .restBlockingScalePercent = 42,
        .waterIntervalMinutes = -3,
        .bubbleDurationSeconds = 61,
        .automaticActionIntervalMinutes = 500,
        .petScale = 1.23,
    });
    // Feeding the normalised values back in must find nothing left to adjust, so a record survives
    // repeated reading out and rebuilding.
    EXPECT_EQ(PetPreferences(once.values()), once);
}
