#include <gtest/gtest.h>

#include <QCoreApplication>

// Leaks are not the suite's business (Qt keeps process-wide caches); undefined behaviour stops
// the test. The program under test gets the same settings through its environment.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:abort_on_error=0";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// The harness drives other processes; it needs an application object only for its bus
// connection and never shows anything itself.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
