#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// The screens of an end-to-end session's X server and how the program scales to them: one screen
// of the session's default size, or several monitors cut out of one Xvfb framebuffer (RandR 1.5
// monitors, which Qt reads as one QScreen each; the first is the primary one), and a device pixel
// ratio from QT_SCALE_FACTOR or from the Xft.dpi resource.
class E2eScreens
{
public:
    // One monitor as the server has it, in pixels of the root window.
    struct Monitor
    {
        QString name;
        QRect pixels;
    };

    // One screen of `size`.
    explicit E2eScreens(QSize size);
    // Monitors side by side or stacked; the first one is the primary one.
    explicit E2eScreens(QList<Monitor> monitors);

    [[nodiscard]] E2eScreens withScaleFactor(double factor) const;
    [[nodiscard]] E2eScreens withXftDpi(int dotsPerInch) const;

    [[nodiscard]] const QList<Monitor> &monitors() const { return m_monitors; }
    [[nodiscard]] bool isSplit() const { return m_monitors.size() > 1; }
    // The root window: the smallest rectangle that holds every monitor.
    [[nodiscard]] QSize framebufferSize() const;
    // Pixels per point of the program's windows.
    [[nodiscard]] double devicePixelRatio() const;

    // The xrandr calls that cut the monitors out of the framebuffer, one argument list each.
    [[nodiscard]] QList<QStringList> monitorCommands() const;
    // Resources for `xrdb -merge`; empty when none are needed.
    [[nodiscard]] QByteArray resources() const;
    // What the program's environment gets besides the session's.
    void addTo(QProcessEnvironment &environment) const;

    // Desktop frames (points, origin at the bottom-left of the primary monitor, y up) as the X
    // server places windows (pixels, origin at the top-left of the root, y down), and back. At a
    // ratio other than 1 this holds on the primary monitor only: Qt keeps every other monitor's
    // corner at its pixel position and scales from there.
    [[nodiscard]] QRect screenRect(const QRectF &desktopFrame) const;
    [[nodiscard]] QRectF desktopFrame(const QRect &screenRect) const;
    // The stored text of a window the server has at `screenRect`.
    [[nodiscard]] QString frameText(const QRect &screenRect) const;

private:
    QList<Monitor> m_monitors;
    std::optional<double> m_scaleFactor;
    std::optional<int> m_xftDpi;
};
