/*
 * Draws one cell of a pet's sprite sheet, scaled to fit and centred, or a placeholder when the
 * cache yields no frame. The pet state and frame name choose the cell: SpriteFrameMapping gives
 * the row, the number ending the name gives the column. Both setters end in refresh(), which
 * corrects the accessible name at once and schedules a repaint. paintEvent() looks the frame up
 * again and sets the label from what it drew, so label and picture agree.
 */
#include "PetSpriteSheetView.h"

#include "PetSpriteSheetFrameCache.h"
#include "PixelCatPlaceholderView.h"
#include "SpriteFrameMapping.h"

#include <QPainter>

#include <limits>

namespace {

constexpr int kPreferredSidePixels = 128;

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

// Digits after the last hyphen are the column: "run-3" and "run-3-" both give 3, while "idle"
// gives 0. A sign, other than one leading plus, or a non-digit also gives 0.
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
    // Without a hyphen lastIndexOf() returns -1, so start becomes 0 and the whole name is the
    // piece.
    const qsizetype start = frameName.lastIndexOf(u'-', end - 1) + 1;
    QStringView piece = frameName.sliced(start, end - start);
    if (piece.startsWith(u'+')) {
        piece = piece.sliced(1);
    }
    if (piece.isEmpty()) {
        return 0;
    }
    qint64 value = 0;
    for (const QChar character : piece) {
        if (character < u'0' || character > u'9') {
            return 0;
        }
        const int digit = character.unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. A number too large for
        // qint64 falls back to column 0.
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
    // The negated comparisons also turn away NaN sizes. A null image has zero width and would
    // divide by zero below.
    if (frame.isNull() || !(bounds.width() > 0.0) || !(bounds.height() > 0.0)) {
        return;
    }
    // The smaller ratio keeps the proportions: a 64x32 frame in 128x128 bounds gets min(2, 4) = 2,
    // so it is drawn 128x64 with 32 free above and below.
    const double scale = std::min(bounds.width() / frame.width(), bounds.height() / frame.height());
    const QSizeF size(frame.width() * scale, frame.height() * scale);
    const QRectF target(bounds.center().x() - size.width() / 2.0, bounds.center().y() - size.height() / 2.0,
        size.width(), size.height());
    painter.save();
    // Pixel art stays crisp only with nearest-neighbour sampling.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, frame);
    painter.restore();
}

QString PetSpriteSheetView::accessibleLabel()
{
    return QStringLiteral("Ziruru pet");
}

void PetSpriteSheetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    showAvailability(
        paint(painter, QRectF(rect()), m_spriteSheetURL, m_state, m_frameName, PetSpriteSheetFrameCache::shared()));
}

void PetSpriteSheetView::showAvailability(bool hasFrame)
{
    const QString label = hasFrame ? accessibleLabel() : PixelCatPlaceholderView::accessibleLabel();
    // This runs on each paint, so an unchanged name is not set again.
    if (accessibleName() != label) {
        setAccessibleName(label);
    }
}

void PetSpriteSheetView::refresh()
{
    showAvailability(frameFor(m_spriteSheetURL, m_state, m_frameName, PetSpriteSheetFrameCache::shared()).has_value());
    update();
}
