/*
 * Builds a settings row whose two buttons and text field edit one integer that lives behind a get
 * and a set callback. A button click goes through the stepper's binding, which forwards to the
 * row's own binding and then refreshes the row; typed text is parsed in the widget's locale and
 * written when editing finishes. After a write the widgets are read back from the binding, so they
 * follow what the owner kept. A write may delete the row, so code that runs after one checks a
 * QPointer first.
 */
#include "app/settings/TimeValueControl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QToolButton>

#include <utility>

namespace {

QToolButton *makeStepButton(const QString &glyph, const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(glyph);
    // Holding a button keeps stepping, like a native stepper.
    button->setAutoRepeat(true);
    return button;
}

} // namespace

TimeValueControl::Stepper::Stepper(PetPreferenceRange<qint64> range, qint64 step, Binding value, QWidget *parent)
    : QWidget(parent)
    , m_range(range)
    , m_step(step)
    , m_value(std::move(value))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_decrement = makeStepButton(QStringLiteral("\u2212"), QStringLiteral("decrement"), this);
    m_increment = makeStepButton(QStringLiteral("+"), QStringLiteral("increment"), this);
    layout->addWidget(m_decrement);
    layout->addWidget(m_increment);

    connect(m_decrement, &QToolButton::clicked, this, [this] { stepBy(-m_step); });
    connect(m_increment, &QToolButton::clicked, this, [this] { stepBy(m_step); });
    refresh();
}

// A value outside the range disables just the button that leads further out, so the other can
// still bring it back.
void TimeValueControl::Stepper::refresh()
{
    const qint64 value = m_value.get();
    m_decrement->setEnabled(value > m_range.lowerBound);
    m_increment->setEnabled(value < m_range.upperBound);
}

// With a range of 0 to 60 and a step of 5, going up from 58 gives 63 and is cut to 60. A bound
// value of 100 is first cut to 60, so one step down writes 55.
void TimeValueControl::Stepper::stepBy(qint64 delta)
{
    const qint64 current = m_value.get();
    // Limiting the start first keeps the sum far from overflow whatever the binding holds.
    const qint64 next = m_range.clamped(m_range.clamped(current) + delta);
    if (next == current) {
        return;
    }
    // The owner may close and delete the form from within its write.
    const QPointer<Stepper> self(this);
    m_value.set(next);
    if (self) {
        refresh();
    }
}

TimeValueControl::TimeValueControl(
    QString title, PetPreferenceRange<qint64> range, qint64 step, QString unit, Binding value, QWidget *parent)
    : QWidget(parent)
    , m_range(range)
    , m_step(step)
    , m_value(std::move(value))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_titleLabel = new QLabel(std::move(title), this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));

    // The stepper writes through the row so that the number field follows at once.
    m_stepper = new Stepper(m_range, m_step,
        Binding {[this] { return m_value.get(); },
            [this](qint64 next) {
                // This runs inside the stepper's own stepBy, so both levels need a guard: this one
                // for the row, the other for the stepper.
                const QPointer<TimeValueControl> self(this);
                m_value.set(next);
                if (self) {
                    refresh();
                }
            }},
        this);
    m_stepper->setObjectName(QStringLiteral("stepper"));

    m_numberField = new QLineEdit(this);
    m_numberField->setObjectName(QStringLiteral("numberField"));
    m_numberField->setFixedWidth(kNumberFieldWidth);
    m_numberField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_unitLabel = new QLabel(std::move(unit), this);
    m_unitLabel->setObjectName(QStringLiteral("unitLabel"));
    m_unitLabel->setMinimumWidth(kUnitMinimumWidth);
    m_unitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_unitLabel->setForegroundRole(QPalette::PlaceholderText);

    layout->addWidget(m_titleLabel);
    layout->addStretch(1);
    layout->addWidget(m_stepper);
    layout->addWidget(m_numberField);
    layout->addWidget(m_unitLabel);

    connect(m_numberField, &QLineEdit::editingFinished, this, &TimeValueControl::commitEntry);
    showValue();
}

QString TimeValueControl::title() const
{
    return m_titleLabel->text();
}

void TimeValueControl::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

QString TimeValueControl::unit() const
{
    return m_unitLabel->text();
}

void TimeValueControl::setUnit(const QString &unit)
{
    m_unitLabel->setText(unit);
}

void TimeValueControl::refresh()
{
    m_stepper->refresh();
    // The modified flag is set by the user's edits and cleared by setText, so it marks text that
    // is not yet committed.
    if (!m_numberField->isModified()) {
        showValue();
    }
}

void TimeValueControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Digits and group separators depend on the locale, so the shown number is formatted again.
    if (event->type() == QEvent::LocaleChange) {
        refresh();
    }
}

void TimeValueControl::commitEntry()
{
    // editingFinished also arrives when the field merely loses focus; without this check, tabbing
    // through the row would write to the binding.
    if (!m_numberField->isModified()) {
        return;
    }
    // Cleared before the write, so a refresh or a second editingFinished during it does not treat
    // the same text as pending.
    m_numberField->setModified(false);
    bool isInteger = false;
    // Empty or non-numeric text fails to parse, skips the write and is replaced by the bound value
    // below.
    const qint64 entered = locale().toLongLong(m_numberField->text().trimmed(), &isInteger);
    // The field does not check the range: the value goes through as typed and the owner limits it.
    if (isInteger) {
        const QPointer<TimeValueControl> self(this);
        m_value.set(entered);
        if (!self) {
            return;
        }
    }
    // Whatever was typed, the field ends up showing the bound value, which a rejected or limited
    // entry leaves different from the text.
    showValue();
    m_stepper->refresh();
}

void TimeValueControl::showValue()
{
    m_numberField->setText(locale().toString(m_value.get()));
}
