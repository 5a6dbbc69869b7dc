/*
 * Runs a private desktop for one test: a temporary home, a D-Bus daemon, an X display with a
 * window manager or a Wayland compositor, a notification recorder and, if asked for, a tray.
 * start() brings these up in order, because each step adds an address or display that
 * baseEnvironment() hands to the processes after it. Helpers report readiness through their output
 * files, which the session polls. Programs under test are launched on top and leave their results
 * in files that the readers at the end parse. The destructor takes everything down in the opposite
 * direction.
 */
#include "E2eSession.h"

#include "tests/support/Eventually.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

// Bounds each wait by itself, not the whole of start().
constexpr auto kHelperStartBound = 20s;

// The directory put in for %1 is the session's own, so the bus socket lies there and sessions
// running side by side do not meet. The policy lets any client own any name and see messages meant
// for others.
const QString kBusConfiguration
    = QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // A short write counts as a failure. The file closes on return, before a process that reads it
    // is started.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QString tool(const char *name)
{
    // Searches the PATH of the test process; an empty result means the tool is not installed, and
    // callers test for that.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

// Nothing runs until start() is called. Qt keeps bus connections by name for the whole process, so
// the name carries a fresh UUID and two sessions in one test run cannot pick up each other's
// connection.
E2eSession::E2eSession(QString name, E2eDesktop desktop, E2eScreens screens, Tray tray)
    : m_name(std::move(name))
    , m_desktop(desktop)
    , m_screens(std::move(screens))
    , m_trayKind(tray)
    , m_directory(QDir::tempPath() + QStringLiteral("/zorblin-e2e-XXXXXX"))
    , m_busConnectionName(QStringLiteral("e2e-") + QUuid::createUuid().toString(QUuid::Id128))
{ }

E2eSession::~E2eSession()
{
    // The programs go first, while their display and bus still answer.
    for (const auto &instance : m_instances) {
        instance->stop();
    }
    m_tray.reset();
    QDBusConnection::disconnectFromBus(m_busConnectionName);
    // The input was built on the probe and must go before it.
    m_input.reset();
    m_x11.reset();
    // Last started, first ended: the window manager goes before Xvfb and the bus goes last, so no
    // helper loses a server it still uses. One that ignores the polite request for three seconds
    // is killed.
    for (auto it = m_helpers.rbegin(); it != m_helpers.rend(); ++it) {
        QProcess *helper = *it;
        if (helper->state() != QProcess::NotRunning) {
            helper->terminate();
            if (!helper->waitForFinished(3000)) {
                helper->kill();
                helper->waitForFinished(3000);
            }
        }
        delete helper;
    }
}

void E2eSession::keepFiles()
{
    // The directory otherwise goes with the session, logs included, so this has to be called while
    // the session still exists.
    m_directory.setAutoRemove(false);
}

// Returns false so that a failing step can store its reason and leave in one statement.
bool E2eSession::fail(const QString &error)
{
    m_error = error;
    return false;
}

// Marks a failure as the desktop's own, such as a window manager that is not installed or does not
// come up, to tell it from a broken harness.
bool E2eSession::failUnavailable(const QString &error)
{
    m_desktopUnavailable = true;
    return fail(error);
}

QString E2eSession::homePath() const
{
    return m_directory.filePath(QStringLiteral("home"));
}

QString E2eSession::petsPath() const
{
    return homePath() + QStringLiteral("/.zavuz/pets");
}

// Lies under the XDG_CONFIG_HOME that baseEnvironment() sets.
QString E2eSession::defaultsFilePath() const
{
    return homePath() + QStringLiteral("/.config/zorblin/defaults.json");
}

QProcessEnvironment E2eSession::baseEnvironment() const
{
    // Starts empty instead of from the system environment, so the user's own display, bus and
    // settings do not leak in. Only PATH and the sanitizer options are taken over, with defaults
    // where they are unset.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), homePath());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), homePath() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), homePath() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_directory.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        qEnvironmentVariable("ASAN_OPTIONS", QStringLiteral("detect_leaks=0:abort_on_error=0")));
    environment.insert(QStringLiteral("UBSAN_OPTIONS"),
        qEnvironmentVariable("UBSAN_OPTIONS", QStringLiteral("print_stacktrace=1:halt_on_error=1")));
    // The display and the bus are added once they are known, so the result depends on how far
    // start() has come: dbus-daemon gets neither, Xvfb gets the bus alone, and later helpers get
    // both.
    if (!m_display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), m_display);
    }
    if (!m_busAddress.isEmpty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    }
    return environment;
}

