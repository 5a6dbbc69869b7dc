/*
 * Runs the D-Bus activity source against fake idle and screen saver services on a private bus. A
 * test offers a fake under its well-known name, creates a source on a client connection, and polls
 * until the asynchronous answer or signal has arrived. Idle time is asked for in one step and
 * taken in another, whereas the lock state is fetched without a request and then follows signals.
 * Expectations that nothing happens poll for a fixed time and must see no change.
 */
#include "app/desktop/DbusActivitySource.h"

#include "tests/support/Eventually.h"
#include "tests/support/PrivateBusTest.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// How the fake idle monitor treats a call: it returns its number, replies with a D-Bus error, or
// leaves the caller without any reply.
enum class Answer
{
    value,
    error,
    silent,
};

// GNOME's idle monitor as the source sees it: GetIdletime answers milliseconds.
class FakeIdleMonitor : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    qulonglong idleMilliseconds = 0;
    Answer answer = Answer::value;
    int calls = 0;

public slots:
    qulonglong GetIdletime()
    {
        // Counted before the kind of answer is chosen, so refused and unanswered calls count as
        // well.
        ++calls;
        if (answer == Answer::error) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no idle time here"));
        } else if (answer == Answer::silent) {
            // A delayed reply keeps Qt from sending the return value. Nothing sends one later
            // either, so the caller runs into its own timeout.
            setDelayedReply(true);
        }
        // Reaches the caller only for a plain value; after an error or a delayed reply Qt discards
        // it.
        return idleMilliseconds;
    }
};

// The ScreenSaver service of Plasma and others.
class FakeFreedesktopScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Seen only through GetActive. Changing it sends no signal, so a test can let the two disagree
    // to tell which one the source followed.
    bool active = false;
    uint idleMilliseconds = 0;
    int idleCalls = 0;

public slots:
    bool GetActive() { return active; }
    uint GetSessionIdleTime()
    {
        ++idleCalls;
        return idleMilliseconds;
    }

signals:
    void ActiveChanged(bool active);
};

// Offers the lock state alone, with no idle time to ask for.
class FakeGnomeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")

public:
    bool active = false;

public slots:
    bool GetActive() { return active; }

signals:
    void ActiveChanged(bool active);
};

class DbusActivitySourceDbusTest : public PrivateBusTest
{
protected:
    void offerIdleMonitor()
    {
        offer(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
            {{QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), &m_idleMonitor}});
    }

    // One reading, asked for and then collected as later cycles would.
    [[nodiscard]] std::optional<double> reading()
    {
        m_source->requestIdleTime();
        std::optional<double> idle;
        // Also stops once the source can no longer tell idle time, so a refusal ends the wait
        // early and gives an empty reading instead of using up the whole time limit.
        eventually([&] {
            idle = m_source->takeIdleSeconds();
            return idle.has_value() || !m_source->canTellIdleTime();
        });
        return idle;
    }

    FakeIdleMonitor m_idleMonitor;
    FakeFreedesktopScreenSaver m_freedesktopScreenSaver;
    FakeGnomeScreenSaver m_gnomeScreenSaver;
    // Declared after the fakes so that the source goes away before the objects it talks to.
    std::unique_ptr<DbusActivitySource> m_source;
};

TEST_F(DbusActivitySourceDbusTest, IdleMonitorAnswersMillisecondsReadOnce)
{
    offerIdleMonitor();
    m_idleMonitor.idleMilliseconds = 123456;
    m_source = DbusActivitySource::mutterIdleMonitor(client());
    ASSERT_TRUE(m_source->canTellIdleTime());
    EXPECT_FALSE(m_source->isLocked().has_value()) << "the idle monitor knows nothing of locking";

    const std::optional<double> idle = reading();
    ASSERT_TRUE(idle.has_value());
    // The service counts in milliseconds and the source in seconds: 123456 becomes 123.456.
    EXPECT_DOUBLE_EQ(*idle, 123.456);
    EXPECT_FALSE(m_source->takeIdleSeconds().has_value()) << "taken once";

    // A value below one second must keep its fraction, so 40 milliseconds are 0.04 and not zero.
    m_idleMonitor.idleMilliseconds = 40;
    EXPECT_EQ(reading(), std::optional<double>(0.04));
}

