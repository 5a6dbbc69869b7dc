#include "PetSpriteSheetFrameCache.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace {

constexpr qint64 kBytesPerDecodedPixel = 4;
constexpr qint64 kBytesPerMegabyte = 1024 * 1024;

// The "row-column" keys of every cell, made once so a lookup builds no string.
const std::array<QString, PetSpriteSheetFrameCache::rows * PetSpriteSheetFrameCache::columns> &frameKeys()
{
    static const auto keys = [] {
        std::array<QString, PetSpriteSheetFrameCache::rows * PetSpriteSheetFrameCache::columns> result;
        for (int row = 0; row < PetSpriteSheetFrameCache::rows; ++row) {
            for (int column = 0; column < PetSpriteSheetFrameCache::columns; ++column) {
                result[static_cast<size_t>(row * PetSpriteSheetFrameCache::columns + column)]
                    = QString::number(row) + QLatin1Char('-') + QString::number(column);
            }
        }
        return result;
    }();
    return keys;
}

// Image plug-ins report corrupt data (a JPEG cut short, for one) only as a log message and still
// hand back a partial image. While a sheet decodes, their messages are kept out of the log and a
// warning marks the decode as failed; every other message goes on to the handler before.
// Decodes take turns, so the handler chain is never built twice.
class ImageDecodeMessageGuard
{
public:
    ImageDecodeMessageGuard()
        : m_lock(&s_decodeMutex)
    {
        s_sawWarning = false;
        s_previous = qInstallMessageHandler(&handle);
    }
    ~ImageDecodeMessageGuard() { qInstallMessageHandler(s_previous); }
    ImageDecodeMessageGuard(const ImageDecodeMessageGuard &) = delete;
    ImageDecodeMessageGuard &operator=(const ImageDecodeMessageGuard &) = delete;

    [[nodiscard]] bool sawWarning() const { return s_sawWarning; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category != nullptr && std::string_view(context.category).starts_with("qt.gui.imageio")) {
            if (type == QtWarningMsg || type == QtCriticalMsg) {
                s_sawWarning = true;
            }
            return;
        }
        if (QtMessageHandler previous = s_previous.load()) {
            previous(type, context, message);
        }
    }

    static inline QMutex s_decodeMutex;
    static inline std::atomic<QtMessageHandler> s_previous = nullptr;
    static inline std::atomic<bool> s_sawWarning = false;

    QMutexLocker<QMutex> m_lock;
};

// libpng prints its errors itself when a file ends early, so a cut-short PNG never reaches it:
// every chunk must fit in the file, up to the closing IEND chunk.
bool isCutShortPng(QFile &file)
{
    static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    static constexpr qint64 kChunkOverheadBytes = 12; // length, type and checksum
    const QByteArray head = file.peek(static_cast<qint64>(kSignature.size()));
    if (std::string_view(head.constData(), static_cast<size_t>(head.size())) != kSignature) {
        return false;
    }
    const qint64 size = file.size();
    qint64 offset = static_cast<qint64>(kSignature.size());
    while (offset + kChunkOverheadBytes <= size) {
        if (!file.seek(offset)) {
            return true;
        }
        const QByteArray header = file.read(8);
        if (header.size() != 8) {
            return true;
        }
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        if (header.mid(4, 4) == "IEND") {
            file.seek(0);
            return false;
        }
        offset += kChunkOverheadBytes + length;
    }
    return true;
}

} // namespace

PetSpriteSheetFrameCache &PetSpriteSheetFrameCache::shared()
{
    static PetSpriteSheetFrameCache instance(&PetSpriteSheetFrameCache::loadAtlas);
    return instance;
}

PetSpriteSheetFrameCache::PetSpriteSheetFrameCache(AtlasLoader loader)
    : m_loader(std::move(loader))
{ }

std::optional<QImage> PetSpriteSheetFrameCache::frame(const QUrl &spriteSheetURL, qint64 row, qint64 column)
{
    if (!m_cachedURL || *m_cachedURL != spriteSheetURL) {
        // Drop the old sheet first, so two atlases are never held at once.
        m_cachedFrames.clear();
        m_cachedAtlas.reset();
        m_cachedURL = spriteSheetURL;
        m_cachedAtlas = m_loader(spriteSheetURL);
    }
    const int clampedRow = static_cast<int>(std::min<qint64>(std::max<qint64>(row, 0), rows - 1));
    const int clampedColumn = static_cast<int>(std::min<qint64>(std::max<qint64>(column, 0), columns - 1));
    const QString &key = frameKeys()[static_cast<size_t>(clampedRow * columns + clampedColumn)];

    if (const auto found = m_cachedFrames.constFind(key); found != m_cachedFrames.cend()) {
        return *found;
    }
    std::optional<QImage> image = croppedFrame(clampedRow, clampedColumn);
    if (!image) {
        return std::nullopt;
    }
    m_cachedFrames.insert(key, *image);
    return image;
}

std::optional<QImage> PetSpriteSheetFrameCache::croppedFrame(int row, int column) const
{
    if (!m_cachedAtlas) {
        return std::nullopt;
    }
    const int cellWidth = m_cachedAtlas->width() / columns;
    const int cellHeight = m_cachedAtlas->height() / rows;
    if (cellWidth <= 0 || cellHeight <= 0) {
        return std::nullopt;
    }
    QImage cell = m_cachedAtlas->copy(column * cellWidth, row * cellHeight, cellWidth, cellHeight);
    if (cell.isNull()) {
        return std::nullopt;
    }
    cell.setDevicePixelRatio(1.0);
    return cell;
}

std::optional<QImage> PetSpriteSheetFrameCache::loadAtlas(const QUrl &spriteSheetURL)
{
    const QString path = spriteSheetURL.isLocalFile() ? spriteSheetURL.toLocalFile() : QString();
    // An empty name or an embedded NUL makes Qt's file functions complain in the log.
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    // A pipe would block and a device might never end.
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || isCutShortPng(file)) {
        return std::nullopt;
    }

    const ImageDecodeMessageGuard guard;
    QImageReader reader(&file);
    // Refuse a sheet whose decoded size alone breaks the allocation limit before decoding a byte;
    // the atlas is kept at 4 bytes a pixel, whatever the file's own depth.
    const QSize declaredSize = reader.size();
    const qint64 limitBytes = static_cast<qint64>(QImageReader::allocationLimit()) * kBytesPerMegabyte;
    if (declaredSize.isValid() && limitBytes > 0
        && static_cast<qint64>(declaredSize.width()) * declaredSize.height() * kBytesPerDecodedPixel > limitBytes) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull() || guard.sawWarning()) {
        return std::nullopt;
    }
    // One conversion now keeps every later draw of a cut frame a plain blit.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}
