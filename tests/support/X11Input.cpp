/*
 * Turns each input action into a blocking run of the xdotool command line, with success meaning
 * that the tool was found, ended in time and exited with 0. Only moveTo, and click through it,
 * also checks the outcome, by polling the probe until the server reports the pointer at the asked
 * point. The other methods return once the tool has ended, so a caller must wait for the program's
 * reaction itself.
 */
#include "tests/support/X11Input.h"

#include "tests/support/Eventually.h"

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto kPointerBound = 10s;
constexpr auto kPointerInterval = 5ms;
constexpr int kProcessBoundMilliseconds = 10000;
constexpr int kKeyDelayMilliseconds = 60;

QString number(int value)
{
    return QString::number(value);
}

} // namespace

X11Input::X11Input(const X11Probe &probe, QProcessEnvironment environment)
    : m_probe(probe)
    , m_environment(std::move(environment))
{ }

bool X11Input::run(const QStringList &arguments) const
{
    // The lookup uses the PATH of this process; m_environment only reaches the started tool.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (program.isEmpty()) {
        return false;
    }
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // A tool that fails to start or outlasts the bound makes waitForFinished return false. The
    // exit code means something only after a normal exit, so the status is tested first.
    return process.waitForFinished(kProcessBoundMilliseconds) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool X11Input::moveTo(QPoint point) const
{
    // xdotool's own wait hangs when the pointer is already there, so the wait is ours.
    return run({QStringLiteral("mousemove"), number(point.x()), number(point.y())})
        && eventually([&] { return m_probe.pointerPosition() == point; }, kPointerBound, kPointerInterval);
}

bool X11Input::click(QPoint point, int button) const
{
    return moveTo(point) && run({QStringLiteral("click"), number(button)});
}

bool X11Input::press(int button) const
{
    return run({QStringLiteral("mousedown"), number(button)});
}

bool X11Input::release(int button) const
{
    return run({QStringLiteral("mouseup"), number(button)});
}

bool X11Input::drag(QPoint from, const QList<QPoint> &path, int button) const
{
    // xdotool runs chained commands in order within one process. From (10, 20) through (30, 40)
    // with button 1 gives "mousemove 10 20 mousedown 1 mousemove 30 40 mouseup 1"; an empty path
    // gives a plain click at `from`.
    QStringList arguments {
        QStringLiteral("mousemove"), number(from.x()), number(from.y()), QStringLiteral("mousedown"), number(button)};
    for (const QPoint &point : path) {
        arguments << QStringLiteral("mousemove") << number(point.x()) << number(point.y());
    }
    arguments << QStringLiteral("mouseup") << number(button);
    return run(arguments);
}

bool X11Input::pressKeys(const QStringList &keys) const
{
    QStringList arguments {QStringLiteral("key"), QStringLiteral("--delay"), number(kKeyDelayMilliseconds)};
    arguments.append(keys);
    return run(arguments);
}

bool X11Input::type(const QString &text) const
{
    return run({QStringLiteral("type"), text});
}

bool X11Input::moveWindow(xcb_window_t window, QPoint topLeft) const
{
    return run({QStringLiteral("windowmove"), QString::number(window), number(topLeft.x()), number(topLeft.y())});
}

bool X11Input::switchToDesktop(int desktop) const
{
    return run({QStringLiteral("set_desktop"), number(desktop)});
}
