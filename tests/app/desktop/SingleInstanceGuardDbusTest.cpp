/*
 * Tests the guard that keeps a program to one instance per bus name, together with the client that
 * sends requests to the running instance. Two named connections to a private bus play the owner
 * and another program inside one process, and the guard's callback records the requests that
 * arrive. Because both sides mostly share this thread, waiting for an answer must keep the event
 * loop running. The tests cover delivery, quitting, a missing owner, takeover by a later start,
 * introspection and callers of another user.
 */
#include "app/desktop/InstanceClient.h"
#include "app/desktop/SingleInstanceGuard.h"
#include "tests/support/TestSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <vector>

namespace {

const QString kServiceName = QStringLiteral("io.github.zorblin.ZorblinTest");
constexpr int kProcessLimitMilliseconds = 15000;

// The methods and their argument signatures that the introspection data describes for the
// program's interface.
std::optional<QMap<QString, QString>> introspectedMethods(const QString &xml)
{
    // Reads the XML as a stream and remembers whether it is inside the wanted interface and which
    // method came last. Methods of other interfaces in the same document are skipped.
    QXmlStreamReader reader(xml);
    QMap<QString, QString> methods;
    bool inInterface = false;
    bool seenInterface = false;
    QString method;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
            inInterface = reader.attributes().value(QLatin1String("name")) == SingleInstanceGuard::interfaceName;
            seenInterface = seenInterface || inInterface;
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            inInterface = false;
        } else if (inInterface && reader.isStartElement() && reader.name() == QLatin1String("method")) {
            method = reader.attributes().value(QLatin1String("name")).toString();
            methods.insert(method, QString());
        } else if (inInterface && reader.isStartElement() && reader.name() == QLatin1String("arg")) {
            // Types are joined in document order, so one boolean argument gives "b" and a method
            // without arguments keeps its empty string. The direction is not looked at, so a
            // return value would be added too.
            methods[method] += reader.attributes().value(QLatin1String("type")).toString();
        }
    }
    // Broken XML or a missing interface gives nothing, which differs from an interface without
    // methods: that gives an empty map.
    if (reader.hasError() || !seenInterface) {
        return std::nullopt;
    }
    return methods;
}

class SingleInstanceGuardDbusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        ASSERT_TRUE(m_bus.start(m_directory.path(), admits())) << "dbus-daemon did not start";
        m_owner = m_bus.connect(QStringLiteral("owner"));
        m_caller = m_bus.connect(QStringLiteral("caller"));
        ASSERT_TRUE(m_owner.isConnected());
        ASSERT_TRUE(m_caller.isConnected());
    }

    // Lets a derived fixture choose who may connect. It is called from SetUp() and not from the
    // constructor, so the override takes effect.
    [[nodiscard]] virtual TestSessionBus::Admits admits() const { return TestSessionBus::Admits::itsUser; }

    // A guard that owns the test's name on the owner's connection and records what it is asked.
    SingleInstanceGuard &claimOwner()
    {
        m_guard = std::make_unique<SingleInstanceGuard>(m_owner, kServiceName);
        // Set before the name is claimed, so a request cannot arrive while nobody is listening.
        m_guard->setOnRequest([this](InstanceRequest request) { m_received.push_back(request); });
        // EXPECT instead of ASSERT, because this function returns a value and a fatal check could
        // not leave it.
        EXPECT_TRUE(m_guard->claim());
        return *m_guard;
    }

    QTemporaryDir m_directory;
    TestSessionBus m_bus;
    // QDBusConnection has no default constructor, so these start as unconnected placeholders until
    // SetUp() replaces them.
    QDBusConnection m_owner {QString()};
    QDBusConnection m_caller {QString()};
    // Declared after the connections, so it is destroyed before them.
    std::unique_ptr<SingleInstanceGuard> m_guard;
    std::vector<InstanceRequest> m_received;
};

} // namespace

TEST_F(SingleInstanceGuardDbusTest, TheOwnerTakesEveryRequestOfAnotherProgram)
{
    claimOwner();
    const InstanceClient client(m_caller, kServiceName);
    for (const InstanceRequest request : {InstanceRequest::showPet, InstanceRequest::hidePet,
             InstanceRequest::openSettings, InstanceRequest::lowerDistractionOn, InstanceRequest::lowerDistractionOff,
             InstanceRequest::toggleLowerDistraction, InstanceRequest::remindRestNow}) {
        SCOPED_TRACE(static_cast<int>(request));
        // Cleared so that each request is compared alone, which also catches one that is delivered
        // twice.
        m_received.clear();
        const InstanceClient::Result result = client.send(request);
        EXPECT_EQ(result.outcome, InstanceClient::Outcome::delivered) << result.detail.toStdString();
        EXPECT_EQ(m_received, std::vector<InstanceRequest> {request});
    }
}

TEST_F(SingleInstanceGuardDbusTest, QuitCountsAsDeliveredOnlyOnceTheOwnerHasLetGoOfTheName)
{
    SingleInstanceGuard &guard = claimOwner();
    bool released = false;
    // Replaces the recording callback of claimOwner(), so m_received stays empty in this test.
    guard.setOnRequest([this, &released](InstanceRequest request) {
        ASSERT_EQ(request, InstanceRequest::quit);
        // As the program does: it answers first and ends a moment later.
        QTimer::singleShot(300, [this, &released] {
            released = true;
            m_owner.interface()->unregisterService(kServiceName);
        });
    });
    const InstanceClient::Result result = InstanceClient(m_caller, kServiceName).send(InstanceRequest::quit);
    EXPECT_EQ(result.outcome, InstanceClient::Outcome::delivered) << result.detail.toStdString();
    EXPECT_TRUE(released);
    EXPECT_FALSE(m_caller.interface()->isServiceRegistered(kServiceName));
}

