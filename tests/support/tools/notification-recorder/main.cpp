// notification-recorder: owns org.freedesktop.Notifications on a bus and appends every Notify
// call it receives to a file as one JSON object per line (flushed at once, so a reader never sees
// half a record). Prints "ready" on standard output once the name is owned.
//
//   notification-recorder [--bus ADDRESS] [--capabilities LIST] [--query-reply MODE]
//                         [--closed-record FILE] RECORD_FILE
//
// --bus           the bus to serve (default: the session bus of the environment)
// --capabilities  comma-separated capability list returned by GetCapabilities (default body,sound);
//                 "body,sound,actions" makes it a service that shows actions
// --query-reply   how GetCapabilities and GetServerInformation answer: "answer" (default),
//                 "error" (an org.freedesktop.DBus.Error.Failed reply) or "silent" (no reply ever)
// --closed-record file every CloseNotification call is appended to, as {"id": ID}
//
// A test plays the user answering a notice by calling InvokeAction(u id, s action_key) on
// /org/zorblin/NotificationRecorder (interface org.zorblin.NotificationRecorder): the service
// then emits ActionInvoked for that notice, as a desktop does when its button is clicked.
//
// Exit status: 1 for bad arguments or an unwritable record file, 2 when the bus cannot be
// reached or the name is already owned.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

#include <cstdio>
#include <memory>

namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnectionName = QStringLiteral("notification-recorder");
const QString kControlPath = QStringLiteral("/org/zorblin/NotificationRecorder");

// Reason 3 of NotificationClosed: closed by a call to CloseNotification.
constexpr uint kClosedByCallReason = 3;

enum class QueryReply
{
    answer,
    error,
    silent,
};

// Simple hint values become their JSON form; structured ones (image data and the like) are
// recorded by their D-Bus signature so a reader can still tell they were there.
QJsonValue jsonFromHint(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        return QJsonObject {{QStringLiteral("dbus-signature"), argument.currentSignature()}};
    }
    if (value.metaType() == QMetaType::fromType<uchar>()) {
        return static_cast<int>(value.value<uchar>());
    }
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() || json.isUndefined()) {
        return value.toString();
    }
    return json;
}

class NotificationRecorder : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    NotificationRecorder(std::unique_ptr<QFile> record, std::unique_ptr<QFile> closedRecord, QStringList capabilities,
        QueryReply queryReply)
        : m_record(std::move(record))
        , m_closedRecord(std::move(closedRecord))
        , m_capabilities(std::move(capabilities))
        , m_queryReply(queryReply)
    { }

    void invokeAction(uint id, const QString &actionKey) { emit ActionInvoked(id, actionKey); }

public slots:
    QStringList GetCapabilities()
    {
        if (!answerQuery()) {
            return {};
        }
        return m_capabilities;
    }

    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        if (!answerQuery()) {
            return {};
        }
        vendor = QStringLiteral("Zorblin tests");
        version = QStringLiteral("1.0");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification-recorder");
    }

    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        QJsonObject hintsJson;
        for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
            hintsJson.insert(it.key(), jsonFromHint(it.value()));
        }
        const QJsonObject line {
            {QStringLiteral("id"), static_cast<qint64>(id)},
            {QStringLiteral("app_name"), appName},
            {QStringLiteral("replaces_id"), static_cast<qint64>(replacesId)},
            {QStringLiteral("app_icon"), appIcon},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("body"), body},
            {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
            {QStringLiteral("hints"), hintsJson},
            {QStringLiteral("expire_timeout"), expireTimeout},
        };
        m_record->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        m_record->flush();
        return id;
    }

    void CloseNotification(uint id)
    {
        if (m_closedRecord) {
            m_closedRecord->write(QJsonDocument(QJsonObject {{QStringLiteral("id"), static_cast<qint64>(id)}})
                                      .toJson(QJsonDocument::Compact)
                + '\n');
            m_closedRecord->flush();
        }
        emit NotificationClosed(id, kClosedByCallReason);
    }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);

