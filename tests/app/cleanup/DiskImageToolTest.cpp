#include "app/cleanup/DiskImageCleanupPrompter.h"
#include "app/cleanup/HdiutilDiskImageTool.h"
#include "app/cleanup/LoopDeviceDiskImageTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Image = DiskImageCleanupPrompter::MountedDiskImage;
using Mount = LoopDeviceDiskImageTool::Mount;
using LoopDevice = LoopDeviceDiskImageTool::LoopDevice;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

static void PrintTo(const QString &value, std::ostream *out)
{
    *out << '"' << value.toStdString() << '"';
}

static void PrintTo(const Mount &value, std::ostream *out)
{
    *out << value.source.toStdString() << " at " << value.mountPoint.toStdString();
}

static void PrintTo(const Image &value, std::ostream *out)
{
    *out << value.imageURL.toLocalFile().toStdString() << " at " << value.mountPoints.join(u", ").toStdString();
}

namespace {

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    if (executable) {
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
}

Image image(const QString &path, const QStringList &mountPoints)
{
    return Image {QUrl::fromLocalFile(path), mountPoints};
}

} // namespace

TEST(HdiutilDiskImageTool, RunsTheProgramWithItsArgumentsAndKeepsOnlyASuccessfulOutput)
{
    QTemporaryDir directory;
    const QString marker = directory.filePath(QStringLiteral("marker"));
    const struct
    {
        const char *name;
        QByteArray script;
        std::optional<QByteArray> output;
    } cases[] = {
        {"success prints each argument on a line",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\necho noise >&2\nexit 0\n",
            QByteArray("detach\n/Volumes/My Zorblin; touch " + QFile::encodeName(marker) + "\n$(id)\n-quiet\n")},
        {"exit status not zero", "#!/bin/sh\necho '<plist/>'\nexit 3\n", std::nullopt},
        {"killed by a signal", "#!/bin/sh\necho '<plist/>'\nkill -KILL $$\n", std::nullopt},
        {"cannot be started", QByteArray(), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString program = directory.filePath(QStringLiteral("hdiutil"));
        QFile::remove(program);
        if (!testCase.script.isEmpty()) {
            writeFile(program, testCase.script, true);
        }
        HdiutilDiskImageTool tool(program);
        EXPECT_EQ(tool.run({QStringLiteral("detach"), "/Volumes/My Zorblin; touch " + marker, QStringLiteral("$(id)"),
                      QStringLiteral("-quiet")}),
            testCase.output);
        EXPECT_FALSE(QFile::exists(marker));
    }
}

TEST(LoopDeviceDiskImageTool, ReadsVolumeMountsFromTheMountTable)
{
    const QByteArray mountInfo = "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                                 "36 22 7:0 / /media/me/Zorblin ro,nosuid,nodev,relatime shared:120 - hfsplus "
                                 "/dev/loop0 ro,umask=22,uid=1000\n"
                                 "37 22 259:7 / /media/me/Zorblin\\0401 rw,relatime shared:121 master:3 - vfat "
                                 "/dev/loop1p1 rw\n"
                                 "38 22 7:2 / /mnt/back\\134slash rw - ext4 /dev/loop2 rw\n"
                                 "39 22 7:0 /Applications /mnt/bound rw shared:120 - hfsplus /dev/loop0 ro\n"
                                 "40 22 7:3 / /mnt/tab\\011name rw - ext4 /dev/loop3 rw\n"
                                 "41 22 7:4 / /mnt/caf\xc3\xa9 rw - ext4 /dev/loop4 rw\n"
                                 "42 22 7:5 / /mnt/bad\xff rw - ext4 /dev/loop5 rw\n"
                                 "43 22 7:6 / /mnt/short rw -\n"
                                 "garbage\n"
                                 "\n";
    EXPECT_THAT(LoopDeviceDiskImageTool::parseMountTable(mountInfo),
        ElementsAre(Mount {"/dev/nvme0n1p2", "/"}, Mount {"/dev/loop0", "/media/me/Zorblin"},
            Mount {"/dev/loop1p1", "/media/me/Zorblin 1"}, Mount {"/dev/loop2", "/mnt/back\\slash"},
            Mount {"/dev/loop4", QStringLiteral("/mnt/café")}));
}

TEST(LoopDeviceDiskImageTool, ReadsTheBackingFileOfALoopDevice)
{
    const struct
    {
        QByteArray content;
        const char *path;
    } cases[] = {
        {"/home/me/Downloads/Zorblin.dmg\n", "/home/me/Downloads/Zorblin.dmg"},
        {"/home/me/Downloads/Zorblin 1.dmg", "/home/me/Downloads/Zorblin 1.dmg"},
        {"/home/me/Downloads/Zorblin.dmg (deleted)\n", ""},
        {"/home/me/odd\nname.dmg\n", ""},
        {"/home/me/bad\xfe.dmg\n", ""},
        {"\n", ""},
        {"", ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.content.toStdString());
        EXPECT_EQ(LoopDeviceDiskImageTool::backingFileFrom(testCase.content), QString::fromUtf8(testCase.path));
    }
}

TEST(LoopDeviceDiskImageTool, TellsTheLoopDeviceOfAMountSource)
{
    const struct
    {
        const char *source;
        const char *device;
    } cases[] = {
        {"/dev/loop0", "loop0"},
        {"/dev/loop12p3", "loop12"},
        {"/dev/loop", ""},
        {"/dev/loop0p", ""},
        {"/dev/loop0x", ""},
        {"/dev/sda1", ""},
        {"loop0", ""},
        {"/dev/mapper/loop0", ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.source);
        EXPECT_EQ(LoopDeviceDiskImageTool::loopDeviceOf(QString::fromUtf8(testCase.source)),
            QString::fromUtf8(testCase.device));
    }
}

TEST(LoopDeviceDiskImageTool, ListsImagesInTheRecordsThePrompterReads)
{
    const QList<LoopDevice> devices = {
        {"loop0", "/home/me/Downloads/Zorblin.dmg"},
        {"loop1", "/home/me/R&D <new>/zorblin-1.4.DMG"},
        {"loop2", "/home/me/Other.dmg"},
        {"loop3", "/home/me/Unmounted-Zorblin.dmg"},
        {"loop4", "/home/me/bell\x07Zorblin.dmg"},
    };
    const QList<Mount> mounts = {
        {"/dev/sda1", "/media/me/Zorblin"},
        {"/dev/loop0", "/media/me/Zorblin"},
        {"/dev/loop1p1", "/media/me/Zorblin 1"},
        {"/dev/loop1p2", "/run/media/me/Zorblin"},
        {"/dev/loop0", "/mnt/copy/Zorblin"},
        {"/dev/loop2", "/media/me/Zorblin2"},
        {"/dev/loop10", "/media/other/Zorblin"},
        {"/dev/loop4", "/media/bell/Zorblin"},
    };
    const QByteArray listing = LoopDeviceDiskImageTool::propertyList(devices, mounts);
    EXPECT_THAT(DiskImageCleanupPrompter::mountedDiskImages(listing),
        ElementsAre(image("/home/me/Downloads/Zorblin.dmg", {"/media/me/Zorblin", "/mnt/copy/Zorblin"}),
            image("/home/me/R&D <new>/zorblin-1.4.DMG", {"/run/media/me/Zorblin"})));
    EXPECT_THAT(
        DiskImageCleanupPrompter::mountedDiskImages(LoopDeviceDiskImageTool::propertyList({}, mounts)), IsEmpty());
}

namespace {

class LoopDeviceSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        attach(QStringLiteral("loop10"), "/home/me/Downloads/Zorblin-10.dmg\n");
        attach(QStringLiteral("loop2"), "/home/me/Downloads/Zorblin-2.dmg\n");
        // Present but not attached: no backing file.
        ASSERT_TRUE(QDir().mkpath(blockDirectory() + QStringLiteral("/loop1/loop")));
        attach(QStringLiteral("sda"), "/home/me/not-a-loop/Zorblin.dmg\n");
        setMountTable({"36 22 7:2 / /media/me/Zorblin rw - hfsplus /dev/loop2 ro",
            "37 22 259:9 / /media/me/two\\040words/Zorblin rw - vfat /dev/loop10p1 rw",
            "38 22 259:10 / -Zorblin rw - vfat /dev/loop10p2 rw",
            "39 22 8:1 / /media/disk/Zorblin rw - ext4 /dev/sda1 rw"});
    }

    QString blockDirectory() const { return m_directory.filePath(QStringLiteral("block")); }
    QString mountTablePath() const { return m_directory.filePath(QStringLiteral("mountinfo")); }

    void attach(const QString &device, const QByteArray &backingFile) const
    {
        writeFile(blockDirectory() + '/' + device + QStringLiteral("/loop/backing_file"), backingFile);
    }

    void setMountTable(const QList<QByteArray> &lines) const
    {
        writeFile(mountTablePath(), lines.isEmpty() ? QByteArray() : lines.join('\n') + '\n');
    }

    LoopDeviceDiskImageTool tool(bool withUdisksctl = true, bool withUmount = true)
    {
        LoopDeviceDiskImageTool::Locations locations;
        locations.blockDevicesDirectory = blockDirectory();
        locations.mountTablePath = mountTablePath();
        locations.udisksctlPath = withUdisksctl ? QStringLiteral("/usr/bin/udisksctl") : QString();
        locations.umountPath = withUmount ? QStringLiteral("/usr/bin/umount") : QString();
        return LoopDeviceDiskImageTool(locations, [this](const QString &program, const QStringList &arguments) {
            m_commands.append(QStringList {program} + arguments);
            const bool succeeds = !m_failingPrograms.contains(program + ' ' + arguments.value(0));
            if (succeeds && !m_mountTableAfterUnmount.isEmpty()
                && (arguments.value(0) == QLatin1String("unmount") || arguments.value(0) == QLatin1String("--"))) {
                setMountTable(m_mountTableAfterUnmount);
            }
            return succeeds;
        });
    }

    QTemporaryDir m_directory;
    QList<QStringList> m_commands;
    QStringList m_failingPrograms;
    QList<QByteArray> m_mountTableAfterUnmount;
};

} // namespace

