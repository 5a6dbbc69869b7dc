// A bare Qt window with the pet window's outward form: frameless, translucent, above other
// windows, the size of the pet window, drawing one of two small images four times a second.
// It is the least any program on this stack pays for an animated pet, the benchmark's floor.
//
//     zorblin-bench-floor

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <array>

namespace {

constexpr int kRepaintIntervalMilliseconds = 250;
constexpr QSize kWindowSize(176, 224);
constexpr int kImageSide = 128;

QImage frameImage(const QColor &colour, int inset)
{
    QImage image(kImageSide, kImageSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(inset, inset, kImageSide - 2 * inset, kImageSide - 2 * inset);
    return image;
}

class FloorWindow : public QWidget
{
public:
    FloorWindow()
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

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QImage &frame = m_frames[m_frameIndex];
        painter.drawImage(QPoint((width() - frame.width()) / 2, (height() - frame.height()) / 2), frame);
    }

private:
    std::array<QImage, 2> m_frames;
    std::size_t m_frameIndex = 0;
    QTimer m_timer;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    FloorWindow window;
    window.show();
    return QApplication::exec();
}
