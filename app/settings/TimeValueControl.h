#pragma once

#include "core/PetPreferences.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

// One Settings row for an integer setting: title, stepper, number field and unit. The row keeps
// no value of its own; it reads and writes through its binding, so it always shows what the
// binding holds after an edit (for the Settings form, the stored and range-limited value).
class TimeValueControl : public QWidget
{
    Q_OBJECT

public:
    // Two-way access to the shown integer.
    struct Binding
    {
        std::function<qint64()> get;
        std::function<void(qint64)> set;
    };

    // Two buttons without a label that move a value by `step` and stop at the ends of `range`.
    // Also used on its own where a setting has a stepper but no number field.
    class Stepper : public QWidget
    {
    public:
        Stepper(PetPreferenceRange<qint64> range, qint64 step, Binding value, QWidget *parent = nullptr);

        // Re-reads the value: a button whose direction is at the end of the range is disabled.
        void refresh();

        [[nodiscard]] QToolButton *incrementButton() const { return m_increment; }
        [[nodiscard]] QToolButton *decrementButton() const { return m_decrement; }

    private:
        void stepBy(qint64 delta);

        PetPreferenceRange<qint64> m_range;
        qint64 m_step;
        Binding m_value;
        QToolButton *m_decrement = nullptr;
        QToolButton *m_increment = nullptr;
    };

    static constexpr int kNumberFieldWidth = 54;
    static constexpr int kUnitMinimumWidth = 32;

    TimeValueControl(QString title, PetPreferenceRange<qint64> range, qint64 step, QString unit, Binding value,
        QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    void setTitle(const QString &title);
    [[nodiscard]] QString unit() const;
    void setUnit(const QString &unit);

    [[nodiscard]] PetPreferenceRange<qint64> range() const { return m_range; }
    [[nodiscard]] qint64 step() const { return m_step; }

    // Re-reads the binding. An entry the user is still typing is left as it is.
    void refresh();

    [[nodiscard]] QLineEdit *numberField() const { return m_numberField; }
    [[nodiscard]] Stepper *stepper() const { return m_stepper; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void commitEntry();
    void showValue();

    PetPreferenceRange<qint64> m_range;
    qint64 m_step;
    Binding m_value;
    QLabel *m_titleLabel = nullptr;
    Stepper *m_stepper = nullptr;
    QLineEdit *m_numberField = nullptr;
    QLabel *m_unitLabel = nullptr;
};