TEST_F(LoopDeviceSystemTest, InfoListsAttachedLoopDevicesInDeviceOrder)
{
    const std::optional<QByteArray> listing = tool().run({QStringLiteral("info"), QStringLiteral("-plist")});
    ASSERT_TRUE(listing);
    EXPECT_THAT(DiskImageCleanupPrompter::mountedDiskImages(*listing),
        ElementsAre(image("/home/me/Downloads/Zorblin-2.dmg", {"/media/me/Zorblin"}),
            image("/home/me/Downloads/Zorblin-10.dmg", {"/media/me/two words/Zorblin"})));
}

TEST_F(LoopDeviceSystemTest, InfoFailsWithoutTheSystemFilesAndOtherRunsFail)
{
    QFile::remove(mountTablePath());
    EXPECT_EQ(tool().run({QStringLiteral("info"), QStringLiteral("-plist")}), std::nullopt);
    setMountTable({});
    ASSERT_TRUE(QDir(blockDirectory()).removeRecursively());
    EXPECT_EQ(tool().run({QStringLiteral("info"), QStringLiteral("-plist")}), std::nullopt);
    EXPECT_EQ(tool().run({QStringLiteral("info")}), std::nullopt);
    EXPECT_EQ(tool().run({QStringLiteral("detach"), QStringLiteral("/media/me/Zorblin")}), std::nullopt);
    EXPECT_THAT(m_commands, IsEmpty());
}

