/*
 * Checks a key-value store kept in a JSON file, both through its calls and through what it leaves
 * on disk. Many tests write with one store and then open a second one on the same path, or parse
 * the file themselves, so a value held only in memory cannot pass. The fixture gives each test its
 * own temporary directory. Failed saves come from an injected write function, a full tmpfs or a
 * directory standing in the file's place, and a later save must then bring the file up to date.
 * Files whose reading could block or never end are opened in a forked child under time and memory
 * bounds.
 */
#include "platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `scenario` in a child process, so that a hang or a runaway read fails the test instead
// of stalling or exhausting the machine. Both bounds are far beyond what the scenario needs.
::testing::AssertionResult finishesInChild(const std::function<bool()> &scenario)
{
    constexpr auto kTimeBound = std::chrono::seconds(10);
    constexpr long kResidentBoundBytes = 1024L * 1024 * 1024;
    const pid_t child = ::fork();
    if (child < 0) {
        return ::testing::AssertionFailure() << "fork failed: " << std::strerror(errno);
    }
    // Only the exit status comes back, 0 when the scenario held, so a scenario returns a bool
    // instead of using EXPECT. _exit skips the destructors and exit handlers copied from the test
    // process.
    if (child == 0) {
        ::_exit(scenario() ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + kTimeBound;
    const std::string statm = "/proc/" + std::to_string(child) + "/statm";
    int status = 0;
    // WNOHANG returns 0 while the child still runs, which leaves room to check both bounds about
    // every 10 ms.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        long totalPages = 0;
        long residentPages = 0;
        std::ifstream(statm) >> totalPages >> residentPages;
        // statm counts pages, and its second field is the resident size: with 4096-byte pages,
        // 262144 pages are exactly 1 GiB and one more is a runaway. If the file cannot be read,
        // the count stays 0.
        const bool runaway = residentPages * ::sysconf(_SC_PAGESIZE) > kResidentBoundBytes;
        // The wait after SIGKILL blocks until the child is reaped, so no zombie is left behind.
        if (runaway || std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return ::testing::AssertionFailure()
                << (runaway ? "the child's memory grew past 1 GiB" : "the child was still running after 10 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal counts as a failure as well, not just one that returned false.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return ::testing::AssertionFailure() << "the scenario failed in the child, wait status " << status;
    }
    return ::testing::AssertionSuccess();
}

// Fills a file system to its last byte, so that no further data can be written anywhere on it.
void fillFileSystem(const QString &fillerPath)
{
    const int descriptor = ::open(QFile::encodeName(fillerPath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0) << std::strerror(errno);
    const std::array<char, 4096> block {};
    // When a full block no longer fits, smaller ones use up the rest: 4096, 2048 and so on down to
    // single bytes. The halving of 1 gives 0 and ends the loop.
    for (size_t chunk = block.size(); chunk > 0; chunk /= 2) {
        while (::write(descriptor, block.data(), chunk) > 0) { }
    }
    ::close(descriptor);
}

// A small tmpfs mounted for one test and unmounted at its end.
class SmallFileSystem
{
public:
    // Mounting needs privileges that a test run may lack. The failure is recorded instead of
    // raised, so that the test can skip itself and tell the reason.
    SmallFileSystem()
    {
        if (m_directory.isValid()
            && ::mount("tmpfs", QFile::encodeName(m_directory.path()).constData(), "tmpfs", 0, "size=64k") == 0) {
            m_mounted = true;
        } else {
            m_mountError = std::strerror(errno);
        }
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    // The body runs before m_directory is destroyed, so the mount is gone when the directory is
    // removed. MNT_DETACH lets the unmount succeed even while a file on it is still open.
    ~SmallFileSystem()
    {
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_directory.path()).constData(), MNT_DETACH);
        }
    }

    [[nodiscard]] bool isMounted() const { return m_mounted; }
    [[nodiscard]] const std::string &mountError() const { return m_mountError; }
    [[nodiscard]] QString filePath(const QString &name) const { return m_directory.filePath(name); }

private:
    QTemporaryDir m_directory;
    bool m_mounted = false;
    std::string m_mountError;
};

class DefaultsStoreTest : public ::testing::Test
{
protected:
    // The zorblin subdirectory does not exist at first: either the test creates it or the store
    // has to.
    QString path() const { return m_dir.filePath(QStringLiteral("zorblin/defaults.json")); }

    // Parses the file without the store, so an error shared by its reader and writer cannot hide.
    // Text that is not a JSON object gives an empty object.
    QJsonObject storedObject() const
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QByteArray fileBytes() const
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Hidden and System bring in dot files, FIFOs and broken links, so a leftover is seen whatever
    // its name or kind.
    QStringList directoryEntries() const
    {
        return QDir(QFileInfo(path()).absolutePath())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The file is flushed and closed when the function returns, so a store opened next sees the
    // whole content.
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

// A string's value and key are both text; the key's own type keeps them from trading places.
template<typename Value, typename Key>
concept WritesAString = requires(DefaultsStore &store, Value value, Key key)
{
    store.setString(value, key);
};
// Checked at compile time. The positive case gives the two negative ones their weight: a concept
// that no types satisfied would pass those as well.
static_assert(WritesAString<QString, DefaultsKey>);
static_assert(!WritesAString<QString, QString>, "a bare text is no key");
static_assert(!WritesAString<DefaultsKey, QString>, "key and value swapped");

TEST_F(DefaultsStoreTest, IntegerZeroIsPresent)
{
    DefaultsStore store(path());
    EXPECT_FALSE(store.hasObjectForKey(QStringLiteral("a")));
    store.setInteger(0, QStringLiteral("a"));
    // A missing key also reads as 0, so presence is what tells a stored zero from no value.
    EXPECT_TRUE(store.hasObjectForKey(QStringLiteral("a")));
    EXPECT_EQ(store.integerForKey(QStringLiteral("a")), 0);
    EXPECT_EQ(store.stringForKey(QStringLiteral("a")), QStringLiteral("0"));
}

TEST_F(DefaultsStoreTest, RemovedKeyReadsAbsent)
{
    DefaultsStore store(path());
    store.setString(QStringLiteral("x"), DefaultsKey(QStringLiteral("k")));
    store.removeObjectForKey(QStringLiteral("k"));
    EXPECT_FALSE(store.hasObjectForKey(QStringLiteral("k")));
    EXPECT_EQ(store.stringForKey(QStringLiteral("k")), std::nullopt);
    // A fresh store shows that the removal reached the file and not just memory.
    EXPECT_FALSE(DefaultsStore(path()).hasObjectForKey(QStringLiteral("k")));
}

TEST_F(DefaultsStoreTest, TypedReadsConvertOrFallBack)
{
    DefaultsStore store(path());
    store.setString(QStringLiteral("abc"), DefaultsKey(QStringLiteral("text")));
    store.setString(QStringLiteral("42"), DefaultsKey(QStringLiteral("numericText")));
    store.setDouble(2.75, QStringLiteral("double"));
    store.setBool(true, QStringLiteral("bool"));
    store.setInteger(-7, QStringLiteral("int"));

    EXPECT_EQ(store.integerForKey(QStringLiteral("text")), 0);
    EXPECT_EQ(store.doubleForKey(QStringLiteral("text")), 0.0);
    EXPECT_FALSE(store.boolForKey(QStringLiteral("text")));
    EXPECT_EQ(store.integerForKey(QStringLiteral("numericText")), 42);
    // Conversion to an integer drops the fraction: 2.75 gives 2, where rounding would give 3.
    EXPECT_EQ(store.integerForKey(QStringLiteral("double")), 2);
    EXPECT_EQ(store.stringForKey(QStringLiteral("double")), QStringLiteral("2.75"));
    EXPECT_EQ(store.integerForKey(QStringLiteral("bool")), 1);
    // Any number but zero reads as true, negative ones included.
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
        store.setString(QStringLiteral("viza"), DefaultsKey(QStringLiteral("settings.selectedPetID")));
    }
    const QJsonObject object = storedObject();
    // JSON has a single number type, which Qt reports as double even for 30; toInteger then reads
    // it as a whole number.
    EXPECT_TRUE(object.value(QStringLiteral("settings.restIntervalMinutes")).isDouble());
    EXPECT_EQ(object.value(QStringLiteral("settings.restIntervalMinutes")).toInteger(), 30);
    EXPECT_EQ(object.value(QStringLiteral("settings.petScale")).toDouble(), 1.5);
    // A boolean stored as the number 0 would read back the same through boolForKey, so the JSON
    // type itself is checked.
    EXPECT_TRUE(object.value(QStringLiteral("settings.showPetOnLaunch")).isBool());
    EXPECT_EQ(object.value(QStringLiteral("settings.selectedPetID")).toString(), QStringLiteral("viza"));

    const DefaultsStore reopened(path());
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("settings.restIntervalMinutes")), 30);
    EXPECT_EQ(reopened.doubleForKey(QStringLiteral("settings.petScale")), 1.5);
    // The stored value is false, which a missing key gives too, so presence is checked instead.
    EXPECT_TRUE(reopened.hasObjectForKey(QStringLiteral("settings.showPetOnLaunch")));
}

TEST_F(DefaultsStoreTest, BatchSavesEverythingOnce)
{
    DefaultsStore store(path());
    store.performBatch([&] {
        store.setInteger(1, QStringLiteral("a"));
        // Had the first call saved on its own, the file would exist by now; the save waits for the
        // end of the batch.
        EXPECT_FALSE(QFile::exists(path()));
        store.setInteger(2, QStringLiteral("b"));
    });
    EXPECT_EQ(storedObject().size(), 2);
}

TEST_F(DefaultsStoreTest, CorruptFileIsSetAsideAndStoreWorks)
{
    // An object cut short, valid JSON whose root is an array, and bytes that are no JSON at all.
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
        // Removed so that the next content cannot pass the check above on a file left from this
        // one.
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
    // In both cases the parent directory cannot be created: root gets a path that runs through the
    // plain file just written, other users one in /proc, which takes no new directories.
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
    // Opened before the directory takes the file's place; a store opened afterwards would set that
    // directory aside and could then save.
    DefaultsStore store(path());
    // A directory standing where the file goes makes the rename fail, as a full disk would.
    QDir().mkpath(path());
    store.setInteger(1, QStringLiteral("first"));
    EXPECT_FALSE(store.lastSaveSucceeded());
    QDir(path()).removeRecursively();
    // A save writes the whole store, not just the changed key, so the value that failed before
    // goes out with this one.
    store.setInteger(2, QStringLiteral("second"));
    EXPECT_TRUE(store.lastSaveSucceeded());
    const DefaultsStore reopened(path());
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("first")), 1);
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("second")), 2);
}

