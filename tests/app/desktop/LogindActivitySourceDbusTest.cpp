/*
 * Runs the logind activity source against a fake manager and a fake session on a private bus. The
 * source first asks the manager for the path of its session, then reads the locked hint there and
 * follows the signals of both objects. Tests wait until the lock state is known before they send a
 * signal, because one sent before the source listens would be lost. The last test needs no bus and
 * uses an address that nothing answers.
 */
#include "app/desktop/LogindActivitySource.h"

#include "tests/support/Eventually.h"
#include "tests/support/PrivateBusTest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
// Both lookups of the fake manager return this path, and the session object and its signals must
// use the same one.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_37");

// logind's manager as the source sees it: where a session is, and the system's sleep.
class FakeLogindManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // The two fields record which lookup was used and with what, so a test can tell a search by
    // session id from one by process.
    QString askedSessionId;
    quint32 askedProcess = 0;

public slots:
    QDBusObjectPath GetSession(const QString &sessionId)
    {
        askedSessionId = sessionId;
        return QDBusObjectPath(kSessionPath);
    }
    QDBusObjectPath GetSessionByPID(quint32 process)
    {
        askedProcess = process;
        return QDBusObjectPath(kSessionPath);
    }

signals:
    void PrepareForSleep(bool start);
};

// Qt does not announce a changed property on the bus by itself, so setting the field is visible
// only to a source that reads it. The fixture sends the change message separately.
class FakeLogindSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    bool locked = false;
    [[nodiscard]] bool lockedHint() const { return locked; }

signals:
    void Lock();
    void Unlock();
};

class LogindActivitySourceDbusTest : public PrivateBusTest
{
protected:
    // Both objects appear under one service name, as the source expects to find the session where
    // the manager points.
    void offerLogind()
    {
        offer(kLogind, {{QStringLiteral("/org/freedesktop/login1"), &m_manager}, {kSessionPath, &m_session}});
    }

    // An empty id makes the source look up its session by process instead.
    void connectSource(const QString &sessionId = QStringLiteral("37"))
    {
        m_source = std::make_unique<LogindActivitySource>(client(), sessionId);
    }

    // What logind sends when the screen locker sets the hint.
    void announceLockedHint(bool locked, const QDBusConnection &from)
    {
        QDBusMessage changed = QDBusMessage::createSignal(
            kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        // The arguments follow the standard signal: the interface, the changed properties with
        // their new values, and the names of properties that were invalidated without a value,
        // here none.
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << QVariantMap {{QStringLiteral("LockedHint"), locked}} << QStringList {};
        ASSERT_TRUE(from.send(changed));
    }

    FakeLogindManager m_manager;
    FakeLogindSession m_session;
    std::unique_ptr<LogindActivitySource> m_source;
};

TEST_F(LogindActivitySourceDbusTest, TheSessionsLockedHintIsReadAtOnce)
{
    // Set before the source connects and never announced, so true can only come from reading the
    // property.
    m_session.locked = true;
    offerLogind();
    connectSource();
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; }));
    EXPECT_EQ(m_manager.askedSessionId, QStringLiteral("37"));
    EXPECT_FALSE(m_source->canTellIdleTime());
    EXPECT_FALSE(m_source->isPreparingForSleep());
}

TEST_F(LogindActivitySourceDbusTest, WithoutASessionIdTheProcessFindsItsSession)
{
    offerLogind();
    connectSource(QString());
    ASSERT_TRUE(eventually([&] { return m_source->isLocked() == false; }));
    // The source must pass the id of its own process, which here is the test program.
    EXPECT_EQ(m_manager.askedProcess, static_cast<quint32>(QCoreApplication::applicationPid()));
}

TEST_F(LogindActivitySourceDbusTest, LockUnlockAndTheHintAreFollowed)
{
    offerLogind();
    connectSource();
    ASSERT_TRUE(eventually([&] { return m_source->isLocked() == false; }));

    // The property stays false throughout, so each change below has to be taken from the signal
    // itself.
    emit m_session.Lock();
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; }));
    emit m_session.Unlock();
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == false; }));
    // Sent over the connection that owns the service name; from another one the same message must
    // be ignored, as a later test checks.
    announceLockedHint(true, *m_services);
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; }));
    announceLockedHint(false, *m_services);
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == false; }));
}

TEST_F(LogindActivitySourceDbusTest, PrepareForSleepMarksTheTimeUntilWaking)
{
    offerLogind();
    connectSource();
    // Sleep has no value to wait for at the start, so a known lock state serves as the sign that
    // the source has reached logind.
    ASSERT_TRUE(eventually([&] { return m_source->isLocked().has_value(); }));
    emit m_manager.PrepareForSleep(true);
    EXPECT_TRUE(eventually([&] { return m_source->isPreparingForSleep(); }));
    emit m_manager.PrepareForSleep(false);
    EXPECT_TRUE(eventually([&] { return !m_source->isPreparingForSleep(); }));
}

TEST_F(LogindActivitySourceDbusTest, SignalsFromAnyoneButLogindAreIgnored)
{
    offerLogind();
    connectSource();
    ASSERT_TRUE(eventually([&] { return m_source->isLocked() == false; }));
    const QDBusConnection forger = impostor();
    ASSERT_TRUE(forger.isConnected());

    // Three forgeries follow, one for each way a signal can change the state: the hint, the lock
    // and the sleep. A single wait at the end covers them all.
    announceLockedHint(true, forger);
    ASSERT_TRUE(forger.send(QDBusMessage::createSignal(
        kSessionPath, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"))));
    ASSERT_TRUE(forger.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"))
        << true));
    EXPECT_FALSE(eventually([&] { return m_source->isLocked() == true || m_source->isPreparingForSleep(); }, 500ms));
}

TEST_F(LogindActivitySourceDbusTest, WithoutLogindNothingIsKnownAndLogindComingLaterIsFollowed)
{
    connectSource();
    EXPECT_FALSE(eventually([&] { return m_source->isLocked().has_value(); }, 300ms));
    EXPECT_FALSE(m_source->isPreparingForSleep());

    // Locked before logind appears, so the source has to repeat the whole lookup when the name is
    // taken, not just start listening.
    m_session.locked = true;
    offerLogind();
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; }));
}

TEST(LogindActivitySource, AnUnreachableSystemBusTellsNothing)
{
    // Qt keeps connections by name for the whole process, so a unique name avoids picking up one
    // that already exists.
    const QString name = QStringLiteral("logind-nowhere-") + QUuid::createUuid().toString();
    {
        // The inner block destroys the source, and with it its use of the connection, before the
        // name is disconnected below.
        LogindActivitySource source(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zorblin-no-bus"), name));
        EXPECT_FALSE(source.isLocked().has_value());
        EXPECT_FALSE(source.isPreparingForSleep());
        EXPECT_FALSE(source.isActiveWindowFullscreen().has_value());
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace

#include "LogindActivitySourceDbusTest.moc"
