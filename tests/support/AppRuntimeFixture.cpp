/*
 * Gives each runtime test a temporary home, builds the runtime's dependencies from fakes and takes
 * everything down in order. A test fills the home with settings and pet packages, asks for one of
 * the two dependency sets and puts the runtime it builds into `m_runtime`. The waiting and state
 * helpers read that pointer without a check, so they need it set.
 */
#include "tests/support/AppRuntimeFixture.h"

#include "core/PetStateMachine.h"
#include "core/ReminderScheduler.h"
#include "core/ZiruruCatalog.h"
#include "tests/support/StoredSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWidget>

#include <chrono>

using ::testing::Return;

namespace {

// A scan of a few hundred packages on a loaded machine.
constexpr int kScanBoundMilliseconds = 30000;

} // namespace

void AppRuntimeFixture::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    m_defaults = std::make_unique<DefaultsStore>(m_home.filePath(QStringLiteral("defaults.json")));
    ASSERT_TRUE(QDir().mkpath(petsDirectory()));
}

void AppRuntimeFixture::TearDown()
{
    // The order matters: the runtime goes first, then the pool finishes what was begun, then the
    // events it left are delivered, all while the home directory still exists.
    m_runtime.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void AppRuntimeFixture::store(const QString &field, const QVariant &value)
{
    storeSetting(*m_defaults, field, value);
}

void AppRuntimeFixture::writeFile(const QString &path, const QByteArray &contents)
{
    // A failed ASSERT leaves only this function; the test is marked as failed but goes on.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
}

void AppRuntimeFixture::addPetPackage(const QString &directoryName, const QString &id, const QImage &sheet) const
{
    const QDir directory(QDir(petsDirectory()).filePath(directoryName));
    const QString sheetPath = directory.filePath(QStringLiteral("sheet.png"));
    if (sheet.isNull()) {
        // The file exists but holds no image.
        writeFile(sheetPath, QByteArray());
    } else {
        ASSERT_TRUE(QDir().mkpath(directory.path()));
        ASSERT_TRUE(sheet.save(sheetPath));
    }
    writeFile(directory.filePath(QStringLiteral("pet.json")),
        QJsonDocument(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), id},
                          {QStringLiteral("description"), QStringLiteral("test pet")},
                          {QStringLiteral("spritesheetPath"), QStringLiteral("sheet.png")}})
            .toJson());
}

AppRuntime::Dependencies AppRuntimeFixture::runtimeDependencies()
{
    auto client = std::make_unique<::testing::NiceMock<MockNotificationClient>>();
    // Taken before the client is moved away. The pointer does not own it, so it is valid only
    // while the new owner lives, and another call replaces it.
    m_client = client.get();
    AppRuntime::Dependencies dependencies;
    dependencies.ziruruCatalog = std::make_unique<ZiruruCatalog>(petsDirectory(), std::nullopt);
    dependencies.notificationClient = std::move(client);
    // Any sleep becomes 24 hours, so no timed step comes due during a test.
    dependencies.sleepTiming
        = [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(std::chrono::hours(24)); };
    return dependencies;
}

AppRuntime::Dependencies AppRuntimeFixture::clockedRuntimeDependencies()
{
    // Has to come first, as it sets the `m_client` used next.
    AppRuntime::Dependencies dependencies = runtimeDependencies();
    ON_CALL(*m_client, requestAuthorization())
        .WillByDefault(Return(NotificationClientProtocol::answeredAuthorization(true)));
    // State machine, scheduler and runtime all read the same fake clock, so advancing it moves
    // them together.
    dependencies.stateMachine = std::make_unique<PetStateMachine>(m_clock.callback());
    dependencies.scheduler = std::make_unique<ReminderScheduler>(m_clock.callback());
    dependencies.clock = m_clock.callback();
    return dependencies;
}

QWidget *AppRuntimeFixture::makePlainPetView(AppRuntime &)
{
    // Has no parent, so the caller must take ownership.
    auto *view = new QWidget;
    view->resize(152, 200);
    return view;
}

bool AppRuntimeFixture::waitForPetCatalog() const
{
    QSignalSpy loaded(m_runtime.get(), &AppRuntime::petCatalogLoaded);
    // Asked again after each signal, since another scan may be running by then. The bound applies
    // to each wait, not to the whole loop.
    while (m_runtime->isLoadingPets()) {
        if (!loaded.wait(kScanBoundMilliseconds)) {
            return false;
        }
    }
    return true;
}

PetState AppRuntimeFixture::state() const
{
    return m_runtime->stateMachine().state();
}

std::optional<ReminderKind> AppRuntimeFixture::reminder() const
{
    return m_runtime->stateMachine().activeReminderKind();
}