// SIGKILL runs no destructors or exit handlers, so a value still waiting for a deferred save would
// be lost. This covers the death of the process, not a power cut: data already written stays in
// the kernel's cache.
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
    // Makes sure the child got as far as its own SIGKILL and did not exit earlier. The last of the
    // 50 writes, i = 49, must then be in the file.
    ASSERT_TRUE(WIFSIGNALED(status));
    const DefaultsStore store(path());
    EXPECT_EQ(store.integerForKey(QStringLiteral("counter")), 49);
}

TEST_F(DefaultsStoreTest, FailedWriteLeavesTheOldFileAndIsCaughtUpLater)
{
    struct Case
    {
        const char *name;
        DefaultsStore::WriteFunction write;
    };
    // The functions keep the contract of write(2): a byte count, or -1 with errno set. The last
    // case returns 0, neither error nor progress, so a loop that tests for negative results alone
    // would never end.
    const std::array<Case, 3> cases {{
        {"no space left after part of the data",
            [](int descriptor, const char *data, qint64 size) -> qint64 {
                // Of 100 bytes, a caller that keeps offering the rest gets 50, 25, 12, 6, 3, 2 and
                // 1 accepted, 99 in all, and ENOSPC for the last byte. The failure therefore comes
                // after data has been written.
                if (size > 1) {
                    return ::write(descriptor, data, static_cast<size_t>(size / 2));
                }
                errno = ENOSPC;
                return -1;
            }},
        {"input/output error at once",
            [](int, const char *, qint64) -> qint64 {
                errno = EIO;
                return -1;
            }},
        {"no progress", [](int, const char *, qint64) -> qint64 { return 0; }},
    }};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QFile::remove(path());
        // Captured by reference, so one and the same store meets a working disk, a failing one and
        // a working one again. It must be declared before the store that uses it.
        bool failing = false;
        DefaultsStore store(path(), [&](int descriptor, const char *data, qint64 size) {
            return failing ? testCase.write(descriptor, data, size)
                           : ::write(descriptor, data, static_cast<size_t>(size));
        });
        store.setInteger(1, QStringLiteral("kept"));
        ASSERT_TRUE(store.lastSaveSucceeded());
        const QByteArray before = fileBytes();

        failing = true;
        store.setInteger(2, QStringLiteral("pending"));
        EXPECT_FALSE(store.lastSaveSucceeded());
        // The same bytes as before: a store that truncated or rewrote the file in place would fail
        // here.
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(directoryEntries(), QStringList {QStringLiteral("defaults.json")}) << "no temporary file is left";
        EXPECT_EQ(store.integerForKey(QStringLiteral("pending")), 2);

        failing = false;
        // Sets a different key, so "pending" can reach the file only if the store remembers its
        // unsaved value.
        store.setBool(true, QStringLiteral("later"));
        EXPECT_TRUE(store.lastSaveSucceeded());
        const DefaultsStore reopened(path());
        EXPECT_EQ(reopened.integerForKey(QStringLiteral("kept")), 1);
        EXPECT_EQ(reopened.integerForKey(QStringLiteral("pending")), 2);
        EXPECT_TRUE(reopened.boolForKey(QStringLiteral("later")));
    }
}

