/*
 * Exercises FreedesktopNotificationClient over a real message bus, with the client in the test
 * process and a recorder process playing the notification service. Each test gets its own bus
 * daemon and temporary directory; what the client sends is written by the recorder as JSON lines,
 * which the tests read back from its files. Clicks travel the other way, through a control call to
 * the recorder. Nearly everything is asynchronous, so tests run the event loop until a condition
 * holds and use a round trip to make sure that earlier messages have been handled.
 */
#include "app/desktop/FreedesktopNotificationClient.h"

#include "core/LocalizedStrings.h"
#include "tests/support/TestSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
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
// Far above kShortCallTimeout, so with the 500 ms limit the client's own timeout has to end a
// silent call long before the test gives up after 15 s.
constexpr auto kAnswerLimit = 15s;
// Short enough that the silent-service case ends quickly, long enough for a loaded machine.
constexpr auto kShortCallTimeout = 500ms;

using Answer = NotificationClientProtocol::RestReminderAnswer;

NotificationClientProtocol::RestReminder restReminder(AppLanguage language)
{
    return NotificationClientProtocol::restReminder(LocalizedStrings(language));
}

// Runs the event loop until `predicate` holds or `limit` passes.
template<typename Predicate> bool waitUntil(Predicate predicate, std::chrono::milliseconds limit)
{
    // Returns true as soon as the predicate holds, and false once the time is up. Qt takes the
    // limit as an int in milliseconds, so 15s becomes 15000.
    return QTest::qWaitFor(predicate, static_cast<int>(limit.count()));
}

// Asks the process to end and kills it if it is still running after five seconds. It does nothing
// for a process that has ended or was never started, so it can be called after a failed start.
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
        // A failed future stores its exception, and waiting on it throws that again here. The wait
        // needs a non-const future, hence the copy, which shares the same state. It blocks on an
        // unfinished future, so callers first wait until the future has finished.
        QFuture<bool>(future).waitForFinished();
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The recording notification service, serving one bus and writing to one file.
class Recorder
{
public:
    ~Recorder() { stopProcess(m_process); }

    // Returns true once the process has printed "ready", and false when it prints something else,
    // exits early or stays quiet for ten seconds. Waiting for that line keeps a test from sending
    // notices before there is a service to take them. The options go before the record path, which
    // is the last argument.
    [[nodiscard]] bool start(const QString &busAddress, const QString &recordPath, const QStringList &options = {})
    {
        m_recordPath = recordPath;
        m_closedPath = recordPath + QStringLiteral(".closed");
        m_process.start(QStringLiteral(ZORBLIN_BINARY_DIR "/test-tools/notification-recorder"),
            QStringList {QStringLiteral("--bus"), busAddress, QStringLiteral("--closed-record"), m_closedPath} + options
                + QStringList {recordPath});
        // The wait also ends when the process dies, so an early exit fails at once instead of
        // using up the limit. The second canReadLine() then tells a printed line from such an
        // exit.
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
        // Reading takes the text out of the process's buffer, so a second call returns just what
        // has arrived since.
        return "exit code " + std::to_string(m_process.exitCode()) + ": "
            + m_process.readAllStandardError().toStdString();
    }

    // Reads the file afresh on each call, which lets waitUntil() poll it while the recorder is
    // still writing.
    [[nodiscard]] QList<QJsonObject> records() const { return readLines(m_recordPath); }

    // The ids of the notices closed with CloseNotification, in call order.
    [[nodiscard]] QList<qint64> closedIds() const
    {
        QList<qint64> ids;
        for (const QJsonObject &line : readLines(m_closedPath)) {
            ids.append(line.value(QStringLiteral("id")).toInteger());
        }
        return ids;
    }

private:
    [[nodiscard]] static QList<QJsonObject> readLines(const QString &path)
    {
        QFile file(path);
        QList<QJsonObject> result;
        // A file that does not exist yet counts as no records, so tests can start polling before
        // the first notice.
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Splitting text that ends in a newline leaves an empty last piece: "a\nb\n" gives
            // "a", "b" and "". Without this check that piece would count as a record.
            if (!line.isEmpty()) {
                result.append(QJsonDocument::fromJson(line).object());
            }
        }
        return result;
    }

    QProcess m_process;
    QString m_recordPath;
    QString m_closedPath;
};

