#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly QCoreApplication::quit(), so a logout or a
// kill goes through the same path as the Quit menu item.
class SignalQuitHandler : public QObject
{
    Q_OBJECT
public:
    explicit SignalQuitHandler(QObject *parent = nullptr);
    ~SignalQuitHandler() override;

    SignalQuitHandler(const SignalQuitHandler &) = delete;
    SignalQuitHandler &operator=(const SignalQuitHandler &) = delete;

private:
    void handleSignal();

    QSocketNotifier *m_notifier = nullptr;
};
