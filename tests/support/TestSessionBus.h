#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// A dbus-daemon of one test's own, listening on a socket in the test's directory, without
// service activation, so nothing installed on the machine answers in a test's place.
class TestSessionBus
{
public:
    enum class Admits
    {
        // As a session bus is set up: only the user who started it.
        itsUser,
        // Every local user, as a bus set up too widely would; the socket is opened to all.
        everyUser,
    };

    TestSessionBus() = default;
    ~TestSessionBus();

    TestSessionBus(const TestSessionBus &) = delete;
    TestSessionBus &operator=(const TestSessionBus &) = delete;

    [[nodiscard]] bool start(const QString &directory, Admits admits = Admits::itsUser);
    [[nodiscard]] QString address() const { return m_address; }

    // A new connection of this process to the bus; ended with the bus.
    [[nodiscard]] QDBusConnection connect(const QString &name);
    // Ends the daemon, as a bus that goes away while its clients run.
    void stop();

private:
    QProcess m_process;
    QString m_address;
    QStringList m_connectionNames;
};
