/*
 * Changes the pets directory under a running runtime and waits for the pet list to follow without
 * any call to refresh it. These tests use real files and real time, so each wait runs the event
 * loop until its condition holds or the bound is reached.
 */
#include "app/AppRuntime.h"

#include "platform/DefaultsStore.h"
#include "tests/support/AppRuntimeFixture.h"

#include <QDir>
#include <QList>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// File-system notices, the settling delay and a scan, on a loaded machine.
constexpr int kReloadBoundMilliseconds = 10000;

// The runtime over a pets directory of its own, changed while it runs.
class AppRuntimePetReloadTest : public AppRuntimeFixture
{
protected:
    // Packages that should be there from the start have to be written before this call.
    void makeRuntime()
    {
        AppRuntime::Dependencies dependencies = runtimeDependencies();
        dependencies.petViewFactory = makePlainPetView;
        m_runtime = std::make_unique<AppRuntime>(*m_defaults, std::move(dependencies));
    }

    // Looks at the list as it is now; the waits below call it again and again while events are
    // handled.
    [[nodiscard]] bool lists(const QString &id) const
    {
        const QList<PetAsset> &pets = m_runtime->availablePets();
        return std::any_of(pets.cbegin(), pets.cend(), [&id](const PetAsset &pet) { return pet.id == id; });
    }
};

} // namespace

TEST_F(AppRuntimePetReloadTest, PackagesAddedAndRemovedWhileRunningReachThePetListUnasked)
{
    makeRuntime();
    // The first scan has to be over before the package is added. Otherwise that scan could find
    // it, and the test would show nothing about changes made later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isLoadingPets(); }, kReloadBoundMilliseconds));
    EXPECT_FALSE(lists(QStringLiteral("mochi")));

    addPetPackage(QStringLiteral("mochi"), QStringLiteral("mochi"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lists(QStringLiteral("mochi")); }, kReloadBoundMilliseconds));

    // Removes the whole directory, so the pet has to leave the list the same way it came.
    ASSERT_TRUE(QDir(QDir(petsDirectory()).filePath(QStringLiteral("mochi"))).removeRecursively());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lists(QStringLiteral("mochi")); }, kReloadBoundMilliseconds));
}

// Covers an editor or copy that is caught halfway: the pet leaves the list while its file is
// broken but stays the stored choice, and is shown again once the file is whole.
TEST_F(AppRuntimePetReloadTest, TheShownPetStaysChosenWhileItsPetJsonIsHalfSaved)
{
    addPetPackage(QStringLiteral("mochi"), QStringLiteral("mochi"));
    m_defaults->setString(QStringLiteral("mochi"), DefaultsKey(QStringLiteral("settings.selectedPetID")));
    makeRuntime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isLoadingPets(); }, kReloadBoundMilliseconds));
    ASSERT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("mochi"));

    const QString petJson = QDir(petsDirectory()).filePath(QStringLiteral("mochi/pet.json"));
    // The text ends inside a string, so it is not valid JSON and the package cannot be read.
    writeFile(petJson, R"({"id": "mochi", "displayName": "mo)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lists(QStringLiteral("mochi")); }, kReloadBoundMilliseconds));
    // A reload after a change on disk does not forget the choice; the last wait depends on this,
    // as nothing selects the pet again.
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("settings.selectedPetID")), QStringLiteral("mochi"));

    addPetPackage(QStringLiteral("mochi"), QStringLiteral("mochi"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_runtime->selectedPetAsset().id == QStringLiteral("mochi"); }, kReloadBoundMilliseconds));
}
