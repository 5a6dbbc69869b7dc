#pragma once

#include "app/cleanup/DiskImageTool.h"

#include <QList>
#include <QMutex>

#include <functional>

// A disk-image tool that answers from a script and records every call. The listing comes
// from a background thread, so everything is guarded.
class FakeDiskImageTool : public DiskImageTool
{
public:
    // The answer of the listing; absent makes it fail.
    void setAttachedImages(std::optional<QList<AttachedImage>> images);
    // Makes detaching this mount point fail; every other detach succeeds.
    void failDetach(const QString &mountPoint);
    // Called at each listing and each detach, before it answers (on the thread of the call);
    // `mountPoint` is empty for a listing.
    void setOnCall(std::function<void(const QString &mountPoint)> onCall);

    [[nodiscard]] int listingCount() const;
    // The mount points asked to be detached, in order.
    [[nodiscard]] QStringList detachedMountPoints() const;

    [[nodiscard]] std::optional<QList<AttachedImage>> attachedImages() override;
    [[nodiscard]] bool detach(const QString &mountPoint) override;

private:
    void called(const QString &mountPoint);

    mutable QMutex m_mutex;
    std::optional<QList<AttachedImage>> m_images;
    QStringList m_failingDetaches;
    std::function<void(const QString &)> m_onCall;
    int m_listingCount = 0;
    QStringList m_detachedMountPoints;
};
