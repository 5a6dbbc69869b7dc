#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/file.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The image file's size: enough for an ext2 file system, small enough to write at once.
constexpr int kImageMegabytes = 4;
// The program waits this long after launch before it looks at the disk images.
constexpr auto kLaunchDelay = 1500ms;
// Without an offer there is nothing to wait for; this long after the pet shows is taken as none.
constexpr auto kNoOfferBound = 8s;
// Another run of these scenarios takes well under this to finish with its image.
constexpr auto kLoopDeviceLockBound = 150s;
// The stored identifier of an image file that has gone (its time is the distant past).
const QString kGoneFileTime = QStringLiteral("-62135769600.0");

struct ToolResult
{
    bool succeeded = false;
    QString output;
};

// Runs a system program, never through a shell; whether it exited with status 0, and what it wrote.
ToolResult runTool(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program,
        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (path.isEmpty()) {
        return {false, program + QStringLiteral(" is not installed")};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    const bool finished = process.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return {finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

bool isMountPoint(const QString &path)
{
    QFile mountTable(QStringLiteral("/proc/self/mountinfo"));
    if (!mountTable.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Field five is the mount point; the paths here have no characters that mountinfo escapes.
    for (const QByteArray &line : mountTable.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4] == QFile::encodeName(path)) {
            return true;
        }
    }
    return false;
}

// The program lists every loop device of the machine, so two of these scenarios at once (both
// tests of one run, or two builds) would each see the other's image. They take turns, across
// processes; the kernel drops the lock when its holder dies.
class LoopDeviceLock
{
public:
    [[nodiscard]] bool acquire(std::chrono::milliseconds bound)
    {
        m_file.setFileName(QDir::tempPath() + QStringLiteral("/zorblin-e2e-loop-devices.lock"));
        return m_file.open(QIODevice::ReadWrite)
            && eventually([this] { return ::flock(m_file.handle(), LOCK_EX | LOCK_NB) == 0; }, bound, 100ms);
    }

private:
    // Closing the file releases the lock.
    QFile m_file;
};

// An ext2 image file attached to a loop device and mounted, as a downloaded disk image is once
// opened. Whatever the program leaves of it is undone when it goes.
class LoopMountedImage
{
public:
    LoopMountedImage(QString imagePath, QString mountPoint)
        : m_imagePath(std::move(imagePath))
        , m_mountPoint(std::move(mountPoint))
    { }

    ~LoopMountedImage()
    {
        if (isMounted()) {
            runTool(QStringLiteral("umount"), {QStringLiteral("--"), m_mountPoint});
        }
        if (isAttached()) {
            runTool(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
        }
    }

    LoopMountedImage(const LoopMountedImage &) = delete;
    LoopMountedImage &operator=(const LoopMountedImage &) = delete;

    // Writes the file system into the image file; what went wrong otherwise.
    [[nodiscard]] std::optional<QString> create() const
    {
        if (!QDir().mkpath(QFileInfo(m_imagePath).path()) || !QDir().mkpath(m_mountPoint)) {
            return QStringLiteral("cannot make the directories of the image and its mount point");
        }
        const ToolResult written = runTool(QStringLiteral("dd"),
            {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + m_imagePath, QStringLiteral("bs=1M"),
                QStringLiteral("count=%1").arg(kImageMegabytes), QStringLiteral("status=none")});
        if (!written.succeeded) {
            return QStringLiteral("dd: ") + written.output;
        }
        const ToolResult formatted = runTool(QStringLiteral("mkfs.ext2"),
            {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"), QStringLiteral("Zorblin"), m_imagePath});
        if (!formatted.succeeded) {
            return QStringLiteral("mkfs.ext2: ") + formatted.output;
        }
        return std::nullopt;
    }

    // Attaches the image to a free loop device and mounts it, both read-only as a downloaded image
    // is (nothing then writes to the file, so its modification time stays); why the system
    // refused otherwise.
    [[nodiscard]] std::optional<QString> attachAndMount()
    {
        if (::geteuid() != 0) {
            return QStringLiteral("attaching loop devices and mounting need root");
        }
        const ToolResult attached = runTool(QStringLiteral("losetup"),
            {QStringLiteral("--find"), QStringLiteral("--show"), QStringLiteral("--read-only"), m_imagePath});
        if (!attached.succeeded || !attached.output.startsWith(QLatin1String("/dev/loop"))) {
            return QStringLiteral("losetup refused: ") + attached.output;
        }
        m_device = attached.output;
        const ToolResult mounted = runTool(QStringLiteral("mount"),
            {QStringLiteral("-o"), QStringLiteral("ro"), QStringLiteral("--"), m_device, m_mountPoint});
        if (!mounted.succeeded) {
            return QStringLiteral("mount refused: ") + mounted.output;
        }
        return std::nullopt;
    }

    [[nodiscard]] const QString &device() const { return m_device; }
    [[nodiscard]] bool isMounted() const { return isMountPoint(m_mountPoint); }
    // Only an attached loop device has a backing file.
    [[nodiscard]] bool isAttached() const
    {
        return !m_device.isEmpty()
            && QFile::exists(QStringLiteral("/sys/block/%1/loop/backing_file").arg(QFileInfo(m_device).fileName()));
    }

private:
    QString m_imagePath;
    QString m_mountPoint;
    QString m_device;
};

} // namespace

// The program installed into the user's Applications folder as "Zorblin.app", started while its
// installer image ~/Downloads/Zorblin.dmg is still mounted at a mount point named Zorblin.
class InstallCleanupE2eTest : public ZorblinE2eTest
{
protected:
    void SetUp() override
    {
        ZorblinE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_lock = std::make_unique<LoopDeviceLock>();
        ASSERT_TRUE(m_lock->acquire(kLoopDeviceLockBound)) << "another run keeps its loop devices";
        m_image = std::make_unique<LoopMountedImage>(imagePath(), mountPoint());
        const std::optional<QString> created = m_image->create();
        ASSERT_FALSE(created) << created->toStdString();
        if (const std::optional<QString> refused = m_image->attachAndMount()) {
            GTEST_SKIP() << refused->toStdString();
        }
        setImageModified(kFirstDownloadMilliseconds);
        installProgram();
    }

    void TearDown() override
    {
        // The program ends before its image is taken away.
        for (ZorblinInstance *instance : session().instances()) {
            instance->stop();
        }
        m_image.reset();
        m_lock.reset();
        ZorblinE2eTest::TearDown();
    }

    [[nodiscard]] QString imagePath() const { return session().homePath() + QStringLiteral("/Downloads/Zorblin.dmg"); }
    [[nodiscard]] QString mountPoint() const { return session().path() + QStringLiteral("/media/Zorblin"); }
    [[nodiscard]] QString trashedPath() const
    {
        return session().homePath() + QStringLiteral("/.local/share/Trash/files/Zorblin.dmg");
    }
    [[nodiscard]] QString program() const
    {
        return session().homePath() + QStringLiteral("/Applications/Zorblin.app/bin/zorblin");
    }
    [[nodiscard]] std::optional<QString> storedIdentifier() const
    {
        return session().storedString(QStringLiteral("installCleanup.lastPromptedDiskImage"));
    }
    [[nodiscard]] LoopMountedImage &image() const { return *m_image; }

    void setImageModified(qint64 millisecondsSince1970) const
    {
        QFile file(imagePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(
            QDateTime::fromMSecsSinceEpoch(millisecondsSince1970, Qt::UTC), QFileDevice::FileModificationTime));
    }

    // The viewable dialog of `instance`, once it shows.
    [[nodiscard]] std::optional<xcb_window_t> waitForAlert(
        const ZorblinInstance &instance, std::chrono::milliseconds bound) const
    {
        std::optional<xcb_window_t> found;
        eventually(
            [&] {
                const X11Probe &x11 = session().x11();
                for (const xcb_window_t window : x11.clientWindows()) {
                    if (x11.processId(window) == static_cast<quint32>(instance.processId()) && x11.isViewable(window)
                        && x11.atomNames(window, "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_DIALOG")) {
                        found = window;
                        return true;
                    }
                }
                return !instance.isRunning();
            },
            bound);
        return found;
    }

    // Waits for the offer of a freshly launched `instance` and checks what the window manager
    // is told about it; the offer's window.
    [[nodiscard]] std::optional<xcb_window_t> waitForOffer(const ZorblinInstance &instance) const
    {
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        const std::optional<xcb_window_t> alert = waitForAlert(instance, kStartBound);
        if (!alert) {
            ADD_FAILURE() << "no offer to move the disk image to the Trash";
            return std::nullopt;
        }
        // It can never come earlier; how much later it comes is not this test's business.
        EXPECT_GE(sinceLaunch.elapsed(), std::chrono::milliseconds(kLaunchDelay).count());
        const X11Probe &x11 = session().x11();
        EXPECT_EQ(x11.textProperty(*alert, "WM_NAME"), QByteArray("Zorblin"));
        EXPECT_EQ(x11.textProperty(*alert, "_NET_WM_NAME"), QByteArray("Zorblin"));
        return alert;
    }

    // Answers the alert from the keyboard once it has the focus, as a person would.
    [[nodiscard]] bool answer(xcb_window_t alert, const QStringList &keys) const
    {
        return eventually([&] { return session().x11().activeWindow() == alert; }, kReactionBound)
            && session().input().pressKeys(keys);
    }

    [[nodiscard]] bool waitUntilGone(xcb_window_t alert) const
    {
        return eventually([&] { return !session().x11().isViewable(alert); }, kReactionBound);
    }

    static constexpr qint64 kFirstDownloadMilliseconds = 1718012345250;
    static constexpr qint64 kSecondDownloadMilliseconds = 1718099999000;

private:
    void installProgram() const
    {
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"),
            {QStringLiteral("--install"), QStringLiteral(ZORBLIN_BINARY_DIR), QStringLiteral("--prefix"),
                session().homePath() + QStringLiteral("/Applications/Zorblin.app")});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
        ASSERT_TRUE(QFileInfo(program()).isExecutable());
    }

    std::unique_ptr<LoopDeviceLock> m_lock;
    std::unique_ptr<LoopMountedImage> m_image;
};

TEST_F(InstallCleanupE2eTest, MoveToTrashUnmountsTheImageDetachesItsLoopDeviceAndTrashesTheFile)
{
    ASSERT_TRUE(image().isMounted());
    ASSERT_TRUE(image().isAttached());

    ZorblinInstance &zorblin = session().launch(program());
    ASSERT_TRUE(zorblin.isStarted());
    const std::optional<xcb_window_t> offer = waitForOffer(zorblin);
    ASSERT_TRUE(offer);
    session().saveScreenshot(QStringLiteral("offer"));

    // "Move to Trash" is the default button.
    ASSERT_TRUE(answer(*offer, {QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntilGone(*offer)) << "the offer stays after its answer";
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(trashedPath()); }, kReactionBound))
        << "the image is not in the Trash";
    EXPECT_FALSE(QFileInfo::exists(imagePath()));
    EXPECT_TRUE(
        QFileInfo::exists(session().homePath() + QStringLiteral("/.local/share/Trash/info/Zorblin.dmg.trashinfo")));
    EXPECT_TRUE(eventually([&] { return !image().isMounted(); }, kReactionBound)) << "the image is still mounted";
    EXPECT_TRUE(eventually([&] { return !image().isAttached(); }, kReactionBound))
        << image().device().toStdString() << " is still attached";
    EXPECT_TRUE(eventually([&] { return storedIdentifier() == imagePath() + QLatin1Char('|') + kGoneFileTime; }, 10s))
        << storedIdentifier().value_or(QStringLiteral("(nothing stored)")).toStdString();
    // Nothing of the image is left that could fail a second alert.
    EXPECT_FALSE(waitForAlert(zorblin, 2s)) << "a second alert after a successful move";
    EXPECT_TRUE(zorblin.isRunning());
}

TEST_F(InstallCleanupE2eTest, KeptImageIsNotOfferedAgainUntilItIsDownloadedAgain)
{
    ZorblinInstance &first = session().launch(program());
    ASSERT_TRUE(first.isStarted());
    const std::optional<xcb_window_t> offer = waitForOffer(first);
    ASSERT_TRUE(offer);

    // Tab moves from the default "Move to Trash" to "Keep".
    ASSERT_TRUE(answer(*offer, {QStringLiteral("Tab"), QStringLiteral("space")}));
    EXPECT_TRUE(waitUntilGone(*offer)) << "the offer stays after its answer";
    const QString keptIdentifier = imagePath() + QStringLiteral("|1718012345.25");
    EXPECT_TRUE(eventually([&] { return storedIdentifier() == keptIdentifier; }, 10s))
        << storedIdentifier().value_or(QStringLiteral("(nothing stored)")).toStdString();
    EXPECT_TRUE(QFileInfo::exists(imagePath()));
    EXPECT_FALSE(QFileInfo::exists(trashedPath()));
    EXPECT_TRUE(image().isMounted());
    first.terminate();
    ASSERT_TRUE(first.waitForExit(30s));

    // The same image at the next launch: the pet comes, the offer does not.
    ZorblinInstance &second = session().launch(program());
    ASSERT_TRUE(second.isStarted());
    ASSERT_TRUE(waitForPetWindow(second)) << "the second launch shows no pet";
    EXPECT_FALSE(waitForAlert(second, kNoOfferBound)) << "the kept image is offered again";
    EXPECT_EQ(storedIdentifier(), keptIdentifier);
    second.terminate();
    ASSERT_TRUE(second.waitForExit(30s));

    // Downloaded again: the same path with a new modification time is a new image.
    setImageModified(kSecondDownloadMilliseconds);
    ZorblinInstance &third = session().launch(program());
    ASSERT_TRUE(third.isStarted());
    const std::optional<xcb_window_t> again = waitForOffer(third);
    ASSERT_TRUE(again) << "the downloaded-again image is not offered";
    ASSERT_TRUE(answer(*again, {QStringLiteral("Tab"), QStringLiteral("space")}));
    EXPECT_TRUE(eventually([&] { return storedIdentifier() == imagePath() + QStringLiteral("|1718099999.0"); }, 10s))
        << storedIdentifier().value_or(QStringLiteral("(nothing stored)")).toStdString();
    EXPECT_TRUE(image().isMounted());
}
