#include "app/AppDelegate.h"

#include "app/cleanup/DiskImageCleanupPrompter.h"
#include "core/AppLanguage.h"
#include "core/LocalizedStrings.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>

AppDelegate::AppDelegate(DefaultsStore &defaults, QObject *parent)
    : QObject(parent)
    , m_diskImageCleanupPrompter(
          std::make_unique<DiskImageCleanupPrompter>(defaults, DiskImageCleanupPrompter::systemPlatform()))
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // Like an accessory application: no taskbar entry of its own, and closing the Settings
    // window never ends the program.
    QCoreApplication::setQuitLockEnabled(false);
    // The cleanup offer speaks the system's language, whatever the Settings say.
    m_diskImageCleanupPrompter->schedulePromptIfNeeded(LocalizedStrings(AppLanguage::system));
}

void AppDelegate::applicationWillTerminate()
{
    NotificationCenter::defaultCenter().post(NotificationCenter::zizIveWillTerminate);
}