// Members are destroyed in reverse order: the client goes first, then the recorder process is
// stopped, then the bus, and the directory with its files goes last. Keep that order when adding
// members.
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
        // The client is dropped before its connection is given up by name, so it does not outlive
        // the link it works on.
        m_client.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    // Returns void because the ASSERT macros can be used in void functions alone.
    void startRecorder(const QStringList &options = {})
    {
        ASSERT_TRUE(m_recorder.start(m_bus.address(), recordPath(), options))
            << "the recorder did not start: " << m_recorder.diagnostics();
    }

    // The returned reference is valid until m_client is reset or replaced. Whether the connection
    // succeeded is not checked here, so a test can pass an address where no bus listens and get a
    // client on a dead connection.
    FreedesktopNotificationClient &connectClient(const QString &address,
        std::chrono::milliseconds callTimeout = FreedesktopNotificationClient::kDefaultCallTimeout)
    {
        const QDBusConnection connection = QDBusConnection::connectToBus(address, m_connectionName);
        m_client = std::make_unique<FreedesktopNotificationClient>(connection, callTimeout);
        return *m_client;
    }

    [[nodiscard]] QString recordPath() const { return m_directory.filePath(QStringLiteral("notices.jsonl")); }

    // What the desktop does when the user clicks a button on the notice `id`.
    void invokeAction(qint64 id, const QString &actionKey) const
    {
        // The service name is the one the client talks to, but the path and interface are the
        // recorder's own, so this is a control call beside the notification interface. The id is
        // cast because the call carries it as an unsigned 32-bit number, while the JSON records
        // give 64-bit ones.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/zorblin/NotificationRecorder"), QStringLiteral("org.zorblin.NotificationRecorder"),
            QStringLiteral("InvokeAction"));
        call << static_cast<uint>(id) << actionKey;
        // Blocking is possible here because the recorder answers from another process. The reply
        // says that the recorder accepted the call; the client's reaction needs the event loop, so
        // callers wait for it afterwards.
        const QDBusMessage reply = QDBusConnection(m_connectionName).call(call, QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Sends a request and waits for its answer: everything the client sent before it has been handled.
    void roundTrip()
    {
        // Relies on the bus keeping messages between two peers in order: the answer to this
        // request cannot overtake the replies to earlier ones.
        const QFuture<bool> probe = m_client->requestAuthorization();
        ASSERT_TRUE(waitUntil([&] { return probe.isFinished(); }, kAnswerLimit));
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_directory;
    TestSessionBus m_bus;
    Recorder m_recorder;
    // Qt keeps connections by name for the whole process, so a fixed name could hand one test the
    // connection of another.
    const QString m_connectionName = QStringLiteral("notification-client-test-") + QUuid::createUuid().toString();
    std::unique_ptr<FreedesktopNotificationClient> m_client;
};

TEST_F(NotificationClientDbusTest, PermissionIsGrantedWhenTheServiceAnswers)
{
    startRecorder();
    const QFuture<bool> answer = connectClient(m_bus.address()).requestAuthorization();

    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kAnswerLimit));
    // Checked before result(), which would throw on a failed request instead of giving a readable
    // message.
    ASSERT_FALSE(answer.isCanceled()) << errorOf(answer).value_or("");
    ASSERT_EQ(answer.resultCount(), 1);
    EXPECT_TRUE(answer.result());
    EXPECT_TRUE(m_recorder.records().isEmpty()) << "asking for permission posts nothing";
}

// The places where a request can break: no service, a service that refuses or stays silent, or a
// bus that is missing from the start or lost later.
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
    // Also becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits or underscores.
    const char *name;
    Trouble trouble;
    const char *expectedError;
};

// Names the case in test listings instead of a dump of its bytes.
void PrintTo(const FailureCase &failure, std::ostream *out)
{
    *out << failure.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in ::testing::Test a
// second time beside the one the base fixture already has.
class NotificationClientFailureDbusTest : public NotificationClientDbusTest,
                                          public ::testing::WithParamInterface<FailureCase>
{ };

TEST_P(NotificationClientFailureDbusTest, PermissionRequestFailsWithTheError)
{
    const FailureCase &failure = GetParam();
    QString address = m_bus.address();
    switch (failure.trouble) {
    // Nothing to set up: no recorder has been started, so the name has no owner on the fresh bus.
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
    // Handled after the switch, since the client must be connected before the bus goes away.
    case Trouble::busGoneAfterConnecting:
        break;
    }
    FreedesktopNotificationClient &client = connectClient(address, kShortCallTimeout);
    if (failure.trouble == Trouble::busGoneAfterConnecting) {
        m_bus.stop();
        // Qt notices the loss through the event loop. Without this wait the request could leave on
        // a connection that still looks open and fail with a different error.
        ASSERT_TRUE(waitUntil([&] { return !QDBusConnection(m_connectionName).isConnected(); }, kAnswerLimit));
    }

    const QFuture<bool> answer = client.requestAuthorization();

    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kAnswerLimit)) << "the request hangs";
    // A failed request ends cancelled and without a result. That keeps it apart from a refusal,
    // which would be a result of false.
    EXPECT_TRUE(answer.isCanceled());
    EXPECT_EQ(answer.resultCount(), 0);
    const std::optional<std::string> error = errorOf(answer);
    ASSERT_TRUE(error.has_value());
    // Looks for the error name inside the message, so any text around the name does not matter.
    EXPECT_NE(error->find(failure.expectedError), std::string::npos) << *error;
}