QProcessEnvironment E2eSession::programEnvironment() const
{
    QProcessEnvironment environment = baseEnvironment();
    // The scale goes to the program alone; helpers use the base environment and stay unscaled.
    m_screens.addTo(environment);
    // What a Wayland session gives its programs; the program still has to choose XWayland.
    if (!m_waylandDisplay.isEmpty()) {
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    }
    return environment;
}

QProcess *E2eSession::startHelper(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, const QString &logName)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(m_directory.filePath(logName + QStringLiteral(".stdout")));
    process->setStandardErrorFile(m_directory.filePath(logName + QStringLiteral(".stderr")));
    // Runs in the child before the program is executed. The kernel then kills the helper when the
    // thread that started it ends, so a crashed test, whose destructor never runs, leaves no
    // servers behind.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Listed before it starts, so the destructor also frees a helper that failed to start. The
    // session owns the process; callers only borrow the pointer.
    m_helpers.append(process);
    process->start();
    if (!process->waitForStarted(10000)) {
        return nullptr;
    }
    return process;
}

// Polls the file a helper's standard output goes to. A line counts only once its newline is there,
// so a half-written address is not taken for a whole one. Absent on a timeout, on an empty first
// line, or when the helper ends without a line.
std::optional<QString> E2eSession::waitForFirstLine(const QString &file, QProcess *process) const
{
    QString line;
    const bool ready = eventually(
        [&] {
            QFile output(file);
            if (output.open(QIODevice::ReadOnly)) {
                const QByteArray contents = output.readAll();
                if (contents.contains('\n')) {
                    line = QString::fromUtf8(contents.left(contents.indexOf('\n'))).trimmed();
                    return true;
                }
            }
            // A helper that has ended will write nothing more, so the wait stops early; the line
            // is still empty and the result is absent.
            return process->state() == QProcess::NotRunning;
        },
        kHelperStartBound);
    if (!ready || line.isEmpty()) {
        return std::nullopt;
    }
    return line;
}

