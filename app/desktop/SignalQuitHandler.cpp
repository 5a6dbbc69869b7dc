/*
 * Carries a termination signal out of signal context into the Qt event loop: the handler writes
 * one byte to a socket pair, a notifier on the other end wakes the loop, and handleSignal() reads
 * the byte and quits the application.
 */
#include "app/desktop/SignalQuitHandler.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The one process-wide pipe a signal handler may write to; only async-signal-safe calls
// touch it from the handler.
int g_signalSocket[2] = {-1, -1};

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

void writeSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(g_signalSocket[0], &byte, 1);
}

} // namespace

SignalQuitHandler::SignalQuitHandler(QObject *parent)
    : QObject(parent)
{
    // An existing pair is reused, since the destructor leaves it open. When none can be made, the
    // signals keep their previous handling.
    if (g_signalSocket[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSocket) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalQuitHandler::handleSignal);

    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kQuitSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

SignalQuitHandler::~SignalQuitHandler()
{
    for (const int signalNumber : kQuitSignals) {
        ::signal(signalNumber, SIG_DFL);
    }
}

void SignalQuitHandler::handleSignal()
{
    // One byte is taken per activation; the byte of a further signal stays readable and activates
    // the notifier again.
    char byte = 0;
    [[maybe_unused]] const auto bytesRead = ::read(g_signalSocket[1], &byte, 1);
    QCoreApplication::quit();
}
