#pragma once

#include "SpriteArt.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <variant>

// Turns ViZa's art into the files the program ships and the pictures the documentation shows.
class SpriteGenerator
{
public:
    // Output paths, relative to the output root (the repository root for the committed files).
    static constexpr const char *kSpriteSheetPath = "resources/BuiltinPets/viza/spritesheet.png";
    static constexpr const char *kPetJsonPath = "resources/BuiltinPets/viza/pet.json";
    static constexpr const char *kMenuBarIconPath = "resources/ZorblinMenuBarIcon.png";
    static constexpr const char *kMenuBarIcon2xPath = "resources/ZorblinMenuBarIcon@2x.png";
    static constexpr const char *kContactSheetPath = "docs/viza-contact-sheet.png";
    static constexpr const char *kPortraitPath = "docs/viza.png";
    static constexpr const char *kApplicationIconPath = "data/zorblin.png";

    // The art source compiled into the generator.
    [[nodiscard]] static std::variant<SpriteArt, QString> loadVizaArt();
    // Reports what keeps the art from making a complete sheet and icons, or nothing.
    [[nodiscard]] static std::optional<QString> check(const SpriteArt &art);

    [[nodiscard]] static QImage spriteSheet(const SpriteArt &art);
    [[nodiscard]] static QImage menuBarIcon(const SpriteArt &art, int size);
    [[nodiscard]] static QImage contactSheet(const SpriteArt &art);
    [[nodiscard]] static QImage portrait(const SpriteArt &art);
    // The launcher icon: the idle kitten, enlarged with hard pixel edges.
    [[nodiscard]] static QImage applicationIcon(const SpriteArt &art);
    [[nodiscard]] static QByteArray petJson();

    // Writes every output under root, creating folders as needed; returns the first failure.
    [[nodiscard]] static std::optional<QString> writeAll(const SpriteArt &art, const QString &root);
};
