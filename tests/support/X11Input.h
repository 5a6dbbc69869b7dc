#pragma once

#include "tests/support/X11Probe.h"

#include <QList>
#include <QPoint>
#include <QProcessEnvironment>
#include <QStringList>

#include <xcb/xcb.h>

// Real pointer and keyboard input through xdotool, which gives it with the XTEST extension as a
// person's devices would, and the few window requests another program makes with it.
class X11Input
{
public:
    static constexpr int kLeftButton = 1;
    static constexpr int kRightButton = 3;

    // `probe` is connected to the display named in `environment` (the one xdotool runs in).
    explicit X11Input(
        const X11Probe &probe, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

    // Moves the pointer and waits until the server has it there.
    [[nodiscard]] bool moveTo(QPoint point) const;
    [[nodiscard]] bool click(QPoint point, int button = kLeftButton) const;
    [[nodiscard]] bool press(int button = kLeftButton) const;
    [[nodiscard]] bool release(int button = kLeftButton) const;
    // Presses at `from`, moves the pointer through `path` and releases, in one go.
    [[nodiscard]] bool drag(QPoint from, const QList<QPoint> &path, int button = kLeftButton) const;
    // Keys by xdotool's names ("ctrl+a", "Return"), one after the other with a short pause.
    [[nodiscard]] bool pressKeys(const QStringList &keys) const;
    [[nodiscard]] bool type(const QString &text) const;

    // Moves a window's top-left corner to `topLeft` (root coordinates), as another program would.
    [[nodiscard]] bool moveWindow(xcb_window_t window, QPoint topLeft) const;
    [[nodiscard]] bool switchToDesktop(int desktop) const;

private:
    [[nodiscard]] bool run(const QStringList &arguments) const;

    const X11Probe &m_probe;
    QProcessEnvironment m_environment;
};
