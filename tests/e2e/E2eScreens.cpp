/*
 * Describes the X server's monitors and the program's scaling as plain values, and turns them into
 * what a session needs to set both up: a framebuffer size, xrandr arguments, an Xft resource and
 * an environment variable. It also converts between the program's bottom-up points and the
 * server's top-down pixels. Both directions use the same ratio and the first monitor, so the
 * monitor list must not be empty.
 */
#include "E2eScreens.h"

namespace {

// Qt's logical resolution at a device pixel ratio of 1.
constexpr int kBaseDotsPerInch = 96;
// xrandr wants a physical size too; any plausible one does.
constexpr int kPixelsPerMillimetre = 4;

QString number(double value)
{
    // Seventeen significant digits bring a double back unchanged when the text is parsed, and 'g'
    // adds no trailing zeros: 176.0 becomes 176.
    return QString::number(value, 'g', 17);
}

} // namespace

E2eScreens::E2eScreens(QSize size)
    : m_monitors({{QStringLiteral("screen"), QRect(QPoint(0, 0), size)}})
{ }

E2eScreens::E2eScreens(QList<Monitor> monitors)
    : m_monitors(std::move(monitors))
{ }

E2eScreens E2eScreens::withScaleFactor(double factor) const
{
    E2eScreens screens = *this;
    screens.m_scaleFactor = factor;
    return screens;
}

E2eScreens E2eScreens::withXftDpi(int dotsPerInch) const
{
    E2eScreens screens = *this;
    screens.m_xftDpi = dotsPerInch;
    return screens;
}

QSize E2eScreens::framebufferSize() const
{
    QRect bounds;
    for (const Monitor &monitor : m_monitors) {
        bounds = bounds.united(monitor.pixels);
    }
    return bounds.size();
}

double E2eScreens::devicePixelRatio() const
{
    // A set scale factor decides alone; otherwise 144 dots per inch give 144 / 96 = 1.5.
    if (m_scaleFactor) {
        return *m_scaleFactor;
    }
    return m_xftDpi ? static_cast<double>(*m_xftDpi) / kBaseDotsPerInch : 1.0;
}

QList<QStringList> E2eScreens::monitorCommands() const
{
    if (!isSplit()) {
        return {};
    }
    QList<QStringList> commands;
    for (qsizetype i = 0; i < m_monitors.size(); ++i) {
        const QRect &pixels = m_monitors[i].pixels;
        // A 1280 x 800 monitor at the origin becomes 1280/320x800/200+0+0.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(pixels.width())
                                     .arg(pixels.width() / kPixelsPerMillimetre)
                                     .arg(pixels.height())
                                     .arg(pixels.height() / kPixelsPerMillimetre)
                                     .arg(pixels.x())
                                     .arg(pixels.y());
        // The first monitor takes Xvfb's one output, which replaces the monitor the server
        // made for it across the whole framebuffer; the others stand on no output.
        commands.append({QStringLiteral("--setmonitor"), m_monitors[i].name, geometry,
            i == 0 ? QStringLiteral("screen") : QStringLiteral("none")});
    }
    commands.append({QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--primary")});
    return commands;
}

QByteArray E2eScreens::resources() const
{
    return m_xftDpi ? QByteArrayLiteral("Xft.dpi: ") + QByteArray::number(*m_xftDpi) + '\n' : QByteArray();
}

void E2eScreens::addTo(QProcessEnvironment &environment) const
{
    if (m_scaleFactor) {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), number(*m_scaleFactor));
    }
}

QRect E2eScreens::screenRect(const QRectF &desktopFrame) const
{
    const double ratio = devicePixelRatio();
    const QRect &primary = m_monitors.first().pixels;
    const double primaryBottom = primary.y() + primary.height();
    // The y axis flips, so the frame's top edge gives the window's y: at ratio 1 on 1280 x 800, a
    // frame at y 24 and 224 high lands at 800 - (24 + 224) = 552.
    return QRectF(primary.x() + desktopFrame.x() * ratio,
        primaryBottom - (desktopFrame.y() + desktopFrame.height()) * ratio, desktopFrame.width() * ratio,
        desktopFrame.height() * ratio)
        .toRect();
}

QRectF E2eScreens::desktopFrame(const QRect &screenRect) const
{
    const double ratio = devicePixelRatio();
    const QRect &primary = m_monitors.first().pixels;
    const double primaryBottom = primary.y() + primary.height();
    // Undoes screenRect: 800 - 552 - 224 gives 24 again. The rounding to whole pixels there can
    // keep a fractional frame from coming back exactly.
    return {(screenRect.x() - primary.x()) / ratio, (primaryBottom - screenRect.y() - screenRect.height()) / ratio,
        screenRect.width() / ratio, screenRect.height() / ratio};
}

QString E2eScreens::frameText(const QRect &screenRect) const
{
    const QRectF frame = desktopFrame(screenRect);
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(frame.x()), number(frame.y()), number(frame.width()), number(frame.height()));
}
