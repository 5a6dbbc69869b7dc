// e2e-tray-watcher: a StatusNotifier watcher and host on a session bus, the smallest tray a
// program can dock its icon in. It owns org.kde.StatusNotifierWatcher, says a host is there,
// keeps the registered items and drops those whose owner leaves the bus. Prints "ready" on
// standard output once the name is owned.
//
//   e2e-tray-watcher [--bus ADDRESS]
//
// Exit status: 2 when the bus cannot be reached or the name is already owned.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

const QString kServiceName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kObjectPath = QStringLiteral("/StatusNotifierWatcher");
const QString kDefaultItemPath = QStringLiteral("/StatusNotifierItem");
const QString kConnectionName = QStringLiteral("e2e-tray-watcher");

class TrayWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit TrayWatcher(const QDBusConnection &connection)
    {
        m_owners.setConnection(connection);
        m_owners.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &TrayWatcher::ownerLeft);
    }

    [[nodiscard]] QStringList registeredItems() const { return m_items; }
    [[nodiscard]] bool isHostRegistered() const { return true; }
    [[nodiscard]] int protocolVersion() const { return 0; }

public slots:
    // Items name either their own service (and live at the usual path) or only a path on the
    // caller's connection; both are kept as "service/path".
    void RegisterStatusNotifierItem(const QString &serviceOrPath)
    {
        const QString sender = message().service();
        const bool isPath = serviceOrPath.startsWith(QLatin1Char('/'));
        const QString service = isPath ? sender : serviceOrPath;
        const QString item = service + (isPath ? serviceOrPath : kDefaultItemPath);
        if (!m_items.contains(item)) {
            m_items.append(item);
            m_owners.addWatchedService(service);
            if (service != sender) {
                m_owners.addWatchedService(sender);
            }
            emit StatusNotifierItemRegistered(item);
        }
    }

    void RegisterStatusNotifierHost(const QString &) { emit StatusNotifierHostRegistered(); }

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    void ownerLeft(const QString &service)
    {
        for (qsizetype index = m_items.size() - 1; index >= 0; --index) {
            if (m_items[index].startsWith(service + QLatin1Char('/'))) {
                const QString item = m_items.takeAt(index);
                emit StatusNotifierItemUnregistered(item);
            }
        }
    }

    QStringList m_items;
    QDBusServiceWatcher m_owners;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A StatusNotifier watcher and host for tests."));
    parser.addHelpOption();
    const QCommandLineOption busOption(
        QStringLiteral("bus"), QStringLiteral("Bus address to serve."), QStringLiteral("address"));
    parser.addOption(busOption);
    parser.process(application);

    QTextStream errors(stderr);
    QDBusConnection connection = parser.isSet(busOption)
        ? QDBusConnection::connectToBus(parser.value(busOption), kConnectionName)
        : QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        errors << "e2e-tray-watcher: no bus: " << connection.lastError().message() << '\n';
        return 2;
    }

    TrayWatcher watcher(connection);
    if (!connection.registerObject(kObjectPath, &watcher,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties)) {
        errors << "e2e-tray-watcher: cannot register " << kObjectPath << '\n';
        return 2;
    }
    if (!connection.registerService(kServiceName)) {
        errors << "e2e-tray-watcher: " << kServiceName << " is already owned\n";
        return 2;
    }

    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}

#include "main.moc"
