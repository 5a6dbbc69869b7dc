/*
 * Both pictures are drawn once, in the constructor, and kept. Each timer tick switches the index
 * and requests a repaint, so painting only copies a ready image.
 */
#include "FloorWindow.h"

#include <QPainter>

namespace {

constexpr int kRepaintIntervalMilliseconds = 250;
constexpr QSize kWindowSize(176, 224);
constexpr int kImageSide = 128;

// The square shrinks by the inset on both sides: 16 leaves 96 pixels of 128, 20 leaves 88.
QImage frameImage(const QColor &colour, int inset)
{
    QImage image(kImageSide, kImageSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the margin must be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(inset, inset, kImageSide - 2 * inset, kImageSide - 2 * inset);
    return image;
}

} // namespace

FloorWindow::FloorWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_frames {frameImage(QColor(240, 200, 150), 16), frameImage(QColor(200, 160, 120), 20)}
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kWindowSize);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frameIndex = (m_frameIndex + 1) % m_frames.size();
        update();
    });
    m_timer.start(kRepaintIntervalMilliseconds);
}

void FloorWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage &frame = m_frames[m_frameIndex];
    // Centred: at 176 by 224 the image starts at (24, 48).
    painter.drawImage(QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2), frame);
}
