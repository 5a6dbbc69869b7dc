/*
 * Checks what the runtime offers and shows while its pets directory is being scanned, and what
 * changes when the scan ends. Packages and the stored choice are written before makeRuntime(), and
 * results of a scan arrive only when the event loop runs, so a test can look at the state in
 * between. The pet view factory notes the pet of each view it builds, which tells a rebuilt view
 * from one that was left alone.
 */
#include "app/AppRuntime.h"

#include "platform/DefaultsStore.h"
#include "tests/support/AppRuntimeFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// The runtime with a pets directory of its own; the pet window records which pet each of its
// views was built for, which is the pet it shows.
class AppRuntimePetCatalogTest : public AppRuntimeFixture
{
protected:
    // Packages "pet-000" and on, each in the directory named after its id.
    void addPetPackages(int count) const
    {
        // The number is padded to three digits, so 7 gives "pet-007".
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("pet-%1").arg(i, 3, 10, QLatin1Char('0'));
            addPetPackage(id, id);
        }
    }

    // Writes the stored setting directly, as an earlier run would have left it, and so has to come
    // before makeRuntime().
    void selectPet(const QString &id) const
    {
        m_defaults->setString(id, DefaultsKey(QStringLiteral("settings.selectedPetID")));
    }
    // A key that is not stored reads as an empty string.
    [[nodiscard]] QString storedPetID() const
    {
        return m_defaults->stringForKey(QStringLiteral("settings.selectedPetID")).value_or(QString());
    }

    void makeRuntime()
    {
        // The cycle and every other wait park: only the catalog is under test.
        AppRuntime::Dependencies dependencies = runtimeDependencies();
        // Called for every view the runtime builds, so m_shownPets grows when the pet on screen is
        // replaced and stays as it is otherwise.
        dependencies.petViewFactory = [this](AppRuntime &runtime) {
            m_shownPets.append(runtime.selectedPetAsset().id);
            return makePlainPetView(runtime);
        };
        m_runtime = std::make_unique<AppRuntime>(*m_defaults, std::move(dependencies));
    }

    [[nodiscard]] QStringList availablePetIDs() const
    {
        QStringList ids;
        for (const PetAsset &pet : m_runtime->availablePets()) {
            ids << pet.id;
        }
        return ids;
    }

    QStringList m_shownPets;
};

} // namespace

// The selected package is in the directory named after its id, and it is available before the scan
// has delivered anything. Until then the list holds just that pet and the built-in one.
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

    // Both spies are set up before the event loop runs again, so no signal from the end of the
    // scan can be missed.
    const QSignalSpy petsChanged(m_runtime.get(), &AppRuntime::availablePetsChanged);
    const QSignalSpy selectionChanged(m_runtime.get(), &AppRuntime::selectedPetAssetChanged);
    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_EQ(petsChanged.count(), 1);
    // The 300 packages and the built-in pet.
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
    // The directory does not carry the pet's id, so the stored id does not lead to it and only the
    // scan, which reads the packages, can find it. Until then the built-in pet stands in.
    addPetPackage(QStringLiteral("not-its-id"), QStringLiteral("mochi"));
    selectPet(QStringLiteral("mochi"));
    makeRuntime();
    m_runtime->showPet();
    EXPECT_TRUE(m_runtime->selectedPetAsset().isBuiltin());
    EXPECT_EQ(m_shownPets, QStringList {PetAsset::builtinID()});

    ASSERT_TRUE(waitForPetCatalog());
    EXPECT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("mochi"));
    EXPECT_EQ(m_shownPets, (QStringList {PetAsset::builtinID(), QStringLiteral("mochi")}));
    // Twenty numbered packages, "mochi" and the built-in pet.
    EXPECT_EQ(m_runtime->availablePets().size(), 22);
}

// The scan at the start leaves the stored id alone even when no package matches it. Only an
// explicit refresh replaces it with the built-in pet's id.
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

// The old list stays usable during a refresh: four pets until the new scan ends, then five.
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
    // The overtaken scan may still be at work when the refresh's list has arrived. Waiting for its
    // thread and then handling events gives a late result the chance to be delivered, and only
    // after that does a count of one show that it was dropped.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(m_runtime->availablePets().size(), 51);
    // The start's scan would have kept "gone", so the built-in id shows that the refresh's list
    // was the one applied.
    EXPECT_EQ(storedPetID(), PetAsset::builtinID());
}
