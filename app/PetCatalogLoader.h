#pragma once

#include "app/LeftOutPackageLog.h"
#include "core/PetAsset.h"
#include "core/ZiruruCatalog.h"
#include "platform/MainThreadTask.h"

#include <QList>
#include <QObject>

#include <functional>

// Loads the pet list off the main thread, so that many pet packages delay neither the pet nor
// the Settings window. Only the newest load reports: one overtaken by a later load() ends unseen,
// and none reports once the loader is gone. Why a package is left out goes to the log.
class PetCatalogLoader : public QObject
{
    Q_OBJECT

public:
    using OnLoaded = std::function<void(QList<PetAsset> pets)>;

    explicit PetCatalogLoader(QObject *parent = nullptr);

    // Scans a copy of `catalog` in the background; `onLoaded` gets its pets on the main thread.
    void load(const ZiruruCatalog &catalog, OnLoaded onLoaded);

    [[nodiscard]] bool isLoading() const { return m_loadTask.isValid() && !m_loadTask.isFinished(); }

private:
    MainThreadTask m_loadTask;
    LeftOutPackageLog m_leftOutLog;
};
