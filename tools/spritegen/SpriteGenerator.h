#pragma once

#include "SpriteArt.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <optional>
#include <variant>

// Turns ViZa's art into the files the program ships and the pictures the documentation shows.
class SpriteGenerator
{
public:
    // Output paths, relative to the output root (the repository root for the committed files).
    static constexpr const char *kSpriteSheetPath = "resources/BuiltinPets/viza/spritesheet.png";
    static constexpr const char *kPetJsonPath = "resources/BuiltinPets/viza/pet.json";
    // The tray icon's sizes in points, each written at one and at two pixels a point to
    // menuBarIconPath(size, pixelRatio).
    static constexpr std::array kMenuBarIconSizes {16, 22, 24, 32, 48};
    // The light edge around the tray icon's outline, for dark panels.
    static constexpr QRgb kMenuBarIconEdge = 0xffffffff;
    static constexpr const char *kContactSheetPath = "docs/viza-contact-sheet.png";
    static constexpr const char *kPortraitPath = "docs/viza.png";
    static constexpr const char *kApplicationIconPath = "data/zorblin.png";
    // The launcher icon's sizes in the hicolor theme, each written to applicationIconPath(size).
    static constexpr std::array kApplicationIconSizes {16, 32, 48, 64, 128, 256};

    // The art source compiled into the generator.
    [[nodiscard]] static std::variant<SpriteArt, QString> loadVizaArt();
    // Reports what keeps the art from making a complete sheet and icons, or nothing.
    [[nodiscard]] static std::optional<QString> check(const SpriteArt &art);

    [[nodiscard]] static QImage spriteSheet(const SpriteArt &art);
    // The tray icon `pixels` square: the kitten's head in its own colours, scaled by nearest
    // neighbour, ringed with the art's outline and then with a light edge, so that it reads on
    // light and dark panels alike.
    [[nodiscard]] static QImage menuBarIcon(const SpriteArt &art, int pixels);
    // "resources/ZorblinMenuBarIcon-<size>.png", with "@2x" before the dot at two pixels a point.
    [[nodiscard]] static QString menuBarIconPath(int size, int pixelRatio);
    [[nodiscard]] static QImage contactSheet(const SpriteArt &art);
    [[nodiscard]] static QImage portrait(const SpriteArt &art);
    // The launcher icon: the idle kitten, enlarged with hard pixel edges.
    [[nodiscard]] static QImage applicationIcon(const SpriteArt &art);
    // The same kitten `size` pixels square, scaled by nearest neighbour.
    [[nodiscard]] static QImage applicationIcon(const SpriteArt &art, int size);
    // "data/icons/<size>x<size>/zorblin.png", one hicolor folder per size.
    [[nodiscard]] static QString applicationIconPath(int size);
    [[nodiscard]] static QByteArray petJson();

    // Writes every output under root, creating folders as needed; returns the first failure.
    [[nodiscard]] static std::optional<QString> writeAll(const SpriteArt &art, const QString &root);
};
