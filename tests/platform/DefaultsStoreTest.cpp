#include "DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DefaultsStoreTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("zorblin/defaults.json")); }

    QJsonObject storedObject() const
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    void writeFile(const QByteArray &content) const
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DefaultsStoreTest, IntegerZeroIsPresent)
{
    DefaultsStore store(path());
    EXPECT_FALSE(store.hasObjectForKey(QStringLiteral("a")));
    store.setInteger(0, QStringLiteral("a"));
    EXPECT_TRUE(store.hasObjectForKey(QStringLiteral("a")));
    EXPECT_EQ(store.integerForKey(QStringLiteral("a")), 0);
    EXPECT_EQ(store.stringForKey(QStringLiteral("a")), QStringLiteral("0"));
}

TEST_F(DefaultsStoreTest, RemovedKeyReadsAbsent)
{
    DefaultsStore store(path());
    store.setString(QStringLiteral("x"), QStringLiteral("k"));
    store.removeObjectForKey(QStringLiteral("k"));
    EXPECT_FALSE(store.hasObjectForKey(QStringLiteral("k")));
    EXPECT_EQ(store.stringForKey(QStringLiteral("k")), std::nullopt);
    EXPECT_FALSE(DefaultsStore(path()).hasObjectForKey(QStringLiteral("k")));
}

TEST_F(DefaultsStoreTest, TypedReadsConvertOrFallBack)
{
    DefaultsStore store(path());
    store.setString(QStringLiteral("abc"), QStringLiteral("text"));
    store.setString(QStringLiteral("42"), QStringLiteral("numericText"));
    store.setDouble(2.75, QStringLiteral("double"));
    store.setBool(true, QStringLiteral("bool"));
    store.setInteger(-7, QStringLiteral("int"));

    EXPECT_EQ(store.integerForKey(QStringLiteral("text")), 0);
    EXPECT_EQ(store.doubleForKey(QStringLiteral("text")), 0.0);
    EXPECT_FALSE(store.boolForKey(QStringLiteral("text")));
    EXPECT_EQ(store.integerForKey(QStringLiteral("numericText")), 42);
    EXPECT_EQ(store.integerForKey(QStringLiteral("double")), 2);
    EXPECT_EQ(store.stringForKey(QStringLiteral("double")), QStringLiteral("2.75"));
    EXPECT_EQ(store.integerForKey(QStringLiteral("bool")), 1);
    EXPECT_TRUE(store.boolForKey(QStringLiteral("int")));
    EXPECT_EQ(store.stringForKey(QStringLiteral("int")), QStringLiteral("-7"));
    EXPECT_EQ(store.integerForKey(QStringLiteral("missing")), 0);
    EXPECT_EQ(store.doubleForKey(QStringLiteral("missing")), 0.0);
    EXPECT_FALSE(store.boolForKey(QStringLiteral("missing")));
}

TEST_F(DefaultsStoreTest, WritesSurviveInTheirJsonTypes)
{
    {
        DefaultsStore store(path());
        store.setInteger(30, QStringLiteral("settings.restIntervalMinutes"));
        store.setDouble(1.5, QStringLiteral("settings.petScale"));
        store.setBool(false, QStringLiteral("settings.showPetOnLaunch"));
        store.setString(QStringLiteral("viza"), QStringLiteral("settings.selectedPetID"));
    }
    const QJsonObject object = storedObject();
    EXPECT_TRUE(object.value(QStringLiteral("settings.restIntervalMinutes")).isDouble());
    EXPECT_EQ(object.value(QStringLiteral("settings.restIntervalMinutes")).toInteger(), 30);
    EXPECT_EQ(object.value(QStringLiteral("settings.petScale")).toDouble(), 1.5);
    EXPECT_TRUE(object.value(QStringLiteral("settings.showPetOnLaunch")).isBool());
    EXPECT_EQ(object.value(QStringLiteral("settings.selectedPetID")).toString(), QStringLiteral("viza"));

    const DefaultsStore reopened(path());
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("settings.restIntervalMinutes")), 30);
    EXPECT_EQ(reopened.doubleForKey(QStringLiteral("settings.petScale")), 1.5);
    EXPECT_TRUE(reopened.hasObjectForKey(QStringLiteral("settings.showPetOnLaunch")));
}

TEST_F(DefaultsStoreTest, BatchSavesEverythingOnce)
{
    DefaultsStore store(path());
    store.performBatch([&] {
        store.setInteger(1, QStringLiteral("a"));
        EXPECT_FALSE(QFile::exists(path()));
        store.setInteger(2, QStringLiteral("b"));
    });
    EXPECT_EQ(storedObject().size(), 2);
}

TEST_F(DefaultsStoreTest, CorruptFileIsSetAsideAndStoreWorks)
{
    for (const QByteArray &content : {QByteArray("{\"a\": 1"), QByteArray("[1, 2]"), QByteArray("\xff\xfe garbage")}) {
        SCOPED_TRACE(content.toStdString());
        writeFile(content);
        DefaultsStore store(path());
        EXPECT_FALSE(store.hasObjectForKey(QStringLiteral("a")));
        EXPECT_FALSE(QFile::exists(path()));
        const QStringList asideFiles = QDir(QFileInfo(path()).absolutePath())
                                           .entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files);
        EXPECT_FALSE(asideFiles.isEmpty());
        store.setInteger(5, QStringLiteral("a"));
        EXPECT_EQ(DefaultsStore(path()).integerForKey(QStringLiteral("a")), 5);
        for (const QString &aside : asideFiles) {
            QFile::remove(QFileInfo(path()).absoluteDir().filePath(aside));
        }
    }
}

TEST_F(DefaultsStoreTest, UnwritableLocationKeepsValuesInMemory)
{
    if (::geteuid() == 0) {
        // Root writes through permission bits, so use a path whose parent is a plain file.
        writeFile("{}");
    }
    const QString blocked = ::geteuid() == 0 ? path() + QStringLiteral("/inner/defaults.json")
                                             : QStringLiteral("/proc/zorblin-no-such/defaults.json");
    DefaultsStore store(blocked);
    store.setInteger(9, QStringLiteral("a"));
    EXPECT_FALSE(store.lastSaveSucceeded());
    EXPECT_EQ(store.integerForKey(QStringLiteral("a")), 9);
}

TEST_F(DefaultsStoreTest, FailedSaveIsCaughtUpByTheNextOne)
{
    const QString directory = QFileInfo(path()).absolutePath();
    QDir().mkpath(directory);
    DefaultsStore store(path());
    // A directory standing where the file goes makes the rename fail, as a full disk would.
    QDir().mkpath(path());
    store.setInteger(1, QStringLiteral("first"));
    EXPECT_FALSE(store.lastSaveSucceeded());
    QDir(path()).removeRecursively();
    store.setInteger(2, QStringLiteral("second"));
    EXPECT_TRUE(store.lastSaveSucceeded());
    const DefaultsStore reopened(path());
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("first")), 1);
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("second")), 2);
}

TEST_F(DefaultsStoreTest, KilledRightAfterAWriteLeavesTheValue)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DefaultsStore store(path());
        for (int i = 0; i < 50; ++i) {
            store.setInteger(i, QStringLiteral("counter"));
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const DefaultsStore store(path());
    EXPECT_EQ(store.integerForKey(QStringLiteral("counter")), 49);
}