TEST_F(LoopDeviceSystemTest, DetachUnmountsOnlyLoopMountsAndFreesTheDevice)
{
    const QString udisksctl = QStringLiteral("/usr/bin/udisksctl");
    const QString umount = QStringLiteral("/usr/bin/umount");
    const QList<QByteArray> loop2Gone = {"39 22 8:1 / /media/disk/Zorblin rw - ext4 /dev/sda1 rw"};
    const QList<QByteArray> loop10PartlyGone = {"38 22 259:10 / -Zorblin rw - vfat /dev/loop10p2 rw"};
    const struct
    {
        const char *name;
        QString mountPoint;
        bool withUdisksctl;
        QStringList failingPrograms;
        QList<QByteArray> mountTableAfterUnmount;
        bool detached;
        QList<QStringList> commands;
    } cases[] = {
        {"udisks unmounts, then the unused device is freed", "/media/me/Zorblin", true, {}, loop2Gone, true,
            {{udisksctl, "unmount", "--block-device", "/dev/loop2", "--no-user-interaction"},
                {udisksctl, "loop-delete", "--block-device", "/dev/loop2", "--no-user-interaction"}}},
        {"a device with another volume still mounted stays", "/media/me/two words/Zorblin", true, {}, loop10PartlyGone,
            true, {{udisksctl, "unmount", "--block-device", "/dev/loop10p1", "--no-user-interaction"}}},
        {"umount when udisks refuses", "/media/me/Zorblin", true, {udisksctl + " unmount"}, loop2Gone, true,
            {{udisksctl, "unmount", "--block-device", "/dev/loop2", "--no-user-interaction"},
                {umount, "--", "/media/me/Zorblin"},
                {udisksctl, "loop-delete", "--block-device", "/dev/loop2", "--no-user-interaction"}}},
        {"umount without udisks, a leading dash stays a path", "-Zorblin", false, {}, {}, true,
            {{umount, "--", "-Zorblin"}}},
        {"both refuse", "/media/me/Zorblin", true, {udisksctl + " unmount", umount + " --"}, {}, false,
            {{udisksctl, "unmount", "--block-device", "/dev/loop2", "--no-user-interaction"},
                {umount, "--", "/media/me/Zorblin"}}},
        {"not a loop device", "/media/disk/Zorblin", true, {}, {}, false, {}},
        {"nothing mounted there", "/media/me/Zorblin 1", true, {}, {}, false, {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SetUp();
        m_commands.clear();
        m_failingPrograms = testCase.failingPrograms;
        m_mountTableAfterUnmount = testCase.mountTableAfterUnmount;
        const std::optional<QByteArray> result
            = tool(testCase.withUdisksctl)
                  .run({QStringLiteral("detach"), testCase.mountPoint, QStringLiteral("-quiet")});
        EXPECT_EQ(result.has_value(), testCase.detached);
        EXPECT_EQ(m_commands, testCase.commands);
    }
}

TEST(LoopDeviceDiskImageTool, InfoOnThisSystemIsAPropertyList)
{
    if (!QDir(QStringLiteral("/sys/block")).exists() || !QFile::exists(QStringLiteral("/proc/self/mountinfo"))) {
        GTEST_SKIP() << "no loop devices or mount table to read here";
    }
    const std::optional<QByteArray> listing = LoopDeviceDiskImageTool().run({"info", "-plist"});
    ASSERT_TRUE(listing);
    QXmlStreamReader reader(*listing);
    QStringList elements;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && elements.size() < 4) {
            elements.append(reader.name().toString());
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_THAT(elements, ElementsAre("plist", "dict", "key", "array"));
}
