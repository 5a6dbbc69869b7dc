/*
 * Runs a private dbus-daemon from a configuration written into the given directory. start() writes
 * it, launches the daemon and reads the address from its first line of output, which connect()
 * then needs. connect() remembers each name, so that stop(), also run by the destructor, can close
 * those connections before it ends the process.
 */
#include "tests/support/TestSessionBus.h"

#include <QFile>
#include <QTest>

namespace {

constexpr int kStartLimitMilliseconds = 10000;
constexpr int kStopLimitMilliseconds = 5000;

} // namespace

TestSessionBus::~TestSessionBus()
{
    stop();
}

bool TestSessionBus::start(const QString &directory, Admits admits)
{
    const QString socketPath = directory + QStringLiteral("/bus.socket");
    const QString configPath = directory + QStringLiteral("/bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QString users = admits == Admits::everyUser ? QStringLiteral("<allow user=\"*\"/>") : QString();
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                "<policy context=\"default\">%2<allow send_destination=\"*\"/>"
                                "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                "</policy></busconfig>\n")
                     .arg(socketPath, users)
                     .toUtf8());
    // Closed before the launch, so the buffered text is in the file when the daemon reads it.
    config.close();

    // Without --nofork the daemon could leave this QProcess behind, and stop() would have nothing
    // to end. Its address goes to standard output, where the wait below looks for it.
    m_process.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")});
    // The wait also ends when the daemon exits, so a failed launch does not use up the whole
    // limit; the second canReadLine() tells that case from an address.
    if (!QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
            kStartLimitMilliseconds)
        || !m_process.canReadLine()) {
        return false;
    }
    m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    if (admits == Admits::everyUser) {
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // Connecting takes write access to the socket but only search access to the directory, so
        // others cannot write in the directory.
        if (!QFile::setPermissions(directory, everyone)
            || !QFile::setPermissions(socketPath, everyone | QFile::WriteGroup | QFile::WriteOther)) {
            return false;
        }
    }
    return !m_address.isEmpty();
}

QDBusConnection TestSessionBus::connect(const QString &name)
{
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

void TestSessionBus::stop()
{
    for (const QString &name : m_connectionNames) {
        QDBusConnection::disconnectFromBus(name);
    }
    // Forgotten once closed, so the destructor's stop() after a test's own has nothing left to do.
    m_connectionNames.clear();
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    // A daemon that ignores the polite request is killed after five seconds, and the second wait
    // lets QProcess see it end.
    if (!m_process.waitForFinished(kStopLimitMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(kStopLimitMilliseconds);
    }
}
