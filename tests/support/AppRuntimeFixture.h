#pragma once

#include "app/AppRuntime.h"
#include "core/PetState.h"
#include "core/ReminderKind.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MockNotificationClient.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class QWidget;

// The runtime's tests: a home of the test's own with the defaults file and the pets directory, the
// runtime built from fakes, and the runtime gone, with its background work, before the rest.
class AppRuntimeFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] QString petsDirectory() const { return m_home.filePath(QStringLiteral("pets")); }
    void store(const QString &field, const QVariant &value);

    static void writeFile(const QString &path, const QByteArray &contents);
    // A package in the pets directory; its sheet file is empty unless a sheet is given.
    void addPetPackage(const QString &directoryName, const QString &id, const QImage &sheet = QImage()) const;

    // The pets directory, a notification client the test can set answers on, and task sleeps that
    // park, so the tests run the cycle themselves.
    [[nodiscard]] AppRuntime::Dependencies runtimeDependencies();
    // As above, on the fake clock, with notifications granted when asked.
    [[nodiscard]] AppRuntime::Dependencies clockedRuntimeDependencies();
    // A pet square the window can host; the runtime's logic does not depend on what is drawn.
    [[nodiscard]] static QWidget *makePlainPetView(AppRuntime &runtime);

    // Waits until no scan of the pet packages runs and the last one's list is applied.
    [[nodiscard]] bool waitForPetCatalog() const;
    [[nodiscard]] PetState state() const;
    [[nodiscard]] std::optional<ReminderKind> reminder() const;

    QTemporaryDir m_home;
    std::unique_ptr<DefaultsStore> m_defaults;
    FakeClock m_clock;
    MockNotificationClient *m_client = nullptr;
    std::unique_ptr<AppRuntime> m_runtime;
};
