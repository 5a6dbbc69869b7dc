#include "app/ZorblinApp.h"
#include "app/desktop/CommandLine.h"
#include "app/desktop/InstanceClient.h"
#include "app/desktop/SignalQuitHandler.h"
#include "app/desktop/SingleInstanceGuard.h"
#include "app/petmaker/PetMakerCommands.h"

#include <QApplication>
#include <QDBusConnection>
#include <QThread>

#include <future>
#include <iostream>
#include <memory>

namespace {

constexpr int kExitNotDone = 1;
constexpr int kExitUsage = 2;

template<typename... Cases> struct Overloaded : Cases...
{
    using Cases::operator()...;
};
// clang 14 does not deduce aggregate template arguments by itself.
template<typename... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

// A Wayland client cannot place its own window or keep it above others, so the pet runs through
// XWayland where there is one.
void preferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

// Qt's shared-memory images make it wait on the X server before each repaint of a square it
// showed before, a round trip that wakes the program and Qt's X thread twice more per frame.
// The pet repaints one small square a few times a second, cheaper sent whole over the socket.
void preferSocketImages()
{
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

// Runs the pet, or hands `request` to the Zorblin already running.
int runInstance(int argc, char *argv[], InstanceRequest request)
{
    preferX11();
    preferSocketImages();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorblin"));
    QApplication::setApplicationVersion(QStringLiteral(ZORBLIN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zorblin"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The bus tells whether another Zorblin runs while this one builds its pet, which starts
    // only once it has answered: the pet's first picture does not wait for the bus as well.
    struct Claim
    {
        std::unique_ptr<SingleInstanceGuard> guard;
        bool isFirst;
    };
    std::future<Claim> claiming = std::async(std::launch::async, [request, mainThread = QThread::currentThread()] {
        auto guard = std::make_unique<SingleInstanceGuard>();
        // Requests from the bus are served on the main thread, with the rest of the program.
        guard->moveToThread(mainThread);
        const bool isFirst = guard->claim(request);
        return Claim {std::move(guard), isFirst};
    });
    const SignalQuitHandler signalQuitHandler;
    ZorblinApp app;
    const Claim claim = claiming.get();
    if (!claim.isFirst) {
        return 0;
    }
    claim.guard->setOnRequest([&app](InstanceRequest received) { app.perform(received); });
    // Showing the pet is what a start does anyway; another request runs once the loop does.
    if (request != InstanceRequest::showPet) {
        QMetaObject::invokeMethod(
            &app, [&app, request] { app.perform(request); }, Qt::QueuedConnection);
    }
    const int status = QApplication::exec();
    // The termination notice is handled on the main queue; let it run so the pet's frame is
    // saved before the objects go.
    QCoreApplication::sendPostedEvents();
    return status;
}

// Qt's bus thread may still be dispatching while the program's statics go, and then warns about
// types it can no longer build; nothing after a command's own answer is meant for the user.
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

// A request that needs the running Zorblin and must not start one; only the bus is used, so it
// works without a display.
int sendToRunningInstance(int argc, char *argv[], InstanceRequest request)
{
    const QCoreApplication application(argc, argv);
    const InstanceClient::Result result
        = InstanceClient(QDBusConnection::sessionBus(), SingleInstanceGuard::defaultServiceName).send(request);
    qInstallMessageHandler(discardMessage);
    switch (result.outcome) {
    case InstanceClient::Outcome::delivered:
        return 0;
    case InstanceClient::Outcome::noInstance:
        std::cerr << "zorblin: Zorblin is not running\n";
        return kExitNotDone;
    case InstanceClient::Outcome::failed:
        std::cerr << "zorblin: the running Zorblin did not take the request: " << result.detail.toStdString() << '\n';
        return kExitNotDone;
    }
    return kExitNotDone;
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    // Making pets needs no display, no bus and no running Zorblin, and has options of its own.
    if (PetMakerCommands::handles(arguments)) {
        return PetMakerCommands::runAsProgram(argc, argv);
    }
    const CommandLineRequest request = CommandLine::parse(arguments);
    // Commands that work offline (no bus, no display) are further cases here.
    return std::visit(Overloaded {
                          [](const CommandLineRequest::ShowHelp &) {
                              std::cout << CommandLine::helpText().toStdString() << '\n'
                                        << PetMakerCommands::helpSection().toStdString();
                              return 0;
                          },
                          [](const CommandLineRequest::ShowVersion &) {
                              std::cout << "zorblin " ZORBLIN_VERSION "\n";
                              return 0;
                          },
                          [](const CommandLineRequest::UsageError &error) {
                              std::cerr << "zorblin: " << error.message.toStdString() << '\n'
                                        << CommandLine::usageLine().toStdString() << '\n';
                              return kExitUsage;
                          },
                          [argc, argv](const CommandLineRequest::Instance &instance) {
                              return startsInstance(instance.request)
                                  ? runInstance(argc, argv, instance.request)
                                  : sendToRunningInstance(argc, argv, instance.request);
                          },
                      },
        request.value());
}
