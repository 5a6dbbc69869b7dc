#pragma once

#include <QString>
#include <QStringList>

// ASCII punctuation that a Chinese text should write full-width: the places in `text` where
// one of , : ; ( ) ? ! stands beside a Chinese character (spaces between them do not count),
// each as a short excerpt around it. Empty when there is none.
[[nodiscard]] QStringList asciiPunctuationBesideChinese(const QString &text);
