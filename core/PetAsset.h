#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One pet the user can choose; without a sprite sheet the placeholder cat is drawn.
struct PetAsset
{
    QString id;
    QString displayName;
    QString description;
    std::optional<QUrl> spriteSheetURL;

    [[nodiscard]] static QString builtinID();
    // The built-in pet as it stands when its package is missing.
    [[nodiscard]] static PetAsset builtin();

    [[nodiscard]] bool isBuiltin() const { return id == builtinID(); }

    bool operator==(const PetAsset &) const = default;
};
