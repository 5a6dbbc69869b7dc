#include "app/AppRuntime.h"
#include "app/ZorblinApp.h"
#include "app/desktop/SignalQuitHandler.h"
#include "app/desktop/SingleInstanceGuard.h"

#include <QApplication>

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    preferX11();
    preferSocketImages();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorblin"));
    QApplication::setDesktopFileName(QStringLiteral("zorblin"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstanceGuard instanceGuard;
    if (!instanceGuard.claim()) {
        return 0;
    }
    const SignalQuitHandler signalQuitHandler;
    ZorblinApp app;
    instanceGuard.setOnShowPetRequested([&app] { app.runtime().showPet(); });
    const int status = QApplication::exec();
    // The termination notice is handled on the main queue; let it run so the pet's frame is
    // saved before the objects go.
    QCoreApplication::sendPostedEvents();
    return status;
}
