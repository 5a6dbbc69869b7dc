#include "app/AppRuntime.h"

#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/SettingsStore.h"
#include "core/ZiruruCatalog.h"
#include "platform/DefaultsStore.h"
#include "tests/support/MockNotificationClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The runtime with a pets directory of its own; the pet window records which pet each of its
// views was built for, which is the pet it shows.
class AppRuntimePetCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_defaults = std::make_unique<DefaultsStore>(m_home.filePath(QStringLiteral("defaults.json")));
        ASSERT_TRUE(QDir().mkpath(petsDirectory()));
    }

    void TearDown() override
    {
        m_runtime.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QString petsDirectory() const { return m_home.filePath(QStringLiteral("pets")); }

    void addPetPackage(const QString &directoryName, const QString &id) const
    {
        const QDir directory(QDir(petsDirectory()).filePath(directoryName));
        ASSERT_TRUE(QDir().mkpath(directory.path()));
        QFile sheet(directory.filePath(QStringLiteral("sheet.png")));
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        QFile json(directory.filePath(QStringLiteral("pet.json")));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), id},
                                     {QStringLiteral("description"), QStringLiteral("test pet")},
                                     {QStringLiteral("spritesheetPath"), QStringLiteral("sheet.png")}})
                       .toJson());
    }

    // Packages "pet-000" and on, each in the directory named after its id.
    void addPetPackages(int count) const
    {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("pet-%1").arg(i, 3, 10, QLatin1Char('0'));
            addPetPackage(id, id);
        }
    }

    void selectPet(const QString &id) const
    {
        m_defaults->setString(id, DefaultsKey(QStringLiteral("settings.selectedPetID")));
    }
    [[nodiscard]] QString storedPetID() const
    {
        return m_defaults->stringForKey(QStringLiteral("settings.selectedPetID")).value_or(QString());
    }

    void makeRuntime()
    {
        AppRuntime::Dependencies dependencies;
        dependencies.ziruruCatalog = std::make_unique<ZiruruCatalog>(petsDirectory(), std::nullopt);
        dependencies.notificationClient = std::make_unique<::testing::NiceMock<MockNotificationClient>>();
        // The cycle and every other wait park: only the catalog is under test.
        dependencies.sleepTiming = [](std::chrono::nanoseconds) { return std::chrono::hours(24); };
        dependencies.petViewFactory = [this](AppRuntime &runtime) {
            m_shownPets.append(runtime.selectedPetAsset().id);
            auto *view = new QWidget;
            view->resize(152, 200);
            return view;
        };
        m_runtime = std::make_unique<AppRuntime>(*m_defaults, std::move(dependencies));
    }

    // Waits until no scan of the pet packages runs and the last one's list is applied.
    [[nodiscard]] bool waitForPetCatalog() const
    {
        QSignalSpy loaded(m_runtime.get(), &AppRuntime::petCatalogLoaded);
        while (m_runtime->isLoadingPets()) {
            if (!loaded.wait(kScanBoundMilliseconds)) {
                return false;
            }
        }
        return true;
    }

    [[nodiscard]] QStringList availablePetIDs() const
    {
        QStringList ids;
        for (const PetAsset &pet : m_runtime->availablePets()) {
            ids << pet.id;
        }
        return ids;
    }

    static constexpr int kScanBoundMilliseconds = 30000;

    QTemporaryDir m_home;
    std::unique_ptr<DefaultsStore> m_defaults;
    std::unique_ptr<AppRuntime> m_runtime;
    QStringList m_shownPets;
};

} // namespace

