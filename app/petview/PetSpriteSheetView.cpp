/*
 * Draws one cell of a sprite sheet as a widget, and offers the same drawing, scaling and comparing
 * steps as static functions for callers with their own painter and bounds. A frame name and a
 * state become a row and a column, and the cache answers with the cut image or with nothing, in
 * which case the placeholder cat is painted. Asking the cache is also what starts a decode, so the
 * constructor and the setters end in refresh(), and the cache's atlasDecoded signal leads back
 * there once the sheet can be answered for.
 */
#include "app/petview/PetSpriteSheetView.h"

#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PixelCatPlaceholderView.h"
#include "core/SpriteFrameMapping.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kPreferredSidePixels = 128;

// The cache clamps both numbers, so one past the grid gives the edge cell: "run-left-12" asks for
// column 12 and gets column 7.
std::optional<QImage> frameFor(
    const QUrl &spriteSheetURL, PetState state, QStringView frameName, PetSpriteSheetFrameCache &cache)
{
    return cache.frame(
        spriteSheetURL, SpriteFrameMapping::row(frameName, state), PetSpriteSheetView::frameColumn(frameName));
}

} // namespace

PetSpriteSheetView::PetSpriteSheetView(QUrl spriteSheetURL, PetState state, QString frameName, QWidget *parent)
    : QWidget(parent)
    , m_spriteSheetURL(std::move(spriteSheetURL))
    , m_state(state)
    , m_frameName(std::move(frameName))
{
    // The sheet is decoded in the background: the placeholder cat stands in until it is ready.
    connect(&PetSpriteSheetFrameCache::shared(), &PetSpriteSheetFrameCache::atlasDecoded, this,
        [this](const QUrl &decodedURL) {
            // The cache is shared, so the signal also arrives for sheets that other views asked
            // for.
            if (decodedURL == m_spriteSheetURL) {
                refresh();
            }
        });
    refresh();
}

void PetSpriteSheetView::setSpriteSheetURL(const QUrl &spriteSheetURL)
{
    if (spriteSheetURL == m_spriteSheetURL) {
        return;
    }
    m_spriteSheetURL = spriteSheetURL;
    refresh();
}

void PetSpriteSheetView::setFrame(PetState state, const QString &frameName)
{
    if (state == m_state && frameName == m_frameName) {
        return;
    }
    m_state = state;
    m_frameName = frameName;
    refresh();
}

QSize PetSpriteSheetView::sizeHint() const
{
    return {kPreferredSidePixels, kPreferredSidePixels};
}

