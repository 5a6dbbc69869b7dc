#include "app/desktop/FreedesktopNotificationClient.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

using namespace std::chrono_literals;

namespace {

// Generous bounds for things that normally take milliseconds; reaching one is a failure.
constexpr auto kProcessStartLimit = 10s;
constexpr auto kAnswerLimit = 15s;
// Short enough that the silent-service case ends quickly, long enough for a loaded machine.
constexpr auto kShortCallTimeout = 500ms;

// Runs the event loop until `predicate` holds or `limit` passes.
template<typename Predicate> bool waitUntil(Predicate predicate, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor(predicate, static_cast<int>(limit.count()));
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The error a failed request carries, or nothing when it ended with an answer.
std::optional<std::string> errorOf(const QFuture<bool> &future)
{
    try {
        QFuture<bool>(future).waitForFinished();
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// A private bus: dbus-daemon on a socket in the test's directory, without service activation so
// that nothing installed on the machine can answer in the recorder's place.
class PrivateBus
{
public:
    ~PrivateBus() { stop(); }

    [[nodiscard]] bool start(const QString &directory)
    {
        const QString configPath = directory + QStringLiteral("/bus.conf");
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                    "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>\n")
                         .arg(directory)
                         .toUtf8());
        config.close();

        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
        if (!waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                kProcessStartLimit)
            || !m_process.canReadLine()) {
            return false;
        }
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    void stop() { stopProcess(m_process); }

    [[nodiscard]] QString address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

// The recording notification service, serving one bus and writing to one file.
class Recorder
{
public:
    ~Recorder() { stopProcess(m_process); }

    [[nodiscard]] bool start(const QString &busAddress, const QString &recordPath, const QStringList &options = {})
    {
        m_recordPath = recordPath;
        m_process.start(QStringLiteral(ZORBLIN_BINARY_DIR "/test-tools/notification-recorder"),
            QStringList {QStringLiteral("--bus"), busAddress} + options + QStringList {recordPath});
        if (!waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                kProcessStartLimit)
            || !m_process.canReadLine()) {
            return false;
        }
        return m_process.readLine().trimmed() == "ready";
    }

    // Why the recorder did not come up, for failure messages.
    [[nodiscard]] std::string diagnostics()
    {
        return "exit code " + std::to_string(m_process.exitCode()) + ": "
            + m_process.readAllStandardError().toStdString();
    }

    [[nodiscard]] QList<QJsonObject> records() const
    {
        QFile file(m_recordPath);
        QList<QJsonObject> result;
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                result.append(QJsonDocument::fromJson(line).object());
            }
        }
        return result;
    }

private:
    QProcess m_process;
    QString m_recordPath;
};

class NotificationClientDbusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        ASSERT_TRUE(m_bus.start(m_directory.path())) << "dbus-daemon did not start";
    }

    void TearDown() override
    {
        m_client.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    void startRecorder(const QStringList &options = {})
    {
        ASSERT_TRUE(m_recorder.start(m_bus.address(), recordPath(), options))
            << "the recorder did not start: " << m_recorder.diagnostics();
    }

    FreedesktopNotificationClient &connectClient(const QString &address,
        std::chrono::milliseconds callTimeout = FreedesktopNotificationClient::kDefaultCallTimeout)
    {
        const QDBusConnection connection = QDBusConnection::connectToBus(address, m_connectionName);
        m_client = std::make_unique<FreedesktopNotificationClient>(connection, callTimeout);
        return *m_client;
    }

    [[nodiscard]] QString recordPath() const { return m_directory.filePath(QStringLiteral("notices.jsonl")); }

    QTemporaryDir m_directory;
    PrivateBus m_bus;
    Recorder m_recorder;
    const QString m_connectionName = QStringLiteral("notification-client-test-") + QUuid::createUuid().toString();
    std::unique_ptr<FreedesktopNotificationClient> m_client;
};

TEST_F(NotificationClientDbusTest, PermissionIsGrantedWhenTheServiceAnswers)
{
    startRecorder();
    const QFuture<bool> answer = connectClient(m_bus.address()).requestAuthorization();

    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kAnswerLimit));
    ASSERT_FALSE(answer.isCanceled()) << errorOf(answer).value_or("");
    ASSERT_EQ(answer.resultCount(), 1);
    EXPECT_TRUE(answer.result());
    EXPECT_TRUE(m_recorder.records().isEmpty()) << "asking for permission posts nothing";
}

enum class Trouble
{
    serviceAbsent,
    serviceAnswersWithError,
    serviceNeverAnswers,
    busUnreachable,
    busGoneAfterConnecting,
};

struct FailureCase
{
    const char *name;
    Trouble trouble;
    const char *expectedError;
};

// Names the case in test listings instead of a dump of its bytes.
void PrintTo(const FailureCase &failure, std::ostream *out)
{
    *out << failure.name;
}

class NotificationClientFailureDbusTest : public NotificationClientDbusTest,
                                          public ::testing::WithParamInterface<FailureCase>
{ };

