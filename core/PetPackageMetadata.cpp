#include "core/PetPackageMetadata.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

std::optional<QString> stringMember(const QJsonObject &object, QLatin1StringView name)
{
    const QJsonValue value = object.value(name);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

std::optional<PetPackageMetadata> PetPackageMetadata::decode(QByteArrayView json)
{
    // The parser rejects invalid UTF-8 inside strings as well as malformed JSON.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    auto id = stringMember(object, QLatin1StringView("id"));
    auto displayName = stringMember(object, QLatin1StringView("displayName"));
    auto description = stringMember(object, QLatin1StringView("description"));
    auto spritesheetPath = stringMember(object, QLatin1StringView("spritesheetPath"));
    if (!id || !displayName || !description || !spritesheetPath) {
        return std::nullopt;
    }
    return PetPackageMetadata {
        std::move(*id), std::move(*displayName), std::move(*description), std::move(*spritesheetPath)};
}
