/*
 * Gives each test its own bus and named connections to it. SetUp() has to start the daemon before
 * it opens the services connection, on which offer() then exports the fakes.
 */
#include "tests/support/PrivateBusTest.h"

PrivateBusTest::~PrivateBusTest()
{
    // The handle goes first, because Qt closes a connection only when its last reference is gone.
    m_services.reset();
    QDBusConnection::disconnectFromBus(m_servicesName);
    QDBusConnection::disconnectFromBus(m_clientName);
    QDBusConnection::disconnectFromBus(m_impostorName);
}

void PrivateBusTest::SetUp()
{
    ASSERT_TRUE(m_directory.isValid());
    ASSERT_TRUE(m_bus.start(m_directory.path())) << "dbus-daemon did not start";
    m_services = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), m_servicesName));
    ASSERT_TRUE(m_services->isConnected());
}

void PrivateBusTest::offer(const QString &name, const std::vector<std::pair<QString, QObject *>> &objects) const
{
    const auto exported
        = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties;
    for (const auto &[path, object] : objects) {
        ASSERT_TRUE(m_services->registerObject(path, object, exported)) << path.toStdString();
    }
    // The name comes last, so a client that sees it appear finds the objects already in place.
    ASSERT_TRUE(m_services->registerService(name)) << name.toStdString();
}

QDBusConnection PrivateBusTest::client(const QString &address) const
{
    // Qt returns the existing connection while a name is in use, so a second call does not switch
    // to another address.
    return QDBusConnection::connectToBus(address.isEmpty() ? m_bus.address() : address, m_clientName);
}

QDBusConnection PrivateBusTest::impostor() const
{
    return QDBusConnection::connectToBus(m_bus.address(), m_impostorName);
}
