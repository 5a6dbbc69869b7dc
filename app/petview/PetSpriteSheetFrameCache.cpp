#include "app/petview/PetSpriteSheetFrameCache.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace {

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
// hand back a partial image. While a sheet decodes, the decoding thread's image messages are kept
// out of the log and a warning marks the decode as failed; every other message goes on to the
// handler before. Decodes take turns, so the handler chain is never built twice.
class ImageDecodeMessageGuard
{
public:
    ImageDecodeMessageGuard()
        : m_lock(&s_decodeMutex)
    {
        s_sawWarning = false;
        s_decodingThread = QThread::currentThread();
        s_previous = qInstallMessageHandler(&handle);
    }
    ~ImageDecodeMessageGuard()
    {
        qInstallMessageHandler(s_previous);
        s_decodingThread = nullptr;
    }
    ImageDecodeMessageGuard(const ImageDecodeMessageGuard &) = delete;
    ImageDecodeMessageGuard &operator=(const ImageDecodeMessageGuard &) = delete;

    [[nodiscard]] bool sawWarning() const { return s_sawWarning; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (QThread::currentThread() == s_decodingThread.load() && context.category != nullptr
            && std::string_view(context.category).starts_with("qt.gui.imageio")) {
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
    static inline std::atomic<QThread *> s_decodingThread = nullptr;

    QMutexLocker<QMutex> m_lock;
};

bool startsWith(const QByteArray &head, std::string_view signature)
{
    return std::string_view(head.constData(), static_cast<size_t>(head.size())).starts_with(signature);
}

// A chunk type is four ASCII letters; anything else (the zeros of a sparse file, for one) is
// not a PNG chunk.
bool isPngChunkType(QByteArrayView type)
{
    return std::all_of(
        type.begin(), type.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// libpng prints its errors itself when a file ends early, so a cut-short PNG never reaches it:
// every chunk must fit in the file, up to the closing IEND chunk. The walk is bounded, and a
// file it cannot finish within kMaximumPngChunks counts as cut short.
bool isCutShortPng(QFile &file)
{
    static constexpr qint64 kSignatureBytes = 8;
    static constexpr qint64 kChunkHeaderBytes = 8; // length and type
    static constexpr qint64 kChunkOverheadBytes = 12; // length, type and checksum
    const qint64 size = file.size();
    qint64 offset = kSignatureBytes;
    for (int chunk = 0; chunk < PetSpriteSheetFrameCache::kMaximumPngChunks && offset + kChunkOverheadBytes <= size;
         ++chunk) {
        if (!file.seek(offset)) {
            return true;
        }
        const QByteArray header = file.read(kChunkHeaderBytes);
        if (header.size() != kChunkHeaderBytes) {
            return true;
        }
        const QByteArrayView type = QByteArrayView(header).sliced(4);
        if (!isPngChunkType(type)) {
            return true;
        }
        if (type == "IEND") {
            return false;
        }
        offset += kChunkOverheadBytes + qFromBigEndian<quint32>(header.constData());
    }
    return true;
}

// GIF and BMP decoders hand back whatever part of a short file they could read, without a word.
bool isCutShortGif(QFile &file)
{
    static constexpr char kTrailer = 0x3b;
    return !file.seek(file.size() - 1) || file.read(1) != QByteArray(1, kTrailer);
}

bool isCutShortBmp(QFile &file)
{
    static constexpr qint64 kFileSizeOffset = 2;
    if (!file.seek(kFileSizeOffset)) {
        return true;
    }
    const QByteArray field = file.read(4);
    return field.size() != 4 || qFromLittleEndian<quint32>(field.constData()) > file.size();
}

// Formats Qt decodes itself, by their signature. Naming the format to the reader keeps it from
// loading every image plug-in to ask whether one would rather read the file, which costs
// start-up time and the memory of libraries the pet never uses.
QByteArray builtInFormat(QFile &file)
{
    const QByteArray head = file.peek(8);
    if (startsWith(head, "\x89PNG\r\n\x1a\n")) {
        return QByteArrayLiteral("png");
    }
    if (startsWith(head, "BM")) {
        return QByteArrayLiteral("bmp");
    }
    return {};
}

// Whether the image `file` announces needs more memory than Qt lets a decode take (counted at
// 4 bytes a pixel, as the atlas is kept), read from its header alone.
bool exceedsAllocationLimit(QFile &file, const QByteArray &format)
{
    static constexpr qint64 kBytesPerPixel = 4;
    static constexpr qint64 kBytesPerMegabyte = 1024 * 1024;
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * kBytesPerMegabyte;
    if (limitBytes <= 0 || !file.seek(0)) {
        return false;
    }
    QImageReader header(&file, format);
    const QSize size = header.size();
    return size.isValid() && qint64(size.width()) * size.height() * kBytesPerPixel > limitBytes;
}

bool isCutShort(QFile &file)
{
    const QByteArray head = file.peek(8);
    bool cutShort = false;
    if (startsWith(head, "\x89PNG\r\n\x1a\n")) {
        cutShort = isCutShortPng(file);
    } else if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
        cutShort = isCutShortGif(file);
    } else if (startsWith(head, "BM")) {
        cutShort = isCutShortBmp(file);
    }
    return cutShort || !file.seek(0);
}

} // namespace

PetSpriteSheetFrameCache &PetSpriteSheetFrameCache::shared()
{
    static PetSpriteSheetFrameCache instance(&PetSpriteSheetFrameCache::loadAtlas);
    return instance;
}

PetSpriteSheetFrameCache::PetSpriteSheetFrameCache(AtlasLoader loader, QObject *parent)
    : QObject(parent)
    , m_loader(std::move(loader))
{ }

// A decode still running goes on to its end unseen: its task ends with this cache.
PetSpriteSheetFrameCache::~PetSpriteSheetFrameCache() = default;

std::optional<QImage> PetSpriteSheetFrameCache::frame(const QUrl &spriteSheetURL, qint64 row, qint64 column)
{
    if (!m_cachedURL || *m_cachedURL != spriteSheetURL) {
        startDecode(spriteSheetURL);
    }
    if (m_isDecoding) {
        return std::nullopt;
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

void PetSpriteSheetFrameCache::startDecode(const QUrl &spriteSheetURL)
{
    // Drop the old sheet first, so two atlases are never held at once.
    m_decodeTask.cancel();
    m_reloadTask.cancel();
    m_cachedFrames.clear();
    m_cachedAtlas.reset();
    m_cachedURL = spriteSheetURL;
    m_isDecoding = true;
    // Decoding reads the whole file and may take long; QImage, unlike QPixmap, may be built off
    // the main thread.
    QFuture<std::optional<QImage>> decoded
        = MainThreadTask::runDetached([loader = m_loader, spriteSheetURL] { return loader(spriteSheetURL); });
    m_decodeTask = MainThreadTask::start(this,
        [this, decoded = std::move(decoded), spriteSheetURL](
            MainThreadTask::Context task) -> MainThreadTask::Coroutine {
            std::optional<std::optional<QImage>> atlas = co_await task.await(decoded);
            if (task.isCancelled()) {
                co_return;
            }
            m_isDecoding = false;
            if (atlas) {
                m_cachedAtlas = std::move(*atlas);
            }
            emit atlasDecoded(spriteSheetURL);
        });
}

std::optional<QImage> PetSpriteSheetFrameCache::croppedFrame(int row, int column) const
{
    if (!m_cachedAtlas) {
        return std::nullopt;
    }
    const std::optional<QRect> area = cellRect(m_cachedAtlas->size(), row, column);
    if (!area) {
        return std::nullopt;
    }
    QImage cell = m_cachedAtlas->copy(*area);
    if (cell.isNull()) {
        return std::nullopt;
    }
    cell.setDevicePixelRatio(1.0);
    return cell;
}

std::optional<QImage> PetSpriteSheetFrameCache::loadAtlas(const QUrl &spriteSheetURL)
{
    return decodeAtlas(spriteSheetURL).atlas;
}

PetSpriteSheetFrameCache::AtlasDecode PetSpriteSheetFrameCache::decodeAtlas(const QUrl &spriteSheetURL)
{
    const auto refused = [](AtlasProblem problem) { return AtlasDecode {std::nullopt, problem}; };
    const QString path = spriteSheetURL.isLocalFile() ? spriteSheetURL.toLocalFile() : QString();
    // An empty name or an embedded NUL makes Qt's file functions complain in the log.
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        return refused(AtlasProblem::notARegularFile);
    }
    // A pipe would block and a device might never end; a huge file is not a sheet.
    const QFileInfo info(path);
    if (!info.isFile()) {
        return refused(AtlasProblem::notARegularFile);
    }
    if (info.size() > kMaximumSheetBytes) {
        return refused(AtlasProblem::tooManyBytes);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(AtlasProblem::unreadable);
    }
    if (isCutShort(file)) {
        return refused(AtlasProblem::cutShort);
    }

    const ImageDecodeMessageGuard guard;
    // Qt's allocation limit (counted at 4 bytes a pixel, as the atlas is kept) turns a
    // decompression bomb away before anything is allocated; it is left as Qt sets it.
    const QByteArray format = builtInFormat(file);
    QImageReader reader(&file, format);
    if (!format.isEmpty()) {
        reader.setAutoDetectImageFormat(false);
    }
    QImage image = reader.read();
    if (image.isNull() || guard.sawWarning()) {
        return refused(exceedsAllocationLimit(file, format) ? AtlasProblem::tooManyPixels : AtlasProblem::undecodable);
    }
    // One conversion now keeps every later draw of a cut frame a plain blit.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return refused(AtlasProblem::tooManyPixels);
    }
    return AtlasDecode {std::move(image), AtlasProblem::none};
}

std::optional<QRect> PetSpriteSheetFrameCache::cellRect(QSize atlasSize, int row, int column)
{
    const int cellWidth = atlasSize.width() / columns;
    const int cellHeight = atlasSize.height() / rows;
    if (cellWidth <= 0 || cellHeight <= 0) {
        return std::nullopt;
    }
    return QRect(column * cellWidth, row * cellHeight, cellWidth, cellHeight);
}

void PetSpriteSheetFrameCache::reloadSheet(const QUrl &spriteSheetURL)
{
    if (!m_cachedURL || *m_cachedURL != spriteSheetURL) {
        return;
    }
    // Nothing is shown yet: the first decode starts over on the new file.
    if (m_isDecoding) {
        startDecode(spriteSheetURL);
        return;
    }
    m_reloadTask.cancel();
    QFuture<std::optional<QImage>> decoded
        = MainThreadTask::runDetached([loader = m_loader, spriteSheetURL] { return loader(spriteSheetURL); });
    m_reloadTask = MainThreadTask::start(this,
        [this, decoded = std::move(decoded), spriteSheetURL](
            MainThreadTask::Context task) -> MainThreadTask::Coroutine {
            std::optional<std::optional<QImage>> atlas = co_await task.await(decoded);
            if (task.isCancelled() || !atlas || !*atlas) {
                co_return;
            }
            m_cachedAtlas = std::move(*atlas);
            m_cachedFrames.clear();
            emit atlasDecoded(spriteSheetURL);
        });
}
