#include "app/PetPackageWatcher.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Generous: file-system notices and the settling delay on a loaded machine.
constexpr int kNoticeBoundMilliseconds = 10000;

class PetPackageWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    [[nodiscard]] QString pets() const { return m_dir.filePath(QStringLiteral("home/.zavuz/pets")); }

    static void write(const QString &path, const QByteArray &contents)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    // As editors save: a new file renamed over the old one.
    static void saveReplacing(const QString &path, const QByteArray &contents)
    {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(contents), contents.size());
        ASSERT_TRUE(file.commit());
    }

    // Waits for the next announcement, then for the settling of anything that followed it.
    static bool waitForSignal(QSignalSpy &spy) { return spy.wait(kNoticeBoundMilliseconds); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PetPackageWatcherTest, APackageCopiedInIsAnnouncedOnceAfterItsLastFile)
{
    ASSERT_TRUE(QDir().mkpath(pets()));
    PetPackageWatcher watcher(pets());
    EXPECT_FALSE(watcher.isSettling()) << "no timer runs while nothing changes";
    QSignalSpy changed(&watcher, &PetPackageWatcher::packagesChanged);

    const QString package = QDir(pets()).filePath(QStringLiteral("mochi"));
    write(QDir(package).filePath(QStringLiteral("pet.json")), "{}");
    write(QDir(package).filePath(QStringLiteral("sheet.png")), "one");
    write(QDir(package).filePath(QStringLiteral("sheet.png")), "two");
    ASSERT_TRUE(waitForSignal(changed));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(watcher.isSettling());
    EXPECT_TRUE(watcher.watchedPaths().contains(package));
    EXPECT_TRUE(watcher.watchedPaths().contains(QDir(package).filePath(QStringLiteral("pet.json"))));

    // pet.json written in place, as some editors do: only its own watch sees that.
    write(QDir(package).filePath(QStringLiteral("pet.json")), R"({"id": "mochi"})");
    ASSERT_TRUE(waitForSignal(changed));
    EXPECT_EQ(changed.size(), 2);

    ASSERT_TRUE(QDir(package).removeRecursively());
    ASSERT_TRUE(waitForSignal(changed));
    EXPECT_FALSE(watcher.watchedPaths().contains(package));
}

TEST_F(PetPackageWatcherTest, APetsDirectoryMadeLaterIsWatchedFromThen)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
    PetPackageWatcher watcher(pets());
    QSignalSpy changed(&watcher, &PetPackageWatcher::packagesChanged);
    EXPECT_EQ(watcher.watchedPaths(), QSet<QString> {m_dir.filePath(QStringLiteral("home"))});

    // Made a step at a time, as a maker would: ~/.zavuz first, the pets directory later.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("home/.zavuz"))));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watcher.watchedPaths().contains(m_dir.filePath("home/.zavuz")); }, kNoticeBoundMilliseconds));
    ASSERT_TRUE(QDir().mkpath(QDir(pets()).filePath(QStringLiteral("mochi"))));
    ASSERT_TRUE(waitForSignal(changed));
    EXPECT_TRUE(watcher.watchedPaths().contains(QDir(pets()).filePath(QStringLiteral("mochi"))));
}

TEST_F(PetPackageWatcherTest, TheSelectedSheetIsFollowedThroughReplacingSavesAndWritesInPlace)
{
    const QString sheetPath = QDir(pets()).filePath(QStringLiteral("mochi/sheet.png"));
    write(sheetPath, "first");
    const QUrl sheet = QUrl::fromLocalFile(sheetPath);
    PetPackageWatcher watcher(pets());
    watcher.setSelectedSheet(sheet);
    QSignalSpy sheetChanged(&watcher, &PetPackageWatcher::selectedSheetChanged);

    saveReplacing(sheetPath, "second");
    ASSERT_TRUE(waitForSignal(sheetChanged));
    EXPECT_EQ(sheetChanged.takeFirst().at(0).toUrl(), sheet);

    // Only a watch put on the new file sees a write in place after the replacing save.
    write(sheetPath, "third");
    ASSERT_TRUE(waitForSignal(sheetChanged));
    EXPECT_EQ(sheetChanged.size(), 1);

    // Another pet chosen: the old sheet is no longer followed.
    watcher.setSelectedSheet(std::nullopt);
    EXPECT_FALSE(watcher.watchedPaths().contains(sheetPath));
}