private:
    // Whether to answer the current query normally; otherwise the reply is an error or never sent.
    bool answerQuery()
    {
        switch (m_queryReply) {
        case QueryReply::answer:
            return true;
        case QueryReply::error:
            sendErrorReply(QDBusError::Failed, QStringLiteral("the recorder was told to fail"));
            return false;
        case QueryReply::silent:
            setDelayedReply(true);
            m_unanswered.append(message());
            return false;
        }
        return true;
    }

    std::unique_ptr<QFile> m_record;
    std::unique_ptr<QFile> m_closedRecord;
    QStringList m_capabilities;
    QueryReply m_queryReply;
    QList<QDBusMessage> m_unanswered;
    uint m_lastId = 0;
};

// The test's side door: makes the service behave as if the user had clicked a notice's button.
class RecorderControl : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zorblin.NotificationRecorder")

public:
    explicit RecorderControl(NotificationRecorder &recorder)
        : m_recorder(recorder)
    { }

public slots:
    void InvokeAction(uint id, const QString &actionKey) { m_recorder.invokeAction(id, actionKey); }

private:
    NotificationRecorder &m_recorder;
};

std::unique_ptr<QFile> openForAppending(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        return nullptr;
    }
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Records the notices sent to org.freedesktop.Notifications."));
    parser.addHelpOption();
    const QCommandLineOption busOption(
        QStringLiteral("bus"), QStringLiteral("Bus address to serve."), QStringLiteral("address"));
    const QCommandLineOption capabilitiesOption(QStringLiteral("capabilities"),
        QStringLiteral("Comma-separated capabilities."), QStringLiteral("list"), QStringLiteral("body,sound"));
    const QCommandLineOption queryReplyOption(QStringLiteral("query-reply"), QStringLiteral("answer, error or silent."),
        QStringLiteral("mode"), QStringLiteral("answer"));
    const QCommandLineOption closedRecordOption(QStringLiteral("closed-record"),
        QStringLiteral("File the closed notices are appended to."), QStringLiteral("file"));
    parser.addOptions({busOption, capabilitiesOption, queryReplyOption, closedRecordOption});
    parser.addPositionalArgument(QStringLiteral("record"), QStringLiteral("File the notices are appended to."));
    parser.process(application);

    QTextStream errors(stderr);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        errors << "notification-recorder: exactly one record file is needed\n";
        return 1;
    }
    QueryReply queryReply = QueryReply::answer;
    const QString queryReplyText = parser.value(queryReplyOption);
    if (queryReplyText == QLatin1String("error")) {
        queryReply = QueryReply::error;
    } else if (queryReplyText == QLatin1String("silent")) {
        queryReply = QueryReply::silent;
    } else if (queryReplyText != QLatin1String("answer")) {
        errors << "notification-recorder: --query-reply takes answer, error or silent\n";
        return 1;
    }

    std::unique_ptr<QFile> record = openForAppending(positional.first());
    if (!record) {
        errors << "notification-recorder: cannot open " << positional.first() << '\n';
        return 1;
    }
    std::unique_ptr<QFile> closedRecord;
    if (parser.isSet(closedRecordOption)) {
        closedRecord = openForAppending(parser.value(closedRecordOption));
        if (!closedRecord) {
            errors << "notification-recorder: cannot open " << parser.value(closedRecordOption) << '\n';
            return 1;
        }
    }

    QDBusConnection connection = parser.isSet(busOption)
        ? QDBusConnection::connectToBus(parser.value(busOption), kConnectionName)
        : QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        errors << "notification-recorder: no bus: " << connection.lastError().message() << '\n';
        return 2;
    }

    NotificationRecorder recorder(std::move(record), std::move(closedRecord),
        parser.value(capabilitiesOption).split(QLatin1Char(','), Qt::SkipEmptyParts), queryReply);
    RecorderControl control(recorder);
    if (!connection.registerObject(
            kObjectPath, &recorder, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !connection.registerObject(kControlPath, &control, QDBusConnection::ExportAllSlots)) {
        errors << "notification-recorder: cannot register its objects\n";
        return 2;
    }
    if (!connection.registerService(kServiceName)) {
        errors << "notification-recorder: " << kServiceName << " is already owned\n";
        return 2;
    }

    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}

#include "main.moc"