TEST_P(NotificationClientFailureDbusTest, PermissionRequestFailsWithTheError)
{
    const FailureCase &failure = GetParam();
    QString address = m_bus.address();
    switch (failure.trouble) {
    case Trouble::serviceAbsent:
        break;
    case Trouble::serviceAnswersWithError:
        startRecorder({QStringLiteral("--query-reply"), QStringLiteral("error")});
        break;
    case Trouble::serviceNeverAnswers:
        startRecorder({QStringLiteral("--query-reply"), QStringLiteral("silent")});
        break;
    case Trouble::busUnreachable:
        address = QStringLiteral("unix:path=") + m_directory.filePath(QStringLiteral("no-bus-here"));
        break;
    case Trouble::busGoneAfterConnecting:
        break;
    }
    FreedesktopNotificationClient &client = connectClient(address, kShortCallTimeout);
    if (failure.trouble == Trouble::busGoneAfterConnecting) {
        m_bus.stop();
        ASSERT_TRUE(waitUntil([&] { return !QDBusConnection(m_connectionName).isConnected(); }, kAnswerLimit));
    }

    const QFuture<bool> answer = client.requestAuthorization();

    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kAnswerLimit)) << "the request hangs";
    EXPECT_TRUE(answer.isCanceled());
    EXPECT_EQ(answer.resultCount(), 0);
    const std::optional<std::string> error = errorOf(answer);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(failure.expectedError), std::string::npos) << *error;
}

INSTANTIATE_TEST_SUITE_P(Troubles, NotificationClientFailureDbusTest,
    ::testing::Values(
        FailureCase {"ServiceAbsent", Trouble::serviceAbsent, "org.freedesktop.DBus.Error.ServiceUnknown"},
        FailureCase {"ServiceAnswersWithError", Trouble::serviceAnswersWithError, "org.freedesktop.DBus.Error.Failed"},
        FailureCase {"ServiceNeverAnswers", Trouble::serviceNeverAnswers, "org.freedesktop.DBus.Error.NoReply"},
        FailureCase {"BusUnreachable", Trouble::busUnreachable, "org.freedesktop.DBus.Error.Disconnected"},
        FailureCase {
            "BusGoneAfterConnecting", Trouble::busGoneAfterConnecting, "org.freedesktop.DBus.Error.Disconnected"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(NotificationClientDbusTest, ARequestStillWaitingEndsWhenTheClientGoes)
{
    startRecorder({QStringLiteral("--query-reply"), QStringLiteral("silent")});
    const QFuture<bool> answer = connectClient(m_bus.address(), 60s).requestAuthorization();

    m_client.reset();

    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kAnswerLimit));
    EXPECT_TRUE(answer.isCanceled());
    EXPECT_EQ(answer.resultCount(), 0);
}

TEST_F(NotificationClientDbusTest, EveryRestNoticeArrivesAsANewNoticeWithItsOwnIdentifier)
{
    startRecorder();
    FreedesktopNotificationClient &client = connectClient(m_bus.address());

    client.sendRestReminder();
    client.sendRestReminder();

    ASSERT_TRUE(waitUntil([&] { return m_recorder.records().size() >= 2; }, kAnswerLimit));
    const QList<QJsonObject> notices = m_recorder.records();
    ASSERT_EQ(notices.size(), 2);
    const QRegularExpression identifierForm(
        QStringLiteral("^ziz-ive-rest-reminder-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QStringList identifiers;
    for (const QJsonObject &notice : notices) {
        SCOPED_TRACE(QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(notice.value(QStringLiteral("app_name")).toString(), QStringLiteral("Zorblin"));
        EXPECT_EQ(notice.value(QStringLiteral("replaces_id")).toInteger(-1), 0);
        EXPECT_EQ(notice.value(QStringLiteral("summary")).toString(), QStringLiteral("Zorblin"));
        EXPECT_EQ(notice.value(QStringLiteral("body")).toString(), QStringLiteral("休息一下吧"));
        EXPECT_EQ(notice.value(QStringLiteral("expire_timeout")).toInteger(0), -1);
        const QJsonObject hints = notice.value(QStringLiteral("hints")).toObject();
        EXPECT_EQ(hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
        EXPECT_FALSE(hints.contains(QStringLiteral("suppress-sound")));
        const QString identifier = hints.value(QStringLiteral("x-zorblin-identifier")).toString();
        EXPECT_TRUE(identifierForm.match(identifier).hasMatch()) << identifier.toStdString();
        identifiers.append(identifier);
    }
    EXPECT_NE(identifiers.at(0), identifiers.at(1));
    EXPECT_NE(
        notices.at(0).value(QStringLiteral("id")).toInteger(), notices.at(1).value(QStringLiteral("id")).toInteger());
}

TEST_F(NotificationClientDbusTest, ANoticeWithoutAServiceIsDroppedAndTheNextOneArrives)
{
    FreedesktopNotificationClient &client = connectClient(m_bus.address());
    client.sendRestReminder();
    // The dropped notice's error reply has come back once a request sent after it is answered.
    const QFuture<bool> probe = client.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return probe.isFinished(); }, kAnswerLimit));

    startRecorder();
    client.sendRestReminder();

    ASSERT_TRUE(waitUntil([&] { return !m_recorder.records().isEmpty(); }, kAnswerLimit));
    const QFuture<bool> answered = client.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return answered.isFinished(); }, kAnswerLimit));
    EXPECT_EQ(m_recorder.records().size(), 1);
}

TEST_F(NotificationClientDbusTest, ANoticeOnAnUnreachableBusGoesNowhereQuietly)
{
    FreedesktopNotificationClient &client
        = connectClient(QStringLiteral("unix:path=") + m_directory.filePath(QStringLiteral("no-bus-here")));

    client.sendRestReminder();

    // The client stays usable: its next request fails instead of hanging.
    const QFuture<bool> answer = client.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kAnswerLimit));
    EXPECT_TRUE(answer.isCanceled());
}

} // namespace
