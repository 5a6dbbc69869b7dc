#pragma once

#include <QObject>

#include <functional>

class QScreen;

// Tells its owner when the screens change while the program runs: a monitor is added or removed,
// another one becomes the primary one, or one changes its geometry (a new resolution) or its
// available geometry (a panel appears). The changes of one reconfiguration come in a burst; they
// reach the owner once, after the burst, when Qt's screen list is settled.
class ScreenChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ScreenChangeWatcher(std::function<void()> onChanged, QObject *parent = nullptr);

private:
    void watch(QScreen *screen);
    void scheduleNotice();

    std::function<void()> m_onChanged;
    bool m_isNoticePending = false;
};
