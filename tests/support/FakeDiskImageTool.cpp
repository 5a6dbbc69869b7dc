/*
 * Plays a disk-image tool from scripted answers behind one mutex. A listing or detach first
 * records itself, then runs the test's callback unlocked, then takes the lock again to read its
 * answer, so what the callback changes already counts for that same call.
 */
#include "tests/support/FakeDiskImageTool.h"

#include <QMutexLocker>

void FakeDiskImageTool::setAttachedImages(std::optional<QList<AttachedImage>> images)
{
    const QMutexLocker lock(&m_mutex);
    m_images = std::move(images);
}

void FakeDiskImageTool::failDetach(const QString &mountPoint)
{
    const QMutexLocker lock(&m_mutex);
    m_failingDetaches.append(mountPoint);
}

void FakeDiskImageTool::setOnCall(std::function<void(const QString &)> onCall)
{
    const QMutexLocker lock(&m_mutex);
    m_onCall = std::move(onCall);
}

int FakeDiskImageTool::listingCount() const
{
    const QMutexLocker lock(&m_mutex);
    return m_listingCount;
}

QStringList FakeDiskImageTool::detachedMountPoints() const
{
    const QMutexLocker lock(&m_mutex);
    return m_detachedMountPoints;
}

std::optional<QList<DiskImageTool::AttachedImage>> FakeDiskImageTool::attachedImages()
{
    {
        const QMutexLocker lock(&m_mutex);
        ++m_listingCount;
    }
    called(QString());
    const QMutexLocker lock(&m_mutex);
    return m_images;
}

bool FakeDiskImageTool::detach(const QString &mountPoint)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_detachedMountPoints.append(mountPoint);
    }
    called(mountPoint);
    const QMutexLocker lock(&m_mutex);
    // A mount point given to failDetach() fails at every attempt; its entry is not used up.
    return !m_failingDetaches.contains(mountPoint);
}

void FakeDiskImageTool::called(const QString &mountPoint)
{
    std::function<void(const QString &)> onCall;
    {
        const QMutexLocker lock(&m_mutex);
        // Copied under the lock, so a setOnCall() from another thread or from the callback itself
        // cannot replace the function while it runs.
        onCall = m_onCall;
    }
    // Outside the lock, so the callback may ask the tool what it has seen.
    if (onCall) {
        onCall(mountPoint);
    }
}
