/*
 * Turns the bytes of a pet.json into metadata, or into problems worded as advice. Checks run from
 * coarse to fine: empty text, encoding, JSON syntax, top-level type, then the members. The first
 * four stop at once, since nothing after them could be judged; member problems are gathered
 * together. Metadata is present only when there are no problems, but the id and sheet path are
 * returned on their own whenever they are strings.
 */
#include "core/PetPackageMetadata.h"

#include <QByteArrayList>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

#include <algorithm>

namespace {

struct Member
{
    QLatin1StringView name;
    // Shown in the advice, so a maker sees what a value looks like.
    QLatin1StringView example;
};

// The order matters: decodeWithProblems() picks the id and sheet path by index and fills the
// metadata fields in this sequence.
constexpr Member kMembers[] = {
    {QLatin1StringView("id"), QLatin1StringView("mochi")},
    {QLatin1StringView("displayName"), QLatin1StringView("Mochi")},
    {QLatin1StringView("description"), QLatin1StringView("A grey tabby")},
    {QLatin1StringView("spritesheetPath"), QLatin1StringView("sheet.png")},
};

QString kindOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // The caller handles strings and missing members before asking, so these two cases are listed
    // only to complete the switch.
    case QJsonValue::String:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("not a string");
}

// The first line (counted from 1) that is not valid UTF-8, if any.
std::optional<qsizetype> firstLineThatIsNotUtf8(QByteArrayView json)
{
    // Splitting bytes at '\n' cannot cut a character, as that byte never occurs inside a
    // multi-byte UTF-8 sequence.
    const QByteArrayList lines = json.toByteArray().split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // Converting to QString is what runs the decoder, so hasError() has nothing to report
        // before this line.
        const QString decoded = decoder(lines.at(index));
        if (decoder.hasError()) {
            return index + 1;
        }
    }
    return std::nullopt;
}

// "line 3, column 7" for a byte offset, counting characters.
QString positionOf(QByteArrayView json, qsizetype offset)
{
    const QString before = QString::fromUtf8(json.first(std::clamp<qsizetype>(offset, 0, json.size())));
    const qsizetype lineStart = before.lastIndexOf(QLatin1Char('\n')) + 1;
    return QStringLiteral("line %1, column %2")
        .arg(before.count(QLatin1Char('\n')) + 1)
        .arg(before.size() - lineStart + 1);
}

} // namespace

std::optional<PetPackageMetadata> PetPackageMetadata::decode(QByteArrayView json)
{
    return decodeWithProblems(json, QStringLiteral("pet.json")).metadata;
}

PetPackageMetadata::Decoding PetPackageMetadata::decodeWithProblems(QByteArrayView json, const QString &fileName)
{
    const auto refused = [&fileName](QString text) {
        return Decoding {
            std::nullopt, {PetPackageProblem::error(fileName, std::move(text))}, std::nullopt, std::nullopt};
    };
    if (json.trimmed().isEmpty()) {
        return refused(QStringLiteral("empty — write one JSON object with the members id, displayName, "
                                      "description and spritesheetPath"));
    }
    // Comes before parsing, so a wrong encoding is named as such and not as a syntax error.
    if (const std::optional<qsizetype> line = firstLineThatIsNotUtf8(json)) {
        return refused(QStringLiteral("not UTF-8 text (line %1) — save it with the UTF-8 encoding").arg(*line));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        return refused(QStringLiteral("not valid JSON: %1 at %2 — fix the text there")
                           .arg(error.errorString(), positionOf(json, error.offset)));
    }
    // An array would give an empty object below, and each member would then be reported as
    // missing.
    if (!document.isObject()) {
        return refused(QStringLiteral("the top level is %1, not an object — write the members inside { }")
                           .arg(document.isArray() ? QStringLiteral("an array") : QStringLiteral("a single value")));
    }

    const QJsonObject object = document.object();
    const auto stringOf = [&object](QLatin1StringView name) -> std::optional<QString> {
        const QJsonValue value = object.value(name);
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    QList<PetPackageProblem> problems;
    QStringList values;
    // Goes on after a problem, so a file holding only a valid id gets three messages at once. An
    // empty string counts as present.
    for (const Member &member : kMembers) {
        const QJsonValue value = object.value(member.name);
        if (value.isString()) {
            values.append(value.toString());
            continue;
        }
        const QString advice = QStringLiteral("\"%1\": \"%2\"").arg(member.name, member.example);
        problems.append(PetPackageProblem::error(fileName,
            value.isUndefined() ? QStringLiteral("member \"%1\" is missing — add %2").arg(member.name, advice)
                                : QStringLiteral("member \"%1\" is %2, not a string — write it in quotes, as %3")
                                      .arg(member.name, kindOf(value), advice)));
    }
    Decoding decoding {std::nullopt, std::move(problems), stringOf(kMembers[0].name), stringOf(kMembers[3].name)};
    if (decoding.problems.isEmpty()) {
        // Each member adds either one value or one problem, so without problems there are exactly
        // four values and these indexes are valid.
        decoding.metadata = PetPackageMetadata {values.at(0), values.at(1), values.at(2), values.at(3)};
    }
    return decoding;
}
