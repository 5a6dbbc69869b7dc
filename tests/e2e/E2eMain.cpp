#include <gtest/gtest.h>

#include <QCoreApplication>

// The harness drives other processes; it needs an application object only for its bus
// connection and never shows anything itself.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