TEST_F(DbusActivitySourceDbusTest, ARequestUnderWayOrAnAnswerNotTakenIsNotAskedAgain)
{
    offerIdleMonitor();
    m_source = DbusActivitySource::mutterIdleMonitor(client());
    // The second request comes while the first is still under way and must not cause another call.
    m_source->requestIdleTime();
    m_source->requestIdleTime();
    ASSERT_TRUE(eventually([&] { return m_idleMonitor.calls == 1; }));
    // The answer waits to be taken; asking again before that changes nothing.
    m_source->requestIdleTime();
    // The helper makes yet another request before it collects, and still the count stays at one.
    // Taking the answer is what frees the source to ask again, so the following reading raises the
    // count to two.
    ASSERT_TRUE(reading().has_value());
    EXPECT_EQ(m_idleMonitor.calls, 1) << "the reading was the one already asked for";
    ASSERT_TRUE(reading().has_value());
    EXPECT_EQ(m_idleMonitor.calls, 2);
}

TEST_F(DbusActivitySourceDbusTest, AMissingServiceIsNotAskedAgainUntilItTakesItsName)
{
    m_source = DbusActivitySource::mutterIdleMonitor(client());
    // The source starts out hopeful; it is the failed call that shows that the service is missing.
    m_source->requestIdleTime();
    ASSERT_TRUE(eventually([&] { return !m_source->canTellIdleTime(); }));
    EXPECT_FALSE(m_source->takeIdleSeconds().has_value());

    m_idleMonitor.idleMilliseconds = 2000;
    offerIdleMonitor();
    // The source learns of the new name by a message from the bus, so the test has to wait before
    // it asks for a reading.
    ASSERT_TRUE(eventually([&] { return m_source->canTellIdleTime(); }));
    EXPECT_EQ(reading(), std::optional<double>(2.0));
}

TEST_F(DbusActivitySourceDbusTest, AServiceThatRefusesCannotTellAndOneThatIsSlowIsAskedAgain)
{
    offerIdleMonitor();
    m_idleMonitor.answer = Answer::silent;
    // Built by hand instead of through the factory to give it a timeout of 300 milliseconds, which
    // keeps the wait for the silent service short. The empty option leaves out the lock state.
    m_source = std::make_unique<DbusActivitySource>(client(),
        DbusActivitySource::IdleTimeMethod {
            {QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                QStringLiteral("org.gnome.Mutter.IdleMonitor")},
            QStringLiteral("GetIdletime")},
        std::nullopt, 300ms);
    m_source->requestIdleTime();
    ASSERT_TRUE(eventually([&] { return m_idleMonitor.calls == 1; }));
    // Once the call has timed out, the next request goes out again.
    ASSERT_TRUE(eventually([&] {
        m_source->requestIdleTime();
        return m_idleMonitor.calls == 2;
    }));
    EXPECT_TRUE(m_source->canTellIdleTime()) << "no answer in time is a busy service, not a missing one";

    m_idleMonitor.answer = Answer::error;
    // The second call was met with silence too, so it has to time out before a new request can
    // receive the error.
    ASSERT_TRUE(eventually([&] {
        m_source->requestIdleTime();
        return !m_source->canTellIdleTime();
    }));
    // The refusal must end the asking: from this count on, a further request may not reach the
    // service.
    const int calls = m_idleMonitor.calls;
    m_source->requestIdleTime();
    EXPECT_FALSE(eventually([&] { return m_idleMonitor.calls != calls; }, 300ms));
}

TEST_F(DbusActivitySourceDbusTest, AnUnreachableBusTellsNothingAndNeverWaits)
{
    m_source = DbusActivitySource::freedesktopScreenSaver(
        client(QStringLiteral("unix:path=") + m_directory.filePath(QStringLiteral("no-bus-here"))), true);
    // Checked without polling, since a source with no bus has to know at once that it cannot tell.
    EXPECT_FALSE(m_source->canTellIdleTime());
    m_source->requestIdleTime();
    EXPECT_FALSE(m_source->takeIdleSeconds().has_value());
    EXPECT_FALSE(m_source->isLocked().has_value());
}

