/*
 * Checks a settings row that edits a number through a getter and a setter instead of storing it.
 * BoundRow supplies both over a plain variable, so a test can see the value, count the writes, and
 * change the value behind the row's back. Typed text reaches the setter only on Return or when the
 * field loses focus, and is not limited to the range. The stepper buttons write at once and do
 * keep to the range. The last test measures the layout of a shown row.
 */
#include "app/settings/TimeValueControl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

constexpr PetPreferenceRange<qint64> kMinutes {1, 240};

// A row over a plain variable, counting the writes.
struct BoundRow
{
    // Both lambdas hold this, so a BoundRow has to stay at the address where it was built. value
    // is declared before row and is therefore set before the control can read it.
    explicit BoundRow(qint64 initial, QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : value(initial)
        , row(std::make_unique<TimeValueControl>(QStringLiteral("Rest interval"), kMinutes, 1, QStringLiteral("min"),
              TimeValueControl::Binding {[this] { return value; },
                  [this](qint64 next) {
                      value = next;
                      ++writes;
                  }}))
    {
        // The locale is set after construction, so the control has to follow a later change of
        // locale in what it parses and shows.
        row->setLocale(locale);
    }

    void type(const QString &text) const
    {
        // With everything selected, the first key replaces the old number; otherwise the digits
        // would be added to it.
        row->numberField()->selectAll();
        QTest::keyClicks(row->numberField(), text);
    }

    qint64 value;
    int writes = 0;
    std::unique_ptr<TimeValueControl> row;
};

} // namespace

TEST(TimeValueControl, CommittedEntryGoesThroughAsTypedWhateverTheRange)
{
    struct Case
    {
        const char *typed;
        QLocale locale;
        qint64 written;
        const char *shown;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // 500 and -7 lie outside 1 to 240 and are still written unchanged. The group separator depends
    // on the locale: "2,000" in English and "2.000" in German both mean 2000.
    const Case cases[] = {
        {"30", english, 30, "30"},
        {"500", english, 500, "500"},
        {"-7", english, -7, "-7"},
        {" 12 ", english, 12, "12"},
        {"2,000", english, 2000, "2,000"},
        {"2.000", german, 2000, "2.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // 45 differs from every written value below, so one commit shows up as exactly one write
        // and a changed value.
        BoundRow bound(45, c.locale);

        bound.type(QString::fromLatin1(c.typed));
        EXPECT_EQ(bound.writes, 0) << "written before the entry was committed";
        QTest::keyClick(bound.row->numberField(), Qt::Key_Return);

        EXPECT_EQ(bound.writes, 1);
        EXPECT_EQ(bound.value, c.written);
        // The field is formatted again after the commit: " 12 " loses its spaces.
        EXPECT_EQ(bound.row->numberField()->text(), QString::fromLatin1(c.shown));
    }
}

TEST(TimeValueControl, LeavingTheFieldCommitsAnEditAndNothingElse)
{
    BoundRow bound(45);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);

    // Nothing was typed, so losing focus must not write 45 back. sendEvent delivers directly and
    // leaves ownership with the caller, which is why one event on the stack can be sent
    // repeatedly.
    QApplication::sendEvent(bound.row->numberField(), &focusOut);
    EXPECT_EQ(bound.writes, 0);

    bound.type(QStringLiteral("50"));
    QApplication::sendEvent(bound.row->numberField(), &focusOut);
    EXPECT_EQ(bound.writes, 1);
    EXPECT_EQ(bound.value, 50);

    // Return and then leaving the field is one commit.
    bound.type(QStringLiteral("60"));
    QTest::keyClick(bound.row->numberField(), Qt::Key_Return);
    QApplication::sendEvent(bound.row->numberField(), &focusOut);
    // One write for 50 and one for 60: Return used up the edit, so losing focus afterwards finds
    // nothing to commit.
    EXPECT_EQ(bound.writes, 2);
}

TEST(TimeValueControl, RefreshShowsTheBoundValueButKeepsAnEntryBeingTyped)
{
    BoundRow bound(45);
    bound.value = 90;
    bound.row->refresh();
    EXPECT_EQ(bound.row->numberField()->text(), QStringLiteral("90"));

    bound.type(QStringLiteral("12"));
    bound.value = 100;
    // The entry is unfinished, so the new bound value 100 must not replace the text; the Return
    // below then writes 12 over it.
    bound.row->refresh();
    EXPECT_EQ(bound.row->numberField()->text(), QStringLiteral("12"));

    QTest::keyClick(bound.row->numberField(), Qt::Key_Return);
    EXPECT_EQ(bound.value, 12);
}

TEST(TimeValueControl, StepperStaysInsideTheRangeFromAnyBoundValue)
{
    struct Case
    {
        qint64 start;
        bool increment;
        qint64 expected;
    };
    // A start outside the range is first brought to the nearer bound and then stepped: 500 becomes
    // 240, then 239. Stepping first and limiting afterwards would give 240, and the smallest
    // qint64 would end at 1 instead of 2.
    const Case cases[] = {
        {45, true, 46},
        {45, false, 44},
        {2, false, 1},
        {500, false, 239},
        {std::numeric_limits<qint64>::max(), false, 239},
        {std::numeric_limits<qint64>::min(), true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        BoundRow bound(c.start);
        QToolButton *button
            = c.increment ? bound.row->stepper()->incrementButton() : bound.row->stepper()->decrementButton();

        // click() does nothing on a disabled button, so with a start outside the range the button
        // leading back must be enabled.
        button->click();

        EXPECT_EQ(bound.value, c.expected);
        EXPECT_EQ(bound.row->numberField()->text(), QLocale(QLocale::English).toString(c.expected));
        // A button is off once its bound is reached: after 2 steps down to 1, only the increment
        // button still works.
        EXPECT_EQ(bound.row->stepper()->decrementButton()->isEnabled(), c.expected > kMinutes.lowerBound);
        EXPECT_EQ(bound.row->stepper()->incrementButton()->isEnabled(), c.expected < kMinutes.upperBound);
    }
}

TEST(TimeValueControl, NumberFieldIsFiftyFourWideAndTheUnitAtLeastThirtyTwo)
{
    BoundRow bound(45);
    // A short unit, so that the minimum width rather than the text decides how wide the label is.
    bound.row->setUnit(QStringLiteral("%"));
    bound.row->resize(400, bound.row->sizeHint().height());
    bound.row->show();

    const auto *unit = bound.row->findChild<QLabel *>(QStringLiteral("unitLabel"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(bound.row->numberField()->width(), TimeValueControl::kNumberFieldWidth);
    EXPECT_GE(unit->width(), TimeValueControl::kUnitMinimumWidth);
    EXPECT_TRUE(bound.row->numberField()->alignment() & Qt::AlignRight);
    EXPECT_TRUE(unit->alignment() & Qt::AlignLeft);
    // The title at the left edge, the unit at the right edge.
    const auto *title = bound.row->findChild<QLabel *>(QStringLiteral("titleLabel"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->geometry().left(), 0);
    // QRect::right() is left + width - 1, hence the 1 taken from the row width.
    EXPECT_EQ(unit->geometry().right(), bound.row->width() - 1);
    EXPECT_LT(title->geometry().right(), bound.row->stepper()->geometry().left());
    EXPECT_LT(bound.row->stepper()->geometry().right(), bound.row->numberField()->geometry().left());
    EXPECT_LT(bound.row->numberField()->geometry().right(), unit->geometry().left());
}
