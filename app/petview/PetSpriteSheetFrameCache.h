#pragma once

#include "platform/MainThreadTask.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Frames cut from one pet's sprite sheet (8 columns by 9 rows of equal cells). Only the sheet
// asked for last is held; its atlas is decoded once, off the main thread, and each cell is cut once.
class PetSpriteSheetFrameCache : public QObject
{
    Q_OBJECT

public:
    // Runs off the main thread: it may use only its argument and what never changes.
    using AtlasLoader = std::function<std::optional<QImage>(const QUrl &spriteSheetURL)>;

    static constexpr int columns = 8;
    static constexpr int rows = 9;
    // Far above any pixel-art sheet; a bigger file is refused unread, so that a huge or sparse
    // file costs nothing.
    static constexpr qint64 kMaximumSheetBytes = 64 * 1024 * 1024;
    // Seeing that a PNG is whole walks its chunks; one with more than this is refused.
    static constexpr int kMaximumPngChunks = 65536;

    // The one cache the views share, decoding through `loadAtlas`.
    [[nodiscard]] static PetSpriteSheetFrameCache &shared();

    // A separate cache over another loader, so a test can count, hold back or fake decodes.
    explicit PetSpriteSheetFrameCache(AtlasLoader loader, QObject *parent = nullptr);
    ~PetSpriteSheetFrameCache() override;
    PetSpriteSheetFrameCache(const PetSpriteSheetFrameCache &) = delete;
    PetSpriteSheetFrameCache &operator=(const PetSpriteSheetFrameCache &) = delete;

    // Row and column are clamped into the grid. Nothing while the sheet is being decoded (the
    // first request for a sheet starts its decode; atlasDecoded() follows), nothing when it cannot
    // be decoded or its cells would be empty; a sheet that failed is not tried again until
    // another one is asked for.
    [[nodiscard]] std::optional<QImage> frame(const QUrl &spriteSheetURL, qint64 row, qint64 column);

    // Whether the sheet asked for last is still being decoded.
    [[nodiscard]] bool isDecoding() const { return m_isDecoding; }

    // Decodes a local image file with Qt's allocation limit in force. Huge, truncated or corrupt
    // images, and anything that is not a regular file, give nothing, without a log message.
    // Safe to call off the main thread.
    [[nodiscard]] static std::optional<QImage> loadAtlas(const QUrl &spriteSheetURL);

    // Why a sheet gives no atlas.
    enum class AtlasProblem
    {
        none,
        notARegularFile,
        tooManyBytes,
        unreadable,
        cutShort,
        tooManyPixels,
        undecodable,
    };
    struct AtlasDecode
    {
        std::optional<QImage> atlas;
        AtlasProblem problem = AtlasProblem::none;
    };
    // loadAtlas(), saying why it gives nothing.
    [[nodiscard]] static AtlasDecode decodeAtlas(const QUrl &spriteSheetURL);

    // The pixels of the cell at `row` and `column` of an atlas of `atlasSize`, counted from its
    // top-left corner; absent when the atlas is too small for a cell of one pixel.
    [[nodiscard]] static std::optional<QRect> cellRect(QSize atlasSize, int row, int column);

    // The file of the sheet asked for last has changed: it is decoded again in the background,
    // and once that gives an atlas its frames are shown (atlasDecoded() follows). Until then, and
    // while the file does not decode (a save still under way), the last good frames stay.
    void reloadSheet(const QUrl &spriteSheetURL);

signals:
    // The decode of the sheet asked for last ended, with an atlas or without one; frame() now
    // answers for it. A decode overtaken by a request for another sheet announces nothing.
    void atlasDecoded(const QUrl &spriteSheetURL);

private:
    void startDecode(const QUrl &spriteSheetURL);
    [[nodiscard]] std::optional<QImage> croppedFrame(int row, int column) const;

    AtlasLoader m_loader;
    std::optional<QUrl> m_cachedURL;
    std::optional<QImage> m_cachedAtlas;
    QHash<QString, QImage> m_cachedFrames;
    bool m_isDecoding = false;
    // Waits for the decode of m_cachedURL; cancelled when another sheet is asked for, so that
    // a late result of an older sheet is dropped.
    MainThreadTask m_decodeTask;
    // Waits for a new decode of the same sheet after its file changed.
    MainThreadTask m_reloadTask;
};