qint64 PetSpriteSheetView::frameColumn(QStringView frameName)
{
    // The last piece between hyphens, empty pieces skipped.
    qsizetype end = frameName.size();
    while (end > 0 && frameName[end - 1] == u'-') {
        --end;
    }
    if (end == 0) {
        return 0;
    }
    // Without a hyphen lastIndexOf() gives -1, so start is 0 and the whole name is the piece. For
    // "run-left-5--", end is 10, the hyphen is found at 8 and the piece is "5".
    const qsizetype start = frameName.lastIndexOf(u'-', end - 1) + 1;
    QStringView piece = frameName.sliced(start, end - start);
    // One leading plus is accepted. A minus cannot occur here, as hyphens separate the pieces, so
    // the result is never negative.
    if (piece.startsWith(u'+')) {
        piece = piece.sliced(1);
    }
    if (piece.isEmpty()) {
        return 0;
    }
    qint64 value = 0;
    for (const QChar character : piece) {
        // A single character that is not an ASCII digit voids the whole piece: "5a" gives 0, not
        // 5.
        if (character < u'0' || character > u'9') {
            return 0;
        }
        const int digit = character.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined; a number too large for
        // qint64 gives 0.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

bool PetSpriteSheetView::paint(QPainter &painter, const QRectF &bounds, const QUrl &spriteSheetURL, PetState state,
    QStringView frameName, PetSpriteSheetFrameCache &cache)
{
    if (const std::optional<QImage> frame = frameFor(spriteSheetURL, state, frameName, cache)) {
        paintFrame(painter, bounds, *frame);
        return true;
    }
    PixelCatPlaceholderView::paint(painter, bounds, frameName);
    return false;
}

void PetSpriteSheetView::paintFrame(QPainter &painter, const QRectF &bounds, const QImage &frame)
{
    // Written as negated comparisons so that a NaN width or height is turned away too.
    if (frame.isNull() || !(bounds.width() > 0.0) || !(bounds.height() > 0.0)) {
        return;
    }
    const QRectF target = frameTarget(bounds, frame.size());
    // The painter belongs to the caller, so its render hints are put back afterwards.
    painter.save();
    // Pixel art stays crisp only with nearest-neighbour sampling.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, frame);
    painter.restore();
}

QRectF PetSpriteSheetView::frameTarget(const QRectF &bounds, const QSize &frameSize)
{
    if (frameSize.isEmpty()) {
        return {};
    }
    // The tighter direction sets the scale. A 32 x 64 frame in bounds of 128 x 128 at the origin
    // gets min(4, 2) = 2, so it covers 64 x 128 starting at x 32, y 0.
    const double scale = std::min(bounds.width() / frameSize.width(), bounds.height() / frameSize.height());
    const QSizeF size(frameSize.width() * scale, frameSize.height() * scale);
    return {bounds.center().x() - size.width() / 2.0, bounds.center().y() - size.height() / 2.0, size.width(),
        size.height()};
}

QRect PetSpriteSheetView::changedArea(const QRectF &bounds, const QImage &previous, const QImage &next)
{
    const QRect whole = bounds.toAlignedRect();
    // Bytes can be compared only between images of one size and format whose pixels fill whole
    // bytes. A null previous image, which stands for no sheet frame, gives no pixels to compare,
    // so everything is repainted.
    if (previous.isNull() || previous.size() != next.size() || previous.format() != next.format()
        || previous.depth() % 8 != 0) {
        return whole;
    }
    const auto pixelBytes = static_cast<std::size_t>(previous.depth() / 8);
    // Counts pixels only: a scan line may end in padding bytes, whose values mean nothing.
    const std::size_t lineBytes = pixelBytes * static_cast<std::size_t>(previous.width());
    int top = -1;
    int bottom = -1;
    // Left starts past the last column and right before the first, so the first differing row is
    // searched in full.
    int left = previous.width();
    int right = -1;
    for (int y = 0; y < previous.height(); ++y) {
        const uchar *before = previous.constScanLine(y);
        const uchar *after = next.constScanLine(y);
        if (std::memcmp(before, after, lineBytes) == 0) {
            continue;
        }
        top = top < 0 ? y : top;
        bottom = y;
        // Only a pixel outside the columns found so far can widen the area.
        const auto differs = [&](int x) {
            const std::size_t offset = pixelBytes * static_cast<std::size_t>(x);
            return std::memcmp(before + offset, after + offset, pixelBytes) != 0;
        };
        for (int x = 0; x < left; ++x) {
            if (differs(x)) {
                left = x;
                break;
            }
        }
        for (int x = previous.width() - 1; x > right; --x) {
            if (differs(x)) {
                right = x;
                break;
            }
        }
    }
    if (top < 0) {
        return {};
    }
    const QRectF target = frameTarget(bounds, previous.size());
    const double scaleX = target.width() / previous.width();
    const double scaleY = target.height() / previous.height();
    // Left, right, top and bottom are inclusive, hence the + 1. With a 32 x 32 frame in 128 x 128
    // at the origin, a change in columns 10 to 11 of row 5 maps to (40, 20) sized 8 x 4, and the
    // margin makes it (39, 19) sized 10 x 6.
    const QRectF changed(target.x() + left * scaleX, target.y() + top * scaleY, (right - left + 1) * scaleX,
        (bottom - top + 1) * scaleY);
    // A pixel more on each side covers the rounding of the scaled cell edges.
    return changed.toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
}

QString PetSpriteSheetView::accessibleLabel()
{
    return QStringLiteral("Ziruru pet");
}

void PetSpriteSheetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The label follows what was really painted, which may differ from what refresh() found
    // earlier.
    showAvailability(
        paint(painter, QRectF(rect()), m_spriteSheetURL, m_state, m_frameName, PetSpriteSheetFrameCache::shared()));
}

void PetSpriteSheetView::showAvailability(bool hasFrame)
{
    const QString label = hasFrame ? accessibleLabel() : PixelCatPlaceholderView::accessibleLabel();
    if (accessibleName() != label) {
        setAccessibleName(label);
    }
}

void PetSpriteSheetView::refresh()
{
    showAvailability(frameFor(m_spriteSheetURL, m_state, m_frameName, PetSpriteSheetFrameCache::shared()).has_value());
    update();
}
