#include "app/PetCatalogLoader.h"

PetCatalogLoader::PetCatalogLoader(QObject *parent)
    : QObject(parent)
{ }

void PetCatalogLoader::load(const ZiruruCatalog &catalog, OnLoaded onLoaded)
{
    m_loadTask.cancel();
    // The catalog is two paths and reads the disk afresh on every call, so a copy may be used on
    // another thread.
    QFuture<ZiruruCatalog::Scan> scanned = MainThreadTask::runDetached([catalog] { return catalog.scanPets(); });
    m_loadTask = MainThreadTask::start(this,
        [this, scanned = std::move(scanned), onLoaded = std::move(onLoaded)](
            MainThreadTask::Context task) -> MainThreadTask::Coroutine {
            std::optional<ZiruruCatalog::Scan> scan = co_await task.await(scanned);
            if (task.isCancelled() || !scan) {
                co_return;
            }
            m_leftOutLog.report(scan->leftOut);
            onLoaded(std::move(scan->pets));
        });
}