TEST_F(DefaultsStoreTest, InterruptedAndShortWritesStillSaveTheWholeFile)
{
    bool interrupted = false;
    DefaultsStore store(path(), [&](int descriptor, const char *data, qint64 size) -> qint64 {
        // exchange returns the old value: the first call finds false and fails with EINTR, the
        // later ones go on to write.
        if (!std::exchange(interrupted, true)) {
            errno = EINTR;
            return -1;
        }
        // At most 3 bytes are taken per call, so 10 bytes need four calls, of 3, 3, 3 and 1. A
        // store that took a short count for success would leave a truncated file.
        return ::write(descriptor, data, static_cast<size_t>(std::min<qint64>(size, 3)));
    });
    // The batch puts both values into one save, so the interruption and the short writes strike
    // the same file.
    store.performBatch([&] {
        store.setString(QStringLiteral("a longer text than three bytes"), DefaultsKey(QStringLiteral("text")));
        store.setInteger(42, QStringLiteral("number"));
    });
    EXPECT_TRUE(store.lastSaveSucceeded());
    const QJsonObject object = storedObject();
    EXPECT_EQ(object.value(QStringLiteral("text")).toString(), QStringLiteral("a longer text than three bytes"));
    EXPECT_EQ(object.value(QStringLiteral("number")).toInteger(), 42);
}

