#include "SpriteGenerator.h"

#include <cstdio>

// Draws ViZa's sprite sheet, the menu-bar icons and the documentation pictures from the art
// source and writes them under the given root, normally the repository itself.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorblin-spritegen <output-root>\n");
        return 2;
    }
    auto loaded = SpriteGenerator::loadVizaArt();
    if (const QString *error = std::get_if<QString>(&loaded)) {
        std::fprintf(stderr, "zorblin-spritegen: %s\n", qPrintable(*error));
        return 1;
    }
    const SpriteArt &art = std::get<SpriteArt>(loaded);
    if (const auto error = SpriteGenerator::check(art)) {
        std::fprintf(stderr, "zorblin-spritegen: %s\n", qPrintable(*error));
        return 1;
    }
    if (const auto error = SpriteGenerator::writeAll(art, QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "zorblin-spritegen: %s\n", qPrintable(*error));
        return 1;
    }
    return 0;
}
