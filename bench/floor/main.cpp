// The benchmark's floor: the least any program on this stack pays for an animated pet.
//
//     zorblin-bench-floor

#include "FloorWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    FloorWindow window;
    window.show();
    return QApplication::exec();
}