TEST_F(DbusActivitySourceDbusTest, ScreenSaverTellsTheLockAtOnceAndFollowsItsSignal)
{
    // Set before the service is offered and without a signal, so the first true can only come from
    // asking.
    m_freedesktopScreenSaver.active = true;
    m_freedesktopScreenSaver.idleMilliseconds = 61000;
    offer(QStringLiteral("org.freedesktop.ScreenSaver"),
        {{QStringLiteral("/org/freedesktop/ScreenSaver"), &m_freedesktopScreenSaver}});
    m_source = DbusActivitySource::freedesktopScreenSaver(client(), true);

    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; }));
    // The property behind GetActive stays true here, so the false that follows must come from the
    // argument of the signal.
    emit m_freedesktopScreenSaver.ActiveChanged(false);
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == false; }));
    emit m_freedesktopScreenSaver.ActiveChanged(true);
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; }));
    EXPECT_EQ(reading(), std::optional<double>(61.0));
}

TEST_F(DbusActivitySourceDbusTest, ScreenSaverForTheLockOnlyAsksNoIdleTime)
{
    offer(QStringLiteral("org.freedesktop.ScreenSaver"),
        {{QStringLiteral("/org/freedesktop/ScreenSaver"), &m_freedesktopScreenSaver}});
    // The flag turns off idle time although the service offers it; the lock state is still read.
    m_source = DbusActivitySource::freedesktopScreenSaver(client(), false);
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == false; }));
    EXPECT_FALSE(m_source->canTellIdleTime());
    m_source->requestIdleTime();
    EXPECT_FALSE(eventually([&] { return m_freedesktopScreenSaver.idleCalls > 0; }, 300ms));
}

TEST_F(DbusActivitySourceDbusTest, GnomeScreenSaverTellsTheLockAndForgetsItWhenItLeaves)
{
    offer(QStringLiteral("org.gnome.ScreenSaver"), {{QStringLiteral("/org/gnome/ScreenSaver"), &m_gnomeScreenSaver}});
    m_source = DbusActivitySource::gnomeScreenSaver(client());
    ASSERT_TRUE(eventually([&] { return m_source->isLocked() == false; }));
    emit m_gnomeScreenSaver.ActiveChanged(true);
    ASSERT_TRUE(eventually([&] { return m_source->isLocked() == true; }));

    // Only the name is given up, and no unlock signal is sent. The last known true must not
    // outlive the service, so the state becomes unknown.
    ASSERT_TRUE(m_services->unregisterService(QStringLiteral("org.gnome.ScreenSaver")));
    EXPECT_TRUE(eventually([&] { return !m_source->isLocked().has_value(); }));

    // No signal announces this value, so seeing true after the name returns proves that the source
    // asked afresh.
    m_gnomeScreenSaver.active = true;
    ASSERT_TRUE(m_services->registerService(QStringLiteral("org.gnome.ScreenSaver")));
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; })) << "asked again when it comes back";
}

TEST_F(DbusActivitySourceDbusTest, LockSignalsFromAnyoneButTheServiceAreIgnored)
{
    offer(QStringLiteral("org.gnome.ScreenSaver"), {{QStringLiteral("/org/gnome/ScreenSaver"), &m_gnomeScreenSaver}});
    m_source = DbusActivitySource::gnomeScreenSaver(client());
    ASSERT_TRUE(eventually([&] { return m_source->isLocked() == false; }));

    const QDBusConnection forger = impostor();
    ASSERT_TRUE(forger.isConnected());
    // Path, interface, member and argument match the genuine signal, which leaves the sender as
    // the only difference.
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/gnome/ScreenSaver"),
        QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"));
    forged << true;
    ASSERT_TRUE(forger.send(forged));
    EXPECT_FALSE(eventually([&] { return m_source->isLocked() == true; }, 500ms));

    // Shows that the source was listening all along, so the quiet before was not a missing
    // subscription.
    emit m_gnomeScreenSaver.ActiveChanged(true);
    EXPECT_TRUE(eventually([&] { return m_source->isLocked() == true; })) << "the service's own signal counts";
}

} // namespace

#include "DbusActivitySourceDbusTest.moc"
