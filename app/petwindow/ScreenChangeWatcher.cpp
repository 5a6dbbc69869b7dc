/*
 * Leads Qt's application and screen signals to one pending flag and one posted task. The first
 * signal sets the flag and posts the task; later ones find the flag set and return, until the task
 * clears it and calls the owner.
 */
#include "app/petwindow/ScreenChangeWatcher.h"

#include "platform/MainThreadTask.h"

#include <QGuiApplication>
#include <QScreen>

ScreenChangeWatcher::ScreenChangeWatcher(std::function<void()> onChanged, QObject *parent)
    : QObject(parent)
    , m_onChanged(std::move(onChanged))
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (application == nullptr) {
        return;
    }
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        // A screen added later needs its own geometry connections, as the constructor connects
        // those present at the start.
        watch(screen);
        scheduleNotice();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &ScreenChangeWatcher::scheduleNotice);
    connect(application, &QGuiApplication::primaryScreenChanged, this, &ScreenChangeWatcher::scheduleNotice);
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        watch(screen);
    }
}

void ScreenChangeWatcher::watch(QScreen *screen)
{
    // The connections end with the screen.
    connect(screen, &QScreen::geometryChanged, this, &ScreenChangeWatcher::scheduleNotice);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenChangeWatcher::scheduleNotice);
}

void ScreenChangeWatcher::scheduleNotice()
{
    if (m_isNoticePending) {
        return;
    }
    m_isNoticePending = true;
    // After the burst, and after Qt has moved the windows of a removed screen to another one.
    MainThreadTask::post(this, [this] {
        // Cleared before the callback runs, so a screen change that the callback itself causes
        // posts a new notice instead of being lost.
        m_isNoticePending = false;
        if (m_onChanged) {
            m_onChanged();
        }
    });
}