// The real counterpart of the injected write failures: here the kernel itself runs out of room. It
// does without the fixture, as the files must lie on the small file system.
TEST(DefaultsStoreOnFullDisk, KeepsTheOldFileAndSavesEverythingOnceThereIsRoom)
{
    const SmallFileSystem disk;
    if (!disk.isMounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.mountError() << ")";
    }
    const QString path = disk.filePath(QStringLiteral("defaults.json"));
    const QString filler = disk.filePath(QStringLiteral("filler"));
    const auto fileBytes = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    {
        DefaultsStore store(path);
        store.setInteger(30, QStringLiteral("settings.restIntervalMinutes"));
        store.setString(QStringLiteral("viza"), DefaultsKey(QStringLiteral("settings.selectedPetID")));
        ASSERT_TRUE(store.lastSaveSucceeded());
    }
    const QByteArray before = fileBytes();
    ASSERT_FALSE(before.isEmpty());

    // Opened while there is still room, so the stored settings are in memory before the disk fills
    // up.
    DefaultsStore store(path);
    fillFileSystem(filler);
    store.setDouble(1.5, QStringLiteral("settings.petScale"));
    EXPECT_FALSE(store.lastSaveSucceeded());
    EXPECT_EQ(fileBytes(), before);

    // Frees the space again. The next call sets another key, and petScale from the failed save has
    // to reach the file with it.
    QFile::remove(filler);
    store.setBool(false, QStringLiteral("settings.showPetOnLaunch"));
    EXPECT_TRUE(store.lastSaveSucceeded());
    const DefaultsStore reopened(path);
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("settings.restIntervalMinutes")), 30);
    EXPECT_EQ(reopened.stringForKey(QStringLiteral("settings.selectedPetID")), QStringLiteral("viza"));
    EXPECT_EQ(reopened.doubleForKey(QStringLiteral("settings.petScale")), 1.5);
    EXPECT_TRUE(reopened.hasObjectForKey(QStringLiteral("settings.showPetOnLaunch")));
}