bool E2eSession::start()
{
    if (!m_directory.isValid()) {
        return fail(QStringLiteral("no temporary directory"));
    }
    // The XDG rules ask for a runtime directory that only its owner can enter.
    const QString runtime = m_directory.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(homePath()) || !QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return fail(QStringLiteral("cannot make the home and runtime directories"));
    }
    // Looked up before anything is started, so a missing tool is reported by name and not as a
    // timeout later.
    for (const char *name : {"Xvfb", "dbus-daemon", "xdotool"}) {
        if (tool(name).isEmpty()) {
            return fail(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(name)));
        }
    }
    if (m_desktop.isWayland() && tool("xhost").isEmpty()) {
        return fail(QStringLiteral("xhost is not installed"));
    }
    if (tool(m_desktop.program().toLocal8Bit().constData()).isEmpty()) {
        return failUnavailable(QStringLiteral("%1 is not installed").arg(m_desktop.program()));
    }
    // Written before the desktop starts, since it reads its number of workspaces from them as it
    // comes up.
    for (const auto &[file, contents] : m_desktop.configurationFiles()) {
        const QString path = configurationHome() + QLatin1Char('/') + file;
        if (!QDir().mkpath(QFileInfo(path).path()) || !writeFile(path, contents)) {
            return fail(QStringLiteral("cannot write %1").arg(path));
        }
    }

    const QString busConfiguration = m_directory.filePath(QStringLiteral("bus.conf"));
    if (!writeFile(busConfiguration, kBusConfiguration.arg(m_directory.path()).toUtf8())) {
        return fail(QStringLiteral("cannot write the bus configuration"));
    }
    // Without a fork the daemon stays this process's child and can be ended with the session. It
    // prints its address to descriptor 1, which startHelper sends to dbus.stdout.
    QProcess *bus = startHelper(tool("dbus-daemon"),
        {QStringLiteral("--config-file=") + busConfiguration, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1"), QStringLiteral("--nopidfile")},
        baseEnvironment(), QStringLiteral("dbus"));
    const std::optional<QString> busAddress
        = bus ? waitForFirstLine(m_directory.filePath(QStringLiteral("dbus.stdout")), bus) : std::nullopt;
    if (!busAddress) {
        return fail(QStringLiteral("dbus-daemon did not start"));
    }
    // From here on baseEnvironment() points every new process at this bus.
    m_busAddress = *busAddress;

    // Either branch ends in connectX11, so the probe exists for the wait below. A failing branch
    // has already stored its error.
    const bool started = m_desktop.isWayland() ? startCompositor() : startXvfb() && startWindowManager();
    if (!started) {
        return false;
    }
    // A started process is not yet a working desktop. The workspace count is checked too, 4 for
    // xfwm4 and 2 for the others, so a desktop that did not take its configuration is reported
    // here and not in the middle of a test.
    if (!eventually(
            [this] {
                return m_x11->hasWindowManager()
                    && m_x11->rootCardinal("_NET_NUMBER_OF_DESKTOPS") == m_desktop.desktopCount();
            },
            kHelperStartBound)) {
        return failUnavailable(QStringLiteral("%1 did not come up").arg(m_desktop.name()));
    }

    // Has to be listening before the first launch, or early notifications would be lost. An absent
    // line also differs from "ready", so a recorder that died fails here as well.
    QProcess *recorder = startHelper(QStringLiteral(ZORBLIN_E2E_NOTIFICATION_RECORDER),
        {QStringLiteral("--bus"), m_busAddress, m_directory.filePath(QStringLiteral("notifications.jsonl"))},
        baseEnvironment(), QStringLiteral("recorder"));
    if (!recorder
        || waitForFirstLine(m_directory.filePath(QStringLiteral("recorder.stdout")), recorder)
            != QStringLiteral("ready")) {
        return fail(QStringLiteral("the notification recorder did not start"));
    }
    // Like the recorder, it must be on the bus before the program starts and looks for a tray.
    if (m_trayKind == Tray::statusNotifier) {
        QProcess *tray = startHelper(QStringLiteral(ZORBLIN_E2E_TRAY_WATCHER), {QStringLiteral("--bus"), m_busAddress},
            baseEnvironment(), QStringLiteral("tray"));
        if (!tray
            || waitForFirstLine(m_directory.filePath(QStringLiteral("tray.stdout")), tray) != QStringLiteral("ready")) {
            return fail(QStringLiteral("the tray did not start"));
        }
    }

    const QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, m_busConnectionName);
    if (!connection.isConnected()) {
        return fail(QStringLiteral("cannot connect to the session bus"));
    }
    m_tray = std::make_unique<TrayMenu>(connection);
    return true;
}

bool E2eSession::connectX11(const QString &display)
{
    // Set before the input is made, because the environment passed to it takes DISPLAY from here.
    m_display = display;
    m_x11 = std::make_unique<X11Probe>(m_display);
    if (!m_x11->isConnected()) {
        return fail(QStringLiteral("cannot connect to %1").arg(m_display));
    }
    m_input = std::make_unique<X11Input>(*m_x11, baseEnvironment());
    m_x11->setPatternedBackground();
    return true;
}

