#include "app/AppRuntime.h"

#include "core/ZiruruCatalog.h"
#include "platform/DefaultsStore.h"
#include "tests/support/MockNotificationClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// File-system notices, the settling delay and a scan, on a loaded machine.
constexpr int kReloadBoundMilliseconds = 10000;

// The runtime over a pets directory of its own, changed while it runs.
class AppRuntimePetReloadTest : public ::testing::Test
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

    static void write(const QString &path, const QByteArray &contents)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    void writePackage(const QString &id) const
    {
        const QDir package(QDir(petsDirectory()).filePath(id));
        write(package.filePath(QStringLiteral("sheet.png")), QByteArray());
        write(package.filePath(QStringLiteral("pet.json")),
            QJsonDocument(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), id},
                              {QStringLiteral("description"), QStringLiteral("test pet")},
                              {QStringLiteral("spritesheetPath"), QStringLiteral("sheet.png")}})
                .toJson());
    }

    void makeRuntime()
    {
        AppRuntime::Dependencies dependencies;
        dependencies.ziruruCatalog = std::make_unique<ZiruruCatalog>(petsDirectory(), std::nullopt);
        dependencies.notificationClient = std::make_unique<::testing::NiceMock<MockNotificationClient>>();
        dependencies.sleepTiming = [](std::chrono::nanoseconds) { return std::chrono::hours(24); };
        dependencies.petViewFactory = [](AppRuntime &) { return new QWidget; };
        m_runtime = std::make_unique<AppRuntime>(*m_defaults, std::move(dependencies));
    }

    [[nodiscard]] bool lists(const QString &id) const
    {
        const QList<PetAsset> &pets = m_runtime->availablePets();
        return std::any_of(pets.cbegin(), pets.cend(), [&id](const PetAsset &pet) { return pet.id == id; });
    }

    QTemporaryDir m_home;
    std::unique_ptr<DefaultsStore> m_defaults;
    std::unique_ptr<AppRuntime> m_runtime;
};

} // namespace

TEST_F(AppRuntimePetReloadTest, PackagesAddedAndRemovedWhileRunningReachThePetListUnasked)
{
    makeRuntime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isLoadingPets(); }, kReloadBoundMilliseconds));
    EXPECT_FALSE(lists(QStringLiteral("mochi")));

    writePackage(QStringLiteral("mochi"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lists(QStringLiteral("mochi")); }, kReloadBoundMilliseconds));

    ASSERT_TRUE(QDir(QDir(petsDirectory()).filePath(QStringLiteral("mochi"))).removeRecursively());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lists(QStringLiteral("mochi")); }, kReloadBoundMilliseconds));
}

TEST_F(AppRuntimePetReloadTest, TheShownPetStaysChosenWhileItsPetJsonIsHalfSaved)
{
    writePackage(QStringLiteral("mochi"));
    m_defaults->setString(QStringLiteral("mochi"), DefaultsKey(QStringLiteral("settings.selectedPetID")));
    makeRuntime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_runtime->isLoadingPets(); }, kReloadBoundMilliseconds));
    ASSERT_EQ(m_runtime->selectedPetAsset().id, QStringLiteral("mochi"));

    const QString petJson = QDir(petsDirectory()).filePath(QStringLiteral("mochi/pet.json"));
    write(petJson, R"({"id": "mochi", "displayName": "mo)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lists(QStringLiteral("mochi")); }, kReloadBoundMilliseconds));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("settings.selectedPetID")), QStringLiteral("mochi"));

    writePackage(QStringLiteral("mochi"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_runtime->selectedPetAsset().id == QStringLiteral("mochi"); }, kReloadBoundMilliseconds));
}
