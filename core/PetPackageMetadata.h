#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The contents of a pet package's pet.json.
struct PetPackageMetadata
{
    QString id;
    QString displayName;
    QString description;
    QString spritesheetPath;

    // UTF-8 JSON whose top level is an object with the four string members; other members are
    // ignored. Anything else (bad UTF-8 or JSON, a missing, null or non-string member) gives nothing.
    [[nodiscard]] static std::optional<PetPackageMetadata> decode(QByteArrayView json);

    bool operator==(const PetPackageMetadata &) const = default;
};
