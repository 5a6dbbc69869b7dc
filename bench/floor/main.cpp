// A bare Qt window with the pet window's outward form: frameless, translucent, above other
// windows, the size of the pet window, drawing one of two small images four times a second.
// It is the least any program on this stack pays for an animated pet, the benchmark's floor.
//
//     zorblin-bench-floor
//     zorblin-bench-floor-claiming
//
// The second one first owns a name on the session bus, asked on a helper thread while its window
// is built, and shows the window once the bus has answered: the least a program pays that may run
// only once per session and so must know, before it shows anything, that it is the first.

#include <QApplication>
#ifdef ZORBLIN_FLOOR_CLAIMS_BUS_NAME
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <array>
#ifdef ZORBLIN_FLOOR_CLAIMS_BUS_NAME
#include <future>
#endif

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
#ifdef ZORBLIN_FLOOR_CLAIMS_BUS_NAME
    std::future<bool> claiming = std::async(std::launch::async, [] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.interface() == nullptr
            || bus.interface()->registerService(QStringLiteral("org.zorblin.BenchFloor"),
                   QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement)
            == QDBusConnectionInterface::ServiceRegistered;
    });
#endif
    FloorWindow window;
#ifdef ZORBLIN_FLOOR_CLAIMS_BUS_NAME
    window.winId();
    if (!claiming.get()) {
        return 1;
    }
#endif
    window.show();
    return QApplication::exec();
}
