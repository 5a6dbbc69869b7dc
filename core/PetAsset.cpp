/*
 * Supplies the built-in pet's fixed id and a record without a sheet.
 */
#include "core/PetAsset.h"

QString PetAsset::builtinID()
{
    return QStringLiteral("viza");
}

PetAsset PetAsset::builtin()
{
    return PetAsset {
        builtinID(), QStringLiteral("ViZa"), QStringLiteral("Built-in pixel-art Siamese kitten"), std::nullopt};
}