TEST_F(DefaultsStoreTest, SpecialOrOversizedFileReadsEmptyWithoutHangingAndIsSetAside)
{
    namespace fs = std::filesystem;
    // make puts the odd file in place; asideType is the kind it must still have after being set
    // aside, which shows that it was moved and not copied.
    struct Case
    {
        const char *name;
        std::function<void(const fs::path &)> make;
        fs::file_type asideType;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero has no end,
    // so a careless reader would hang or fill the memory. A directory cannot be read as a file at
    // all.
    const std::array<Case, 4> cases {{
        {"FIFO", [](const fs::path &file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"symbolic link to /dev/zero", [](const fs::path &file) { fs::create_symlink("/dev/zero", file); },
            fs::file_type::symlink},
        {"directory", [](const fs::path &file) { fs::create_directory(file); }, fs::file_type::directory},
        {"regular file over the size limit",
            [](const fs::path &file) {
                // The temporary stream closes at the end of the statement, so the text is in the
                // file before it is resized.
                std::ofstream(file) << R"({"a": 1})";
                // Grows the file with zero bytes to 16777217, one more than 16 MiB. It still
                // begins with a valid object, so a store that read just the front would find "a".
                fs::resize_file(file, 16 * 1024 * 1024 + 1);
            },
            fs::file_type::regular},
    }};
    const fs::path file = path().toStdString();
    fs::create_directories(file.parent_path());
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.make(file);
        // The store is opened in the child, where a blocked open or an endless read can be stopped
        // from outside.
        const ::testing::AssertionResult finished = finishesInChild([&] {
            DefaultsStore store(path());
            if (store.hasObjectForKey(QStringLiteral("a"))) {
                return false;
            }
            store.setInteger(5, QStringLiteral("a"));
            return store.lastSaveSucceeded();
        });
        // Clears the path so that the next case can create its own file there.
        if (!finished) {
            ADD_FAILURE() << finished.message();
            fs::remove_all(file);
            continue;
        }
        // symlink_status does not follow links, so a link that points to a regular file would not
        // pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(DefaultsStore(path()).integerForKey(QStringLiteral("a")), 5);
        int setAside = 0;
        for (const fs::directory_entry &entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) {
                EXPECT_EQ(entry.symlink_status().type(), testCase.asideType);
                ++setAside;
                fs::remove_all(entry.path());
            }
        }
        // Exactly one: none would mean that the odd file was lost, more that it was set aside
        // repeatedly.
        EXPECT_EQ(setAside, 1);
        fs::remove(file);
    }
}

TEST_F(DefaultsStoreTest, LinkToARegularFileIsReadAndStaysALink)
{
    // The target lies in another directory, so the store has to resolve the link rather than look
    // beside it.
    const QString real = m_dir.filePath(QStringLiteral("elsewhere/defaults.json"));
    QDir().mkpath(QFileInfo(real).absolutePath());
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"a": 1})");
    }
    ASSERT_TRUE(QFile::link(real, path()));
    DefaultsStore store(path());
    EXPECT_EQ(store.integerForKey(QStringLiteral("a")), 1);
    store.setInteger(2, QStringLiteral("b"));
    EXPECT_TRUE(store.lastSaveSucceeded());
    // Renaming a new file over the link itself would leave a regular file here and the target
    // unchanged. The next check reads the target directly.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(DefaultsStore(real).integerForKey(QStringLiteral("b")), 2);
}

TEST_F(DefaultsStoreTest, SixtyFourBitIntegersReadBackExactly)
{
    // 2^53 + 1 is 9007199254740993, the first positive integer a double cannot hold; passing
    // through one would turn it into 9007199254740992.
    constexpr qint64 kBeyondDoublePrecision = (qint64(1) << 53) + 1;
    // The two ends of the 64-bit range show clamping or overflow, and -1 is a small negative for
    // contrast.
    const std::array<qint64, 5> values {kBeyondDoublePrecision, -kBeyondDoublePrecision,
        std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), -1};
    for (const qint64 value : values) {
        SCOPED_TRACE(value);
        const std::string text = std::to_string(value);
        const auto textOf = [](const DefaultsStore &store) {
            return store.stringForKey(QStringLiteral("n")).value_or(QString()).toStdString();
        };
        DefaultsStore store(path());
        store.setInteger(value, QStringLiteral("n"));
        EXPECT_EQ(store.integerForKey(QStringLiteral("n")), value);
        EXPECT_EQ(textOf(store), text);

        const DefaultsStore reloaded(path());
        EXPECT_EQ(reloaded.integerForKey(QStringLiteral("n")), value);
        EXPECT_EQ(textOf(reloaded), text);

        // Text not written by the store tests its reader alone; otherwise a writer and a reader
        // with matching errors could agree.
        writeFile(QByteArray("{\"n\": ") + text.c_str() + "}");
        const DefaultsStore handWritten(path());
        EXPECT_EQ(handWritten.integerForKey(QStringLiteral("n")), value);
        EXPECT_EQ(textOf(handWritten), text);
    }
}