// The name function makes listings end in the case name, such as ".../ServiceAbsent", instead of a
// running number.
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
    // The call timeout of 60 s is longer than the 15 s this test waits, so a timeout cannot be
    // what ends the request.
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

    client.sendRestReminder(restReminder(AppLanguage::chinese));
    client.sendRestReminder(restReminder(AppLanguage::chinese));

    ASSERT_TRUE(waitUntil([&] { return m_recorder.records().size() >= 2; }, kAnswerLimit));
    const QList<QJsonObject> notices = m_recorder.records();
    // The wait above ends at two or more records, and this check then rejects a surplus one.
    ASSERT_EQ(notices.size(), 2);
    // After the prefix comes a random UUID in lower case without braces: the third group starts
    // with 4, the version, and the fourth with 8, 9, a or b, the variant.
    const QRegularExpression identifierForm(
        QStringLiteral("^ziz-ive-rest-reminder-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QStringList identifiers;
    for (const QJsonObject &notice : notices) {
        SCOPED_TRACE(QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(notice.value(QStringLiteral("app_name")).toString(), QStringLiteral("Zorblin"));
        // The fallback of -1 makes a missing field fail instead of passing as the expected 0. The
        // expire_timeout check below does the same the other way round, with a fallback of 0 and
        // an expected -1.
        EXPECT_EQ(notice.value(QStringLiteral("replaces_id")).toInteger(-1), 0);
        EXPECT_EQ(notice.value(QStringLiteral("summary")).toString(), QStringLiteral("Zorblin"));
        EXPECT_EQ(notice.value(QStringLiteral("body")).toString(), QStringLiteral("休息一下吧"));
        EXPECT_EQ(notice.value(QStringLiteral("app_icon")).toString(), QStringLiteral("zorblin"));
        EXPECT_TRUE(notice.value(QStringLiteral("actions")).toArray().isEmpty())
            << "a service without the actions capability gets no buttons";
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
    client.sendRestReminder(restReminder(AppLanguage::english));
    // The dropped notice's error reply has come back once a request sent after it is answered.
    const QFuture<bool> probe = client.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return probe.isFinished(); }, kAnswerLimit));

    // The service appears after the client was made and has already failed to deliver once. The
    // same client must reach it without being connected again.
    startRecorder();
    client.sendRestReminder(restReminder(AppLanguage::english));

    ASSERT_TRUE(waitUntil([&] { return !m_recorder.records().isEmpty(); }, kAnswerLimit));
    // Another request goes out and is answered before the count is taken. If the client had kept
    // the first notice and sent it now, it would show up as a second record.
    const QFuture<bool> answered = client.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return answered.isFinished(); }, kAnswerLimit));
    EXPECT_EQ(m_recorder.records().size(), 1);
}

TEST_F(NotificationClientDbusTest, ANoticeOnAnUnreachableBusGoesNowhereQuietly)
{
    FreedesktopNotificationClient &client
        = connectClient(QStringLiteral("unix:path=") + m_directory.filePath(QStringLiteral("no-bus-here")));

    // Neither call reports anything back, so the test can just show that they return and that the
    // client still works afterwards.
    client.sendRestReminder(restReminder(AppLanguage::english));
    client.closeRestReminders();

    // The client stays usable: its next request fails instead of hanging.
    const QFuture<bool> answer = client.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kAnswerLimit));
    EXPECT_TRUE(answer.isCanceled());
}

TEST_F(NotificationClientDbusTest, TheNoticeIsInTheLanguageItIsGiven)
{
    struct Case
    {
        AppLanguage language;
        QString body;
    };
    const Case cases[] = {
        {AppLanguage::english, QStringLiteral("Time for a break")},
        {AppLanguage::chinese, QStringLiteral("休息一下吧")},
    };
    startRecorder();
    FreedesktopNotificationClient &client = connectClient(m_bus.address());
    for (const Case &c : cases) {
        client.sendRestReminder(restReminder(c.language));
    }
    ASSERT_TRUE(waitUntil([&] { return m_recorder.records().size() >= 2; }, kAnswerLimit));
    const QList<QJsonObject> notices = m_recorder.records();
    ASSERT_EQ(notices.size(), 2);
    // Pairs records with cases by index, which relies on the recorder writing notices in the order
    // they were sent.
    for (qsizetype i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE(cases[i].body.toStdString());
        EXPECT_EQ(notices[i].value(QStringLiteral("summary")).toString(), QStringLiteral("Zorblin"));
        EXPECT_EQ(notices[i].value(QStringLiteral("body")).toString(), cases[i].body);
    }
}

