#pragma once

#include "tests/support/TestSessionBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// A bus of the test's own with three connections: one offering the fake services, one for the
// code under test, and one for an impostor sending signals in a service's name. They end in the
// destructor, so after the test's own members (the code under test among them) are gone.
class PrivateBusTest : public ::testing::Test
{
protected:
    ~PrivateBusTest() override;

    void SetUp() override;

    // The service's objects at their paths, then its name on the bus, as a service starting up.
    void offer(const QString &name, const std::vector<std::pair<QString, QObject *>> &objects) const;
    // The connection of the code under test: to this bus unless another address is given.
    [[nodiscard]] QDBusConnection client(const QString &address = QString()) const;
    [[nodiscard]] QDBusConnection impostor() const;

    QTemporaryDir m_directory;
    TestSessionBus m_bus;
    std::unique_ptr<QDBusConnection> m_services;

private:
    const QString m_servicesName = QStringLiteral("fake-services-") + QUuid::createUuid().toString();
    const QString m_clientName = QStringLiteral("client-") + QUuid::createUuid().toString();
    const QString m_impostorName = QStringLiteral("impostor-") + QUuid::createUuid().toString();
};