TEST_F(SingleInstanceGuardDbusTest, WithNoOwnerThereIsNoInstanceToAsk)
{
    // Quit is included because it waits for the name to disappear. With no owner the name is
    // absent from the start, and that must not count as delivered.
    for (const InstanceRequest request : {InstanceRequest::hidePet, InstanceRequest::quit}) {
        SCOPED_TRACE(static_cast<int>(request));
        EXPECT_EQ(InstanceClient(m_caller, kServiceName).send(request).outcome, InstanceClient::Outcome::noInstance);
    }
    // A bus that cannot be reached gives the same outcome as a bus without an owner.
    const QDBusConnection nowhere
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
    EXPECT_EQ(InstanceClient(nowhere, kServiceName).send(InstanceRequest::hidePet).outcome,
        InstanceClient::Outcome::noInstance);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

TEST_F(SingleInstanceGuardDbusTest, ALaterStartHandsItsRequestToTheOwnerAndTakesOverOnceItIsGone)
{
    claimOwner();
    SingleInstanceGuard later(m_caller, kServiceName);
    // A failed claim still hands its request on, so the owner has received it by the time claim()
    // returns.
    EXPECT_FALSE(later.claim(InstanceRequest::openSettings));
    EXPECT_EQ(m_received, std::vector<InstanceRequest> {InstanceRequest::openSettings});

    // The owner ends: its connection closes once nothing holds it any more.
    m_guard.reset();
    m_owner = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
    // The bus daemon frees the name when it sees the connection close, which happens a little
    // later. Claiming before that would find the old owner again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_caller.interface()->isServiceRegistered(kServiceName); }, 5000));
    // The same guard object tries again, so an earlier failed claim does not spoil a later one.
    EXPECT_TRUE(later.claim(InstanceRequest::openSettings));
    EXPECT_TRUE(m_caller.interface()->isServiceRegistered(kServiceName));
}

TEST_F(SingleInstanceGuardDbusTest, IntrospectionDescribesTheInterfaceAndEachMethod)
{
    claimOwner();
    // BlockWithGui keeps the event loop running during the call. The owner answers on this thread,
    // so a plain blocking call would wait for a reply that cannot be produced.
    const QDBusMessage answer
        = m_caller.call(QDBusMessage::createMethodCall(kServiceName, SingleInstanceGuard::objectPath,
                            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")),
            QDBus::BlockWithGui);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    const QString xml = answer.arguments().value(0).toString();
    const std::optional<QMap<QString, QString>> methods = introspectedMethods(xml);
    ASSERT_TRUE(methods) << xml.toStdString();
    const QMap<QString, QString> expected {
        {QStringLiteral("ShowPet"), QString()},
        {QStringLiteral("HidePet"), QString()},
        {QStringLiteral("OpenSettings"), QString()},
        {QStringLiteral("Quit"), QString()},
        {QStringLiteral("SetLowerDistractionMode"), QStringLiteral("b")},
        {QStringLiteral("ToggleLowerDistractionMode"), QString()},
        {QStringLiteral("RemindRestNow"), QString()},
    };
    // Compares the whole map, so a method added to the interface without being listed here fails
    // too.
    EXPECT_EQ(*methods, expected) << xml.toStdString();
}

namespace {

// A bus that admits every local user, to see that the guard itself turns away another user.
class SingleInstanceGuardOpenBusDbusTest : public SingleInstanceGuardDbusTest
{
protected:
    [[nodiscard]] TestSessionBus::Admits admits() const override { return TestSessionBus::Admits::everyUser; }
};

} // namespace

TEST_F(SingleInstanceGuardOpenBusDbusTest, ACallerOfAnotherUserIsTurnedAway)
{
    // Switching to another user needs root, so an ordinary run skips the test instead of failing
    // it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "calling as another user needs root to switch to it";
    }
    claimOwner();
    // Runs dbus-send as the given user, or as the current one when `user` is empty, and returns
    // what it wrote to standard error. A call that succeeds prints its reply to standard output,
    // so an empty string means that the call was served.
    const auto callAs = [this](const QString &user) {
        QProcess process;
        QStringList arguments;
        if (!user.isEmpty()) {
            arguments << QStringLiteral("--reuid=") + user << QStringLiteral("--regid=") + user
                      << QStringLiteral("--clear-groups");
        }
        arguments << QStringLiteral("dbus-send") << QStringLiteral("--bus=") + m_bus.address()
                  << QStringLiteral("--print-reply") << QStringLiteral("--dest=") + kServiceName
                  << SingleInstanceGuard::objectPath << SingleInstanceGuard::interfaceName + QStringLiteral(".HidePet");
        // Both programs run the command given after their own options. The dbus-send arguments can
        // therefore be the same, and the two calls differ in the user alone.
        process.start(user.isEmpty() ? QStringLiteral("env") : QStringLiteral("setpriv"), arguments);
        // The guard answers on this thread: the loop must run while the caller waits.
        EXPECT_TRUE(
            QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, kProcessLimitMilliseconds));
        return QString::fromUtf8(process.readAllStandardError());
    };

    const QString refused = callAs(QStringLiteral("65534"));
    EXPECT_TRUE(refused.contains(QLatin1String("AccessDenied"))) << refused.toStdString();
    // The refusal has to come before the callback, so the request must leave no trace here.
    EXPECT_TRUE(m_received.empty());

    // The same call of this user is served, so the refusal is about the user alone.
    const QString served = callAs(QString());
    EXPECT_TRUE(served.isEmpty()) << served.toStdString();
    EXPECT_EQ(m_received, std::vector<InstanceRequest> {InstanceRequest::hidePet});
}
