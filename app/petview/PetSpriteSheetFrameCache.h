#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Frames cut from one pet's sprite sheet (8 columns by 9 rows of equal cells). Only the sheet
// asked for last is held; its atlas is decoded once and each cell is cut once.
class PetSpriteSheetFrameCache
{
public:
    using AtlasLoader = std::function<std::optional<QImage>(const QUrl &spriteSheetURL)>;

    static constexpr int columns = 8;
    static constexpr int rows = 9;

    // The one cache the views share, decoding through `loadAtlas`.
    [[nodiscard]] static PetSpriteSheetFrameCache &shared();

    // A separate cache over another loader, so a test can count or fake decodes.
    explicit PetSpriteSheetFrameCache(AtlasLoader loader);
    PetSpriteSheetFrameCache(const PetSpriteSheetFrameCache &) = delete;
    PetSpriteSheetFrameCache &operator=(const PetSpriteSheetFrameCache &) = delete;

    // Row and column are clamped into the grid. Nothing when the sheet cannot be decoded or its
    // cells would be empty; a sheet that failed is not tried again until another one is asked for.
    [[nodiscard]] std::optional<QImage> frame(const QUrl &spriteSheetURL, qint64 row, qint64 column);

    // Decodes a local image file with Qt's allocation limit in force. Huge, truncated or corrupt
    // images, and anything that is not a regular file, give nothing, without a log message.
    [[nodiscard]] static std::optional<QImage> loadAtlas(const QUrl &spriteSheetURL);

private:
    [[nodiscard]] std::optional<QImage> croppedFrame(int row, int column) const;

    AtlasLoader m_loader;
    std::optional<QUrl> m_cachedURL;
    std::optional<QImage> m_cachedAtlas;
    QHash<QString, QImage> m_cachedFrames;
};
