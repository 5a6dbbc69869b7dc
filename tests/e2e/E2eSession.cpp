#include "E2eSession.h"

#include "Polling.h"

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

constexpr auto kHelperStartBound = 20s;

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

// Two desktops are enough to see that the pet stays on every one of them.
const QString kOpenboxConfiguration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <desktops><number>2</number></desktops>
</openbox_config>
)");

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

E2eSession::E2eSession(QString name)
    : m_name(std::move(name))
    , m_directory(QDir::tempPath() + QStringLiteral("/zorblin-e2e-XXXXXX"))
    , m_busConnectionName(QStringLiteral("e2e-") + QUuid::createUuid().toString(QUuid::Id128))
{ }

E2eSession::~E2eSession()
{
    for (const auto &instance : m_instances) {
        instance->stop();
    }
    m_tray.reset();
    QDBusConnection::disconnectFromBus(m_busConnectionName);
    m_x11.reset();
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
    m_directory.setAutoRemove(false);
}

bool E2eSession::fail(const QString &error)
{
    m_error = error;
    return false;
}

QString E2eSession::homePath() const
{
    return m_directory.filePath(QStringLiteral("home"));
}

QString E2eSession::petsPath() const
{
    return homePath() + QStringLiteral("/.zavuz/pets");
}

QString E2eSession::defaultsFilePath() const
{
    return homePath() + QStringLiteral("/.config/zorblin/defaults.json");
}

QProcessEnvironment E2eSession::baseEnvironment() const
{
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
    return baseEnvironment();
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
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_helpers.append(process);
    process->start();
    if (!process->waitForStarted(10000)) {
        return nullptr;
    }
    return process;
}

std::optional<QString> E2eSession::waitForFirstLine(const QString &file, QProcess *process) const
{
    QString line;
    const bool ready = waitUntil(
        [&] {
            QFile output(file);
            if (output.open(QIODevice::ReadOnly)) {
                const QByteArray contents = output.readAll();
                if (contents.contains('\n')) {
                    line = QString::fromUtf8(contents.left(contents.indexOf('\n'))).trimmed();
                    return true;
                }
            }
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
    const QString runtime = m_directory.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(homePath()) || !QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return fail(QStringLiteral("cannot make the home and runtime directories"));
    }
    for (const char *name : {"Xvfb", "dbus-daemon", "openbox", "xdotool"}) {
        if (tool(name).isEmpty()) {
            return fail(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(name)));
        }
    }

    // The server picks a free display itself and names it on standard output when it is ready.
    QProcess *xvfb = startHelper(tool("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("+extension"), QStringLiteral("SHAPE")},
        baseEnvironment(), QStringLiteral("xvfb"));
    const std::optional<QString> displayNumber
        = xvfb ? waitForFirstLine(m_directory.filePath(QStringLiteral("xvfb.stdout")), xvfb) : std::nullopt;
    if (!displayNumber) {
        return fail(QStringLiteral("Xvfb did not start"));
    }
    m_display = QLatin1Char(':') + *displayNumber;
    m_x11 = std::make_unique<X11Client>(m_display);
    if (!m_x11->isConnected()) {
        return fail(QStringLiteral("cannot connect to %1").arg(m_display));
    }
    m_x11->setPatternedBackground();

    const QString busConfiguration = m_directory.filePath(QStringLiteral("bus.conf"));
    if (!writeFile(busConfiguration, kBusConfiguration.arg(m_directory.path()).toUtf8())) {
        return fail(QStringLiteral("cannot write the bus configuration"));
    }
    QProcess *bus = startHelper(tool("dbus-daemon"),
        {QStringLiteral("--config-file=") + busConfiguration, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1"), QStringLiteral("--nopidfile")},
        baseEnvironment(), QStringLiteral("dbus"));
    const std::optional<QString> busAddress
        = bus ? waitForFirstLine(m_directory.filePath(QStringLiteral("dbus.stdout")), bus) : std::nullopt;
    if (!busAddress) {
        return fail(QStringLiteral("dbus-daemon did not start"));
    }
    m_busAddress = *busAddress;

    const QString openboxConfiguration = m_directory.filePath(QStringLiteral("openbox.xml"));
    if (!writeFile(openboxConfiguration, kOpenboxConfiguration.toUtf8())
        || !startHelper(tool("openbox"),
            {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), openboxConfiguration}, baseEnvironment(),
            QStringLiteral("openbox"))) {
        return fail(QStringLiteral("openbox did not start"));
    }
    if (!waitUntil([this] { return m_x11->hasWindowManager() && m_x11->rootCardinal("_NET_NUMBER_OF_DESKTOPS") == 2U; },
            kHelperStartBound)) {
        return fail(QStringLiteral("the window manager did not come up"));
    }

    QProcess *recorder = startHelper(QStringLiteral(ZORBLIN_E2E_NOTIFICATION_RECORDER),
        {QStringLiteral("--bus"), m_busAddress, m_directory.filePath(QStringLiteral("notifications.jsonl"))},
        baseEnvironment(), QStringLiteral("recorder"));
    if (!recorder
        || waitForFirstLine(m_directory.filePath(QStringLiteral("recorder.stdout")), recorder)
            != QStringLiteral("ready")) {
        return fail(QStringLiteral("the notification recorder did not start"));
    }
    QProcess *tray = startHelper(QStringLiteral(ZORBLIN_E2E_TRAY_WATCHER), {QStringLiteral("--bus"), m_busAddress},
        baseEnvironment(), QStringLiteral("tray"));
    if (!tray
        || waitForFirstLine(m_directory.filePath(QStringLiteral("tray.stdout")), tray) != QStringLiteral("ready")) {
        return fail(QStringLiteral("the tray did not start"));
    }

    const QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, m_busConnectionName);
    if (!connection.isConnected()) {
        return fail(QStringLiteral("cannot connect to the session bus"));
    }
    m_tray = std::make_unique<TrayMenu>(connection);
    return true;
}

ZorblinInstance &E2eSession::launch()
{
    return launch(QStringLiteral(ZORBLIN_E2E_PROGRAM));
}

ZorblinInstance &E2eSession::launch(const QString &program)
{
    const QString prefix = m_directory.filePath(QStringLiteral("zorblin-%1").arg(m_instances.size() + 1));
    m_instances.push_back(std::make_unique<ZorblinInstance>(program, programEnvironment(), prefix));
    return *m_instances.back();
}

const QList<ZorblinInstance *> E2eSession::instances() const
{
    QList<ZorblinInstance *> instances;
    for (const auto &instance : m_instances) {
        instances.append(instance.get());
    }
    return instances;
}

bool E2eSession::xdotool(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(baseEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool E2eSession::startClient(const QString &program, const QStringList &arguments)
{
    const QString path = tool(program.toLocal8Bit().constData());
    return !path.isEmpty()
        && startHelper(path, arguments, baseEnvironment(), QStringLiteral("client-%1").arg(m_helpers.size()))
        != nullptr;
}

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
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool E2eSession::writeDefaults(const QJsonObject &values) const
{
    return writeDefaultsFile(QJsonDocument(values).toJson());
}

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
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            notices.append(QJsonDocument::fromJson(line).object());
        }
    }
    return notices;
}

QString E2eSession::saveScreenshot(const QString &label) const
{
    const QString directory = QStringLiteral(ZORBLIN_E2E_ARTIFACTS_DIR);
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(m_name + QLatin1Char('-') + label + QStringLiteral(".png"));
    m_x11->grabScreen().save(path, "PNG");
    return path;
}
