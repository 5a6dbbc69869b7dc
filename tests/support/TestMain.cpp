#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Tests of real windows and buses run against the session the CTest fixture started; its
// addresses are handed over in a small KEY=VALUE file.
void loadSessionEnvironment()
{
    const QByteArray path = qgetenv("ZORBLIN_TEST_SESSION_ENV");
    if (path.isEmpty()) {
        return;
    }
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const qsizetype separator = line.indexOf(QLatin1Char('='));
        if (separator > 0) {
            qputenv(line.left(separator).toLocal8Bit().constData(), line.mid(separator + 1).toLocal8Bit());
        }
    }
}

bool onlyListsTests(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Sanitizer settings for every test program: leaks are not the suite's business (Qt keeps
// process-wide caches), undefined behaviour stops the test.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:abort_on_error=0";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

int main(int argc, char **argv)
{
    // Checked before GoogleTest takes its flags out of argv.
    const bool listing = onlyListsTests(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    if (listing) {
        return RUN_ALL_TESTS();
    }
    loadSessionEnvironment();
    qputenv("QT_QPA_PLATFORM", ZORBLIN_TEST_QPA_PLATFORM);
#ifdef ZORBLIN_TEST_GUI_APPLICATION
    const auto application = std::make_unique<QApplication>(argc, argv);
#else
    const auto application = std::make_unique<QCoreApplication>(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("zorblin-tests"));
    return RUN_ALL_TESTS();
}