TEST_F(AppRuntimePetCatalogTest, TheSelectedPetShowsBeforeTheScanEndsAndTheListFillsWhenItEnds)
{
    addPetPackages(300);
    selectPet(QStringLiteral("pet-150"));
    makeRuntime();
    m_runtime->showPet();

    // Nothing of the scan can have arrived: it is handed over only by the event loop.
    EXPECT_TRUE(m_runtime->isLoadingPets());
    EXPECT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("pet-150"));
    EXPECT_EQ(availablePetIDs(), (QStringList {PetAsset::builtinID(), QStringLiteral("pet-150")}));
    EXPECT_EQ(m_shownPets, QStringList {QStringLiteral("pet-150")});

    const QSignalSpy petsChanged(m_runtime.get(), &AppRuntime::availablePetsChanged);
    const QSignalSpy selectionChanged(m_runtime.get(), &AppRuntime::selectedPetAssetChanged);
    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_EQ(petsChanged.count(), 1);
    EXPECT_EQ(m_runtime->availablePets().size(), 301);
    EXPECT_EQ(availablePetIDs().front(), PetAsset::builtinID());
    EXPECT_EQ(selectionChanged.count(), 0);
    EXPECT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("pet-150"));
    EXPECT_EQ(m_shownPets, QStringList {QStringLiteral("pet-150")}) << "the pet shown is not rebuilt";
    EXPECT_EQ(storedPetID(), QStringLiteral("pet-150"));
}

TEST_F(AppRuntimePetCatalogTest, ASelectedPetOnlyTheScanFindsReplacesTheBuiltinPetWhenItEnds)
{
    addPetPackages(20);
    addPetPackage(QStringLiteral("not-its-id"), QStringLiteral("mochi"));
    selectPet(QStringLiteral("mochi"));
    makeRuntime();
    m_runtime->showPet();
    EXPECT_TRUE(m_runtime->selectedPetAsset().isBuiltin());
    EXPECT_EQ(m_shownPets, QStringList {PetAsset::builtinID()});

    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("mochi"));
    EXPECT_EQ(m_shownPets, (QStringList {PetAsset::builtinID(), QStringLiteral("mochi")}));
    EXPECT_EQ(m_runtime->availablePets().size(), 22);
}

TEST_F(AppRuntimePetCatalogTest, AMissingSelectedPetStaysStoredAtStartAndIsForgottenByARefresh)
{
    addPetPackages(5);
    selectPet(QStringLiteral("gone"));
    makeRuntime();
    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_TRUE(m_runtime->selectedPetAsset().isBuiltin());
    EXPECT_EQ(storedPetID(), QStringLiteral("gone"));

    m_runtime->refreshPetCatalog();
    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_TRUE(m_runtime->selectedPetAsset().isBuiltin());
    EXPECT_EQ(storedPetID(), PetAsset::builtinID());
}

TEST_F(AppRuntimePetCatalogTest, ARefreshKeepsTheKnownListUntilItsScanEnds)
{
    addPetPackages(3);
    makeRuntime();
    ASSERT_TRUE(waitForPetCatalog());
    ASSERT_EQ(m_runtime->availablePets().size(), 4);

    addPetPackage(QStringLiteral("late"), QStringLiteral("late"));
    m_runtime->refreshPetCatalog();
    EXPECT_TRUE(m_runtime->isLoadingPets());
    EXPECT_EQ(m_runtime->availablePets().size(), 4);
    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_TRUE(availablePetIDs().contains(QStringLiteral("late")));
    EXPECT_EQ(m_runtime->availablePets().size(), 5);
}

TEST_F(AppRuntimePetCatalogTest, AScanOvertakenByARefreshIsDropped)
{
    addPetPackages(50);
    selectPet(QStringLiteral("gone"));
    makeRuntime();
    QSignalSpy loaded(m_runtime.get(), &AppRuntime::petCatalogLoaded);
    // The start's scan is still running; only the refresh's list, which forgets a missing pet,
    // may be applied.
    m_runtime->refreshPetCatalog();
    ASSERT_TRUE(waitForPetCatalog());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(m_runtime->availablePets().size(), 51);
    EXPECT_EQ(storedPetID(), PetAsset::builtinID());
}