bool E2eSession::startXvfb()
{
    // The server picks a free display itself and names it on standard output when it is ready.
    const QSize size = m_screens.framebufferSize();
    // The one screen must hold all monitors: two of 1280 x 800 side by side ask for 2560x800x24.
    // The display number comes back through descriptor 1, which is the log file read below.
    QProcess *xvfb = startHelper(tool("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("+extension"), QStringLiteral("SHAPE")},
        baseEnvironment(), QStringLiteral("xvfb"));
    const std::optional<QString> displayNumber
        = xvfb ? waitForFirstLine(m_directory.filePath(QStringLiteral("xvfb.stdout")), xvfb) : std::nullopt;
    if (!displayNumber) {
        return fail(QStringLiteral("Xvfb did not start"));
    }
    // The server reports a bare number, so 99 becomes :99. The screens are set up only after the
    // probe has connected.
    return connectX11(QLatin1Char(':') + *displayNumber) && setUpScreens();
}

bool E2eSession::setUpScreens()
{
    // The probe stays connected from here on, so the server never resets and forgets the
    // monitors when the last of these short-lived clients leaves.
    const QList<QStringList> commands = m_screens.monitorCommands();
    for (const QStringList &arguments : commands) {
        if (!xrandr(arguments)) {
            return fail(QStringLiteral("xrandr %1 failed").arg(arguments.join(QLatin1Char(' '))));
        }
    }
    const QByteArray resources = m_screens.resources();
    // Without a font resolution there is nothing to merge, and xrdb need not be installed.
    if (resources.isEmpty()) {
        return true;
    }
    if (tool("xrdb").isEmpty()) {
        return fail(QStringLiteral("xrdb is not installed"));
    }
    QProcess xrdb;
    xrdb.setProcessEnvironment(baseEnvironment());
    xrdb.start(tool("xrdb"), {QStringLiteral("-merge")});
    xrdb.write(resources);
    // xrdb reads its input to the end, so without this it would wait until the time limit.
    xrdb.closeWriteChannel();
    if (!xrdb.waitForFinished(10000) || xrdb.exitStatus() != QProcess::NormalExit || xrdb.exitCode() != 0) {
        return fail(QStringLiteral("xrdb -merge failed"));
    }
    return true;
}

bool E2eSession::xrandr(const QStringList &arguments) const
{
    // A single screen asks for no commands, so in setUpScreens a missing xrandr fails only
    // sessions with several monitors.
    if (tool("xrandr").isEmpty()) {
        return false;
    }
    QProcess process;
    process.setProcessEnvironment(baseEnvironment());
    process.start(tool("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Not part of start(): a test asks for this tray itself, after start() has set the display that
// the tray needs.
bool E2eSession::startXembedTray()
{
    QProcess *tray
        = startHelper(QStringLiteral(ZORBLIN_E2E_XEMBED_TRAY), {}, baseEnvironment(), QStringLiteral("xembed-tray"));
    return tray != nullptr
        && waitForFirstLine(m_directory.filePath(QStringLiteral("xembed-tray.stdout")), tray)
        == QStringLiteral("ready");
}

// Reads the tray's output afresh on each call. Only lines of two words that begin with "docked"
// and end in a number count; "ready" is passed over, and a missing file gives an empty list.
QList<xcb_window_t> E2eSession::xembedDockedWindows() const
{
    QList<xcb_window_t> docked;
    QFile file(m_directory.filePath(QStringLiteral("xembed-tray.stdout")));
    if (!file.open(QIODevice::ReadOnly)) {
        return docked;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        bool isNumber = false;
        // Base 0 lets the prefix decide, so "docked 0x20" gives window 32. For other lines
        // isNumber stays false and the 0 is not added.
        const uint window = words.size() == 2 && words[0] == "docked" ? words[1].toUInt(&isNumber, 0) : 0;
        if (isNumber) {
            docked.append(window);
        }
    }
    return docked;
}

// True means only that the process runs; start() waits until it manages the display.
bool E2eSession::startWindowManager()
{
    if (!startHelper(tool(m_desktop.program().toLocal8Bit().constData()),
            m_desktop.arguments(configurationHome(), QSize(kScreenWidth, kScreenHeight), {}), desktopEnvironment(),
            m_desktop.name())) {
        return failUnavailable(QStringLiteral("%1 did not start").arg(m_desktop.name()));
    }
    return true;
}

bool E2eSession::startCompositor()
{
    // Run by the compositor once its XWayland is up: it names the X and Wayland displays, lets
    // this user's clients in without the compositor's cookie (as on Xvfb) and ends with the
    // compositor.
    const QString probe = m_directory.filePath(QStringLiteral("xwayland-probe.sh"));
    // The probe script receives this path as its first argument.
    const QString report = m_directory.filePath(QStringLiteral("xwayland-display"));
    // The report is written under another name and then renamed, so once the file exists both of
    // its lines are complete. The script then turns into a tail that lasts as long as its parent
    // process.
    const QByteArray script(R"sh(#!/bin/sh
xhost "+si:localuser:$(id -un)" >/dev/null 2>&1
printf '%s\n%s\n' "$DISPLAY" "$WAYLAND_DISPLAY" > "$1.part" && mv "$1.part" "$1"
exec tail -f /dev/null --pid="$PPID"
)sh");
    // The compositor runs the script as a command, so it needs the execute permission.
    if (!writeFile(probe, script) || !QFile::setPermissions(probe, QFile::ReadOwner | QFile::ExeOwner)) {
        return fail(QStringLiteral("cannot write the XWayland probe"));
    }
    const QStringList arguments
        = m_desktop.arguments(configurationHome(), QSize(kScreenWidth, kScreenHeight), {probe, report});
    QString program = tool(m_desktop.program().toLocal8Bit().constData());
    QProcess *compositor = startHelper(program, arguments, desktopEnvironment(), m_desktop.name());
    if (compositor == nullptr) {
        // kwin_wayland carries a file capability, and a sandbox may refuse to run such a
        // binary; a plain copy has none.
        program = m_directory.filePath(QFileInfo(program).fileName());
        // QFile::copy keeps the permission bits, so the copy can be executed.
        if (!QFile::copy(tool(m_desktop.program().toLocal8Bit().constData()), program)) {
            return failUnavailable(QStringLiteral("%1 did not start").arg(m_desktop.name()));
        }
        // A log name of its own keeps the output of the first attempt.
        compositor = startHelper(program, arguments, desktopEnvironment(), m_desktop.name() + QStringLiteral("-copy"));
    }
    if (compositor == nullptr) {
        return failUnavailable(QStringLiteral("%1 did not start").arg(m_desktop.name()));
    }
    // Also stops when the compositor ends early; the report is then missing and opening it fails
    // below.
    const bool reported = eventually(
        [&] { return QFile::exists(report) || compositor->state() == QProcess::NotRunning; }, kHelperStartBound);
    QFile reportFile(report);
    if (!reported || !reportFile.open(QIODevice::ReadOnly)) {
        return failUnavailable(QStringLiteral("%1 started no XWayland").arg(m_desktop.name()));
    }
    const QString display = QString::fromUtf8(reportFile.readLine()).trimmed();
    // An empty second line is no failure: programEnvironment() then leaves the Wayland variables
    // out.
    m_waylandDisplay = QString::fromUtf8(reportFile.readLine()).trimmed();
    if (display.isEmpty()) {
        return failUnavailable(QStringLiteral("%1 started no XWayland").arg(m_desktop.name()));
    }
    return connectX11(display);
}

QString E2eSession::configurationHome() const
{
    return homePath() + QStringLiteral("/.config");
}

// The desktop's own variables, such as GSETTINGS_BACKEND, go to the desktop alone; the program's
// environment is built without them.
QProcessEnvironment E2eSession::desktopEnvironment() const
{
    QProcessEnvironment environment = baseEnvironment();
    for (const auto &[name, value] : m_desktop.environment()) {
        environment.insert(name, value);
    }
    return environment;
}

ZorblinInstance &E2eSession::launch()
{
    return launch(QStringLiteral(ZORBLIN_E2E_PROGRAM));
}

// Adds an instance and leaves earlier ones running, so a second launch meets the first. The files
// are numbered by launch: zorblin-1, then zorblin-2. Each instance sits behind its own pointer, so
// a returned reference stays valid through later launches and until the session ends.
ZorblinInstance &E2eSession::launch(const QString &program)
{
    const QString prefix = m_directory.filePath(QStringLiteral("zorblin-%1").arg(m_instances.size() + 1));
    m_instances.push_back(std::make_unique<ZorblinInstance>(program, programEnvironment(), prefix));
    return *m_instances.back();
}

ZorblinInstance &E2eSession::launchWith(const QStringList &arguments)
{
    // Shares its numbering with launch(), so the two never write to the same files.
    const QString prefix = m_directory.filePath(QStringLiteral("zorblin-%1").arg(m_instances.size() + 1));
    m_instances.push_back(std::make_unique<ZorblinInstance>(
        QStringLiteral(ZORBLIN_E2E_PROGRAM), programEnvironment(), prefix, arguments));
    return *m_instances.back();
}

// The session keeps ownership; the pointers must not outlive it.
const QList<ZorblinInstance *> E2eSession::instances() const
{
    QList<ZorblinInstance *> instances;
    for (const auto &instance : m_instances) {
        instances.append(instance.get());
    }
    return instances;
}

// Reports only that the process started; its window may come later. The list of helpers never
// shrinks while the session lives, so its size makes each log name unique, and the client ends
// with the other helpers.
bool E2eSession::startClient(const QString &program, const QStringList &arguments)
{
    const QString path = tool(program.toLocal8Bit().constData());
    return !path.isEmpty()
        && startHelper(path, arguments, baseEnvironment(), QStringLiteral("client-%1").arg(m_helpers.size()))
        != nullptr;
}

// Read from disk on each call, so a test sees what the program has stored by now. A missing file
// or one that is not valid JSON gives an empty object.
QJsonObject E2eSession::defaults() const
{
    QFile file(defaultsFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<QString> E2eSession::storedString(const QString &key) const
{
    const QJsonValue value = defaults().value(key);
    // A missing key and a value of another type both come back as absent.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Replaces the whole file: keys that are not in the given values are gone afterwards.
bool E2eSession::writeDefaults(const QJsonObject &values) const
{
    return writeDefaultsFile(QJsonDocument(values).toJson());
}

// Takes raw bytes, so a test can also store contents that are not valid JSON.
bool E2eSession::writeDefaultsFile(const QByteArray &contents) const
{
    const QString path = defaultsFilePath();
    return QDir().mkpath(QFileInfo(path).path()) && writeFile(path, contents);
}

QList<QJsonObject> E2eSession::notifications() const
{
    QList<QJsonObject> notices;
    QFile file(m_directory.filePath(QStringLiteral("notifications.jsonl")));
    if (!file.open(QIODevice::ReadOnly)) {
        return notices;
    }
    // One JSON object per line, in the order they were recorded. The newline at the end leaves an
    // empty last piece, which is skipped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            notices.append(QJsonDocument::fromJson(line).object());
        }
    }
    return notices;
}

// Needs the X connection that start() makes. The picture goes outside the temporary directory and
// so outlives the session; a session named "drag" with the label "end" writes drag-end.png.
QString E2eSession::saveScreenshot(const QString &label) const
{
    const QString directory = QStringLiteral(ZORBLIN_E2E_ARTIFACTS_DIR);
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(m_name + QLatin1Char('-') + label + QStringLiteral(".png"));
    m_x11->grabScreen().save(path, "PNG");
    return path;
}
