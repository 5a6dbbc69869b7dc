/*
 * Writes a rectangle as nested braces and reads it back with a small hand-written parser. The
 * reader walks the text once from left to right without going back, and the first step that fails
 * ends the whole read with no value, so a caller never gets a half-read rectangle.
 */
#include "app/petwindow/RectTextForm.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

QString numberText(double value)
{
    // Negative zero reads back as zero; writing it plainly keeps the text tidy.
    if (value == 0.0) {
        // The comparison also holds for -0.0, so this assignment drops the sign.
        value = 0.0;
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A tiny cursor over the text form; every step either matches or marks the text unreadable.
class Reader
{
public:
    explicit Reader(QStringView text)
        : m_text(text)
    { }

    bool expect(QChar character)
    {
        skipSpaces();
        if (m_position < m_text.size() && m_text[m_position] == character) {
            ++m_position;
            return true;
        }
        return false;
    }

    std::optional<double> number()
    {
        skipSpaces();
        const qsizetype start = m_position;
        while (m_position < m_text.size() && isNumberCharacter(m_text[m_position])) {
            ++m_position;
        }
        bool ok = false;
        const double value = m_text.mid(start, m_position - start).toDouble(&ok);
        // An empty run, as when a comma stands where a number belongs, fails the conversion and
        // ends here too.
        if (!ok || !std::isfinite(value)) {
            return std::nullopt;
        }
        return value;
    }

    bool atEnd()
    {
        skipSpaces();
        return m_position == m_text.size();
    }

private:
    static bool isNumberCharacter(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E');
    }

    void skipSpaces()
    {
        while (m_position < m_text.size() && m_text[m_position].isSpace()) {
            ++m_position;
        }
    }

    QStringView m_text;
    qsizetype m_position = 0;
};

} // namespace

QString rectTextForm(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberText(rect.x()), numberText(rect.y()), numberText(rect.width()), numberText(rect.height()));
}

std::optional<QRectF> rectFromTextForm(QStringView text)
{
    Reader reader(text);
    std::array<double, 4> values {};
    if (!reader.expect(QLatin1Char('{'))) {
        return std::nullopt;
    }
    for (std::size_t pair = 0; pair < 2; ++pair) {
        if (pair == 1 && !reader.expect(QLatin1Char(','))) {
            return std::nullopt;
        }
        if (!reader.expect(QLatin1Char('{'))) {
            return std::nullopt;
        }
        for (std::size_t member = 0; member < 2; ++member) {
            if (member == 1 && !reader.expect(QLatin1Char(','))) {
                return std::nullopt;
            }
            const std::optional<double> value = reader.number();
            if (!value) {
                return std::nullopt;
            }
            // Pair 0 fills x and y at 0 and 1, pair 1 fills width and height at 2 and 3.
            values[pair * 2 + member] = *value;
        }
        if (!reader.expect(QLatin1Char('}'))) {
            return std::nullopt;
        }
    }
    // After the outer brace only spaces may follow, so "{{1, 2}, {3, 4}} x" is refused.
    if (!reader.expect(QLatin1Char('}')) || !reader.atEnd()) {
        return std::nullopt;
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}
