#include "tests/support/ChinesePunctuation.h"

#include <QStringView>

#include <algorithm>

namespace {

constexpr QStringView kAsciiPunctuation = u",:;()?!";
constexpr qsizetype kExcerptRadius = 3;

// Han characters and the full-width forms and punctuation that go with them.
bool isChinese(QChar character)
{
    const char16_t code = character.unicode();
    return character.script() == QChar::Script_Han || (code >= 0x3000 && code <= 0x303F)
        || (code >= 0xFF00 && code <= 0xFFEF);
}

// The nearest character that is no space, walking from `index` by `step`; null past the ends.
QChar neighbour(const QString &text, qsizetype index, qsizetype step)
{
    for (qsizetype at = index + step; at >= 0 && at < text.size(); at += step) {
        if (!text[at].isSpace()) {
            return text[at];
        }
    }
    return {};
}

} // namespace

QStringList asciiPunctuationBesideChinese(const QString &text)
{
    QStringList found;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (!kAsciiPunctuation.contains(text[index])) {
            continue;
        }
        if (isChinese(neighbour(text, index, -1)) || isChinese(neighbour(text, index, 1))) {
            const qsizetype start = std::max<qsizetype>(0, index - kExcerptRadius);
            found.append(text.mid(start, index - start + kExcerptRadius + 1));
        }
    }
    return found;
}
