// The floor of a program that may run only once per session and so must know, before it shows
// anything, that it is the first: it owns a name on the session bus, asked on a helper thread
// while its window is built, and shows the window once the bus has answered. A second one on the
// same bus shows nothing and ends with status 1.
//
//     zorblin-bench-floor-claiming

#include "FloorWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <future>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    std::future<bool> claiming = std::async(std::launch::async, [] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a bus there is no other one to defer to.
        return bus.interface() == nullptr
            || bus.interface()->registerService(QStringLiteral("org.zorblin.BenchFloor"),
                   QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement)
            == QDBusConnectionInterface::ServiceRegistered;
    });
    FloorWindow window;
    window.winId();
    if (!claiming.get()) {
        return 1;
    }
    window.show();
    return QApplication::exec();
}
