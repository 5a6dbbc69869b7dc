#include "SignalQuitHandler.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorblin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zorblin"));
    QApplication::setQuitOnLastWindowClosed(false);
    const SignalQuitHandler signalQuitHandler;
    return QApplication::exec();
}