TEST_F(NotificationClientDbusTest, AServiceWithActionsShowsBothAnswersAndTheClickedOneIsReported)
{
    startRecorder({QStringLiteral("--capabilities"), QStringLiteral("body,sound,actions")});
    FreedesktopNotificationClient &client = connectClient(m_bus.address());
    QList<Answer> answers;
    client.setOnRestReminderAnswer([&](Answer answer) { answers.append(answer); });

    client.sendRestReminder(restReminder(AppLanguage::english));
    client.sendRestReminder(restReminder(AppLanguage::chinese));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.records().size() >= 2; }, kAnswerLimit));
    const QList<QJsonObject> notices = m_recorder.records();
    // The list alternates key and label. The keys "back" and "later" stay the same in both
    // languages, while the labels follow the reminder's language.
    EXPECT_EQ(notices[0].value(QStringLiteral("actions")).toArray(),
        QJsonArray(
            {QStringLiteral("back"), QStringLiteral("I'm back!"), QStringLiteral("later"), QStringLiteral("Later")}));
    EXPECT_EQ(notices[1].value(QStringLiteral("actions")).toArray(),
        QJsonArray(
            {QStringLiteral("back"), QStringLiteral("我回来啦！"), QStringLiteral("later"), QStringLiteral("稍后")}));
    const qint64 first = notices[0].value(QStringLiteral("id")).toInteger();
    const qint64 second = notices[1].value(QStringLiteral("id")).toInteger();
    // The client learns the ids from the replies, which may still be on their way.
    roundTrip();

    // Clicked in reverse order of sending and with different keys. The expected {later, back}
    // therefore shows that both notices are still tracked and that the answer follows the clicked
    // key, not the order of the notices.
    invokeAction(second, QStringLiteral("later"));
    invokeAction(first, QStringLiteral("back"));
    ASSERT_TRUE(waitUntil([&] { return answers.size() >= 2; }, kAnswerLimit));
    EXPECT_EQ(answers, QList<Answer>({Answer::later, Answer::back}));

    // Keys it did not offer and notices of other programs are no answers.
    invokeAction(first, QStringLiteral("default"));
    // No notice with this id was sent by the client, so it stands for one that belongs to another
    // program.
    invokeAction(second + 100, QStringLiteral("back"));
    roundTrip();
    // There is no condition to wait for when nothing should happen, so a wrong answer gets the
    // round trip and another 50 ms to arrive.
    QTest::qWait(50);
    EXPECT_EQ(answers.size(), 2);
}

TEST_F(NotificationClientDbusTest, ClosingTakesItsNoticesOffAndAnswersEndWithThem)
{
    startRecorder({QStringLiteral("--capabilities"), QStringLiteral("body,sound,actions")});
    FreedesktopNotificationClient &client = connectClient(m_bus.address());
    int answers = 0;
    client.setOnRestReminderAnswer([&](Answer) { ++answers; });

    client.sendRestReminder(restReminder(AppLanguage::english));
    client.sendRestReminder(restReminder(AppLanguage::english));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.records().size() >= 2; }, kAnswerLimit));
    // Makes sure that the client has learned both ids from the replies before it is asked to close
    // them.
    roundTrip();
    client.closeRestReminders();
    ASSERT_TRUE(waitUntil([&] { return m_recorder.closedIds().size() >= 2; }, kAnswerLimit));
    QList<qint64> shown;
    for (const QJsonObject &notice : m_recorder.records()) {
        shown.append(notice.value(QStringLiteral("id")).toInteger());
    }
    QList<qint64> closed = m_recorder.closedIds();
    // Sorted so that the order in which the client closes its notices does not matter. The
    // recorded ids stay in posting order, which the comparison takes to be ascending.
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, shown);

    // A closed notice's button does nothing any more.
    invokeAction(shown.first(), QStringLiteral("back"));
    roundTrip();
    QTest::qWait(50);
    EXPECT_EQ(answers, 0);

    // A notice whose reminder ends before the service has it never stays on screen.
    client.sendRestReminder(restReminder(AppLanguage::english));
    // Called before the event loop has run again, so the reminder ends while its notice is still
    // on the way.
    client.closeRestReminders();
    roundTrip();
    // The first trip lets replies to earlier messages come in; the second covers whatever the
    // client might send in reaction to them.
    roundTrip();
    EXPECT_EQ(m_recorder.records().size(), 2) << "a notice was posted for a reminder that had ended";

    // Closing again closes nothing twice.
    const qsizetype closedBefore = m_recorder.closedIds().size();
    client.closeRestReminders();
    roundTrip();
    EXPECT_EQ(m_recorder.closedIds().size(), closedBefore);
}

} // namespace
