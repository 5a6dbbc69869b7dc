#include "AppRuntime.h"
#include "SignalQuitHandler.h"
#include "SingleInstanceGuard.h"
#include "ZorblinApp.h"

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

} // namespace

int main(int argc, char *argv[])
{
    preferX11();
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
