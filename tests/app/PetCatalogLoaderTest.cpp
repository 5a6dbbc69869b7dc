/*
 * Checks that PetCatalogLoader scans a catalog in the background and hands the list over on the
 * main thread, and that a superseded load or a destroyed loader stays silent. The tests write real
 * package directories, start a load and then turn the event loop themselves, because the result
 * arrives only while events are processed. Where silence is expected, finishAllScans first lets
 * the pool run dry, so that a late report would have had its chance to arrive.
 */
#include "app/PetCatalogLoader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PetCatalogLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A pets directory of `count` valid packages.
    QString petsDirectory(const QString &name, int count) const
    {
        const QDir root(m_dir.filePath(name));
        // EXPECT rather than ASSERT in this helper, because ASSERT macros return without a value
        // and do not compile in a function that returns a QString.
        EXPECT_TRUE(QDir().mkpath(root.path()));
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("%1-%2").arg(name).arg(i);
            EXPECT_TRUE(root.mkdir(id));
            const QDir package(root.filePath(id));
            // Opened but never written: an empty sheet is enough for the package to be listed.
            QFile sheet(package.filePath(QStringLiteral("sheet.png")));
            EXPECT_TRUE(sheet.open(QIODevice::WriteOnly));
            QFile json(package.filePath(QStringLiteral("pet.json")));
            EXPECT_TRUE(json.open(QIODevice::WriteOnly));
            json.write(QJsonDocument(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), id},
                                         {QStringLiteral("description"), QStringLiteral("test pet")},
                                         {QStringLiteral("spritesheetPath"), QStringLiteral("sheet.png")}})
                           .toJson());
        }
        return root.path();
    }

    // Runs the event loop until `done` holds, within a generous bound.
    template<typename Condition> static bool waitUntil(Condition done)
    {
        const QDeadlineTimer deadline(kWaitBoundMilliseconds);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMilliseconds);
        }
        // Asked once more, so a condition that came true in the last slice before the deadline
        // still counts.
        return done();
    }

    // Lets every scan still running end and delivers what it queued for the main thread.
    static void finishAllScans()
    {
        // The order matters: only after the pool is idle has each scan queued its result, and the
        // event pass then delivers it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    static constexpr int kWaitBoundMilliseconds = 30000;
    static constexpr int kEventSliceMilliseconds = 10;

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PetCatalogLoaderTest, HandsTheFullListToTheMainThreadAfterTheCallReturns)
{
    const ZiruruCatalog catalog(petsDirectory(QStringLiteral("pets"), 30), std::nullopt);
    PetCatalogLoader loader;
    std::optional<QList<PetAsset>> loaded;
    QThread *deliveredOn = nullptr;
    loader.load(catalog, [&](QList<PetAsset> pets) {
        loaded = std::move(pets);
        deliveredOn = QThread::currentThread();
    });
    EXPECT_FALSE(loaded.has_value()) << "never inside load()";
    EXPECT_TRUE(loader.isLoading());

    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
    EXPECT_EQ(*loaded, catalog.loadPets());
    // The 30 packages on disk plus one pet that the catalog adds by itself.
    EXPECT_EQ(loaded->size(), 31);
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(loader.isLoading());
}

TEST_F(PetCatalogLoaderTest, OnlyTheNewestLoadReports)
{
    // Far more packages than in the newer catalog, so the older scan is likely to be still busy
    // when the second load replaces it.
    const ZiruruCatalog older(petsDirectory(QStringLiteral("older"), 20), std::nullopt);
    const ZiruruCatalog newer(petsDirectory(QStringLiteral("newer"), 2), std::nullopt);
    PetCatalogLoader loader;
    int olderReports = 0;
    std::optional<QList<PetAsset>> newerPets;
    loader.load(older, [&](const QList<PetAsset> &) { ++olderReports; });
    loader.load(newer, [&](QList<PetAsset> pets) { newerPets = std::move(pets); });

    ASSERT_TRUE(waitUntil([&] { return newerPets.has_value(); }));
    finishAllScans();
    EXPECT_EQ(olderReports, 0);
    EXPECT_EQ(*newerPets, newer.loadPets());
}

TEST_F(PetCatalogLoaderTest, ALoaderThatIsGoneReportsNothing)
{
    const ZiruruCatalog catalog(petsDirectory(QStringLiteral("pets"), 20), std::nullopt);
    auto loader = std::make_unique<PetCatalogLoader>();
    int reports = 0;
    loader->load(catalog, [&](const QList<PetAsset> &) { ++reports; });
    // Destroyed right after the load starts, while the callback still refers to the local counter.
    loader.reset();
    finishAllScans();
    EXPECT_EQ(reports, 0);
}
