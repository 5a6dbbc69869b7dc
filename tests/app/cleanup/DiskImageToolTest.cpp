/*
 * Checks how attached disk images are listed and detached, through hdiutil on macOS and loop
 * devices on Linux. The static parsers are fed literal text. HdiutilDiskImageTool runs a shell
 * script put in the place of its program, while LoopDeviceDiskImageTool reads a temporary
 * directory tree and hands its commands to a callback that records them. Both tools yield the same
 * AttachedImage lists, which some tests pass on to DiskImageCleanupPrompter::mountedDiskImages to
 * see what it keeps. The last test reads the loop devices of the running system.
 */
#include "app/cleanup/DiskImageCleanupPrompter.h"
#include "app/cleanup/HdiutilDiskImageTool.h"
#include "app/cleanup/LoopDeviceDiskImageTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Image = DiskImageCleanupPrompter::MountedDiskImage;
using Attached = DiskImageTool::AttachedImage;
using Mount = LoopDeviceDiskImageTool::Mount;
using LoopDevice = LoopDeviceDiskImageTool::LoopDevice;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GoogleTest finds PrintTo by argument-dependent lookup, which searches the namespace of the
// printed type. These overloads therefore stand at global scope; inside the anonymous namespace
// they would not be found.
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

static void PrintTo(const Attached &value, std::ostream *out)
{
    *out << value.imagePath.toStdString() << " at " << value.mountPoints.join(u", ").toStdString();
}

namespace {

// Creates missing parent directories and replaces earlier content, so a test can call it again for
// the same path. A failed ASSERT returns only from this helper: the test is marked as failed, yet
// the caller goes on.
void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // Closing writes out the buffer and releases the file before a test runs it; Linux refuses to
    // execute a file that is still open for writing.
    file.close();
    if (executable) {
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
}

Image image(const QString &path, const QStringList &mountPoints)
{
    return Image {QUrl::fromLocalFile(path), mountPoints};
}

struct ImageSample
{
    QString imagePath;
    // One system entity each; an absent value is an entity without a mount point.
    QList<std::optional<QString>> mountPoints;
};

// An "info" "-plist" listing shaped like the tool's own, with the keys that are not read.
QByteArray hdiutilInfo(const QList<ImageSample> &images)
{
    QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>framework</key>
	<string>671.100.2</string>
	<key>images</key>
	<array>
)");
    // Paths are escaped so that the XML stays well formed: the ampersand and angle brackets in R&D
    // <old> go in as entities and have to come back as plain characters.
    for (const ImageSample &image : images) {
        xml += QStringLiteral(R"(		<dict>
			<key>autodiskmount</key>
			<true/>
			<key>blockcount</key>
			<integer>1342</integer>
			<key>image-encrypted</key>
			<false/>
			<key>image-path</key>
			<string>%1</string>
			<key>image-type</key>
			<string>UDIF read-only compressed (zlib)</string>
			<key>system-entities</key>
			<array>
)")
                   .arg(image.imagePath.toHtmlEscaped());
        int slice = 0;
        for (const std::optional<QString> &mountPoint : image.mountPoints) {
            xml += QStringLiteral(
                "\t\t\t\t<dict>\n\t\t\t\t\t<key>dev-entry</key>\n\t\t\t\t\t<string>/dev/disk4s%1</string>\n")
                       .arg(++slice);
            if (mountPoint) {
                xml += QStringLiteral("\t\t\t\t\t<key>mount-point</key>\n\t\t\t\t\t<string>%1</string>\n")
                           .arg(mountPoint->toHtmlEscaped());
            }
            xml += QStringLiteral("\t\t\t\t\t<key>potentially-mountable</key>\n\t\t\t\t\t<true/>\n\t\t\t\t</dict>\n");
        }
        xml += QStringLiteral("\t\t\t</array>\n\t\t\t<key>writeable</key>\n\t\t\t<false/>\n\t\t</dict>\n");
    }
    xml += QStringLiteral("\t</array>\n\t<key>vendor</key>\n\t<string>Apple</string>\n</dict>\n</plist>\n");
    return xml.toUtf8();
}

// A listing around hand-written "images" content.
QByteArray infoWithImages(const char *imagesValue)
{
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>images</key>)")
        + imagesValue + QByteArrayLiteral("</dict></plist>");
}

QByteArray entryWithEntities(const char *entitiesValue)
{
    // The temporary byte array lives until the end of this full expression, so the pointer from
    // constData() stays valid while infoWithImages copies from it.
    return infoWithImages((QByteArrayLiteral(R"(<array><dict><key>image-path</key><string>/Users/me/Zorblin.dmg</string>
<key>system-entities</key>)")
        + entitiesValue + QByteArrayLiteral("</dict></array>"))
                              .constData());
}

} // namespace

// Both calls go through a real child process. attachedImages() runs the program with info -plist
// and parses its standard output, detach() runs it with the mount point and -quiet, and both fail
// unless the process starts and exits with 0.
TEST(HdiutilDiskImageTool, RunsTheProgramWithItsArgumentsAndKeepsOnlyASuccessfulAnswer)
{
    QTemporaryDir directory;
    const QString marker = directory.filePath(QStringLiteral("marker"));
    const QString argumentsFile = directory.filePath(QStringLiteral("arguments"));
    const QString listingFile = directory.filePath(QStringLiteral("listing"));
    writeFile(listingFile, hdiutilInfo({{"/Users/me/Downloads/Zorblin.dmg", {std::nullopt, "/Volumes/Zorblin"}}}));
    // Each argument on a line of its own, then the listing for "info".
    const QByteArray recordArguments
        = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + QFile::encodeName(argumentsFile) + "'\n";
    // For detach the test before && is false and nothing is printed. The script still carries on
    // to its last line, which decides how the process ends.
    const QByteArray printListing = "[ \"$1\" = info ] && cat '" + QFile::encodeName(listingFile) + "'\n";
    const struct
    {
        const char *name;
        QByteArray script;
        // Expected outcome of both calls. The failing scripts print the complete listing first, so
        // a null result shows that the exit state outweighs readable output.
        bool succeeds;
    } cases[] = {
        {"success, with noise on standard error",
            "#!/bin/sh\n" + recordArguments + printListing + "echo noise >&2\nexit 0\n", true},
        {"exit status not zero", "#!/bin/sh\n" + recordArguments + printListing + "exit 3\n", false},
        {"killed by a signal", "#!/bin/sh\n" + recordArguments + printListing + "kill -KILL $$\n", false},
        {"cannot be started", QByteArray(), false},
    };
    // Holds spaces and shell syntax. Passed as one argument it stays plain text; parsed by a
    // shell, touch would create the marker file.
    const QString mountPoint = "/Volumes/My Zorblin; touch " + marker + " $(id)";
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString program = directory.filePath(QStringLiteral("hdiutil"));
        // The cases share one directory. A leftover script would let the last case start, and
        // since scripts append to the arguments file, old lines would mix with new ones.
        QFile::remove(program);
        QFile::remove(argumentsFile);
        if (!testCase.script.isEmpty()) {
            writeFile(program, testCase.script, true);
        }
        HdiutilDiskImageTool tool(program);
        const std::optional<QList<Attached>> images = tool.attachedImages();
        const bool detached = tool.detach(mountPoint);

        if (testCase.succeeds) {
            EXPECT_EQ(images, (QList<Attached> {{"/Users/me/Downloads/Zorblin.dmg", {"/Volumes/Zorblin"}}}));
        } else {
            EXPECT_EQ(images, std::nullopt);
        }
        EXPECT_EQ(detached, testCase.succeeds);
        QFile arguments(argumentsFile);
        if (testCase.script.isEmpty()) {
            EXPECT_FALSE(arguments.exists());
        } else {
            ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
            EXPECT_EQ(arguments.readAll(), "info\n-plist\ndetach\n" + QFile::encodeName(mountPoint) + "\n-quiet\n");
        }
        EXPECT_FALSE(QFile::exists(marker));
    }
}

// Separates two kinds of bad input. When the text is no complete property list with a dictionary
// at the top, the result is null; when the dictionary is readable but holds no usable images
// array, the result is an empty list.
TEST(HdiutilDiskImageTool, ReadsTheAttachedImagesFromTheInfoListing)
{
    const QString downloads = QStringLiteral("/Users/me/Downloads/");
    const QString volume = QStringLiteral("/Volumes/Zorblin");
    // Damage is contained at different levels. An entry without a string path is dropped alone and
    // a non-string mount point is passed over alone, but one non-dictionary element empties the
    // whole array it stands in: for entities the image remains without mount points, for images
    // nothing remains. The cut-off case keeps the first 600 bytes, so its root element is never
    // closed.
    const struct
    {
        const char *name;
        QByteArray info;
        std::optional<QList<Attached>> expected;
    } cases[] = {
        {"mounted image with a whole-disk entity", hdiutilInfo({{downloads + "Zorblin.dmg", {std::nullopt, volume}}}),
            QList<Attached> {{downloads + "Zorblin.dmg", {volume}}}},
        {"entries and mount points keep the listed order",
            hdiutilInfo({{downloads + "Zorblin-2.dmg", {volume, "/Volumes/Zorblin 1"}}, {downloads + "Other.dmg", {}},
                {"/Users/me/R&D <old>/Zorblin.dmg", {"/Volumes/b/Zorblin"}}}),
            QList<Attached> {{downloads + "Zorblin-2.dmg", {volume, "/Volumes/Zorblin 1"}},
                {downloads + "Other.dmg", {}}, {"/Users/me/R&D <old>/Zorblin.dmg", {"/Volumes/b/Zorblin"}}}},
        {"image without a mounted volume", hdiutilInfo({{downloads + "Zorblin.dmg", {std::nullopt}}}),
            QList<Attached> {{downloads + "Zorblin.dmg", {}}}},
        {"entry whose image path is not a string",
            infoWithImages(R"(<array><dict><key>image-path</key><integer>4</integer>
<key>system-entities</key><array><dict><key>mount-point</key><string>/Volumes/Zorblin</string></dict></array></dict>
<dict><key>image-path</key><string>/Users/me/Zorblin.dmg</string>
<key>system-entities</key><array><dict><key>mount-point</key><string>/Volumes/Zorblin</string></dict></array></dict></array>)"),
            QList<Attached> {{"/Users/me/Zorblin.dmg", {volume}}}},
        {"mount point that is not a string is passed over",
            entryWithEntities(R"(<array><dict><key>mount-point</key><true/></dict>
<dict><key>mount-point</key><string>/Volumes/Zorblin</string></dict></array>)"),
            QList<Attached> {{"/Users/me/Zorblin.dmg", {volume}}}},
        {"entities that are not a list",
            entryWithEntities(R"(<dict><key>mount-point</key><string>/Volumes/Zorblin</string></dict>)"),
            QList<Attached> {{"/Users/me/Zorblin.dmg", {}}}},
        {"entities with an element that is not a dictionary",
            entryWithEntities(
                R"(<array><string>x</string><dict><key>mount-point</key><string>/Volumes/Zorblin</string></dict></array>)"),
            QList<Attached> {{"/Users/me/Zorblin.dmg", {}}}},
        {"images with an element that is not a dictionary",
            infoWithImages(R"(<array><string>x</string><dict><key>image-path</key><string>/Users/me/Zorblin.dmg</string>
<key>system-entities</key><array><dict><key>mount-point</key><string>/Volumes/Zorblin</string></dict></array></dict></array>)"),
            QList<Attached> {}},
        {"images that are not a list", infoWithImages("<dict/>"), QList<Attached> {}},
        {"no images key",
            QByteArrayLiteral("<plist version=\"1.0\"><dict><key>vendor</key><string>Apple</string></dict></plist>"),
            QList<Attached> {}},
        {"top level is a list", QByteArrayLiteral("<plist version=\"1.0\"><array><dict/></array></plist>"),
            std::nullopt},
        {"top level is a string", QByteArrayLiteral("<plist version=\"1.0\"><string>images</string></plist>"),
            std::nullopt},
        {"empty output", QByteArray(), std::nullopt},
        {"not XML", QByteArrayLiteral("hdiutil: info failed - Resource busy\n"), std::nullopt},
        {"cut off", hdiutilInfo({{downloads + "Zorblin.dmg", {volume}}}).left(600), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(HdiutilDiskImageTool::attachedImagesFrom(testCase.info), testCase.expected);
    }
}

// Eleven lines go in and five mounts come out, in table order. Left out are the mount of the
// subdirectory /Applications, the name with a tab, the name that is not UTF-8, the line that ends
// at the dash, the garbage line and the empty one.
TEST(LoopDeviceDiskImageTool, ReadsVolumeMountsFromTheMountTable)
{
    // The number of optional fields before the lone dash varies: none, shared:1, or shared:121
    // master:3. The source is therefore the second field after the dash, not a fixed column. Octal
    // escapes take exactly three digits, so \0401 is a space followed by the digit 1, and \134 is
    // a backslash.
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

// A single trailing newline is removed and may be missing. Content that gives no usable path
// yields an empty string: a name with a newline inside, bytes that are not UTF-8, or the (deleted)
// suffix Linux adds when the backing file has been unlinked.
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

// The whole source has to match: /dev/loop, digits, and optionally p with further digits. The
// partition is dropped, so /dev/loop12p3 gives loop12, while /dev/loop0p and /dev/loop0x give an
// empty string rather than loop0.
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

// Joins two lists by device name. Images keep the order of the devices and mount points the order
// of the mounts, so loop1 collects loop1p1 and loop1p2, and loop3 stays in the list without
// mounts.
TEST(LoopDeviceDiskImageTool, ListsEachDeviceWithItsMountsAsTheImagesThePrompterReads)
{
    // The path of loop4 holds a control character, so that image is missing from the result
    // although its device is mounted.
    const QList<LoopDevice> devices = {
        {"loop0", "/home/me/Downloads/Zorblin.dmg"},
        {"loop1", "/home/me/R&D <new>/zorblin-1.4.DMG"},
        {"loop2", "/home/me/Other.dmg"},
        {"loop3", "/home/me/Unmounted-Zorblin.dmg"},
        {"loop4", "/home/me/bell\x07Zorblin.dmg"},
    };
    // The source /dev/loop10 has no device in the list; matching by prefix would give its mount to
    // loop1. /dev/sda1 shares a mount point with loop0 but adds nothing.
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
    const QList<Attached> listing = LoopDeviceDiskImageTool::attachedImagesOf(devices, mounts);
    EXPECT_THAT(listing,
        ElementsAre(Attached {"/home/me/Downloads/Zorblin.dmg", {"/media/me/Zorblin", "/mnt/copy/Zorblin"}},
            Attached {"/home/me/R&D <new>/zorblin-1.4.DMG", {"/media/me/Zorblin 1", "/run/media/me/Zorblin"}},
            Attached {"/home/me/Other.dmg", {"/media/me/Zorblin2"}}, Attached {"/home/me/Unmounted-Zorblin.dmg", {}}));
    // The prompter narrows the list: the mount point ending in "Zorblin 1" is not kept, so the
    // second image retains one of its two, and Other.dmg and the unmounted image go entirely.
    EXPECT_THAT(DiskImageCleanupPrompter::mountedDiskImages(listing),
        ElementsAre(image("/home/me/Downloads/Zorblin.dmg", {"/media/me/Zorblin", "/mnt/copy/Zorblin"}),
            image("/home/me/R&D <new>/zorblin-1.4.DMG", {"/run/media/me/Zorblin"})));
    EXPECT_THAT(LoopDeviceDiskImageTool::attachedImagesOf({}, mounts), IsEmpty());
}

namespace {

// Gives the loop device tool a small system layout: files such as block/loop2/loop/backing_file
// for attached images and a mountinfo file for mounts. Commands are not executed; the runner
// records them, decides their success and may rewrite the mount table as an unmount would.
class LoopDeviceSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        // loop10 is created before loop2 and also sorts before it as text, so a listing with loop2
        // first has to order by number.
        attach(QStringLiteral("loop10"), "/home/me/Downloads/Zorblin-10.dmg\n");
        attach(QStringLiteral("loop2"), "/home/me/Downloads/Zorblin-2.dmg\n");
        // Present but not attached: no backing file.
        ASSERT_TRUE(QDir().mkpath(blockDirectory() + QStringLiteral("/loop1/loop")));
        // The name does not begin with loop, so this device stays out of the listing despite its
        // backing file.
        attach(QStringLiteral("sda"), "/home/me/not-a-loop/Zorblin.dmg\n");
        // loop2 is mounted whole, while loop10 has two mounted partitions. One of their mount
        // points begins with a dash, which a command could mistake for an option.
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

    // An empty list writes an empty file, which is a readable table without mounts. That differs
    // from a missing file, on which listing fails.
    void setMountTable(const QList<QByteArray> &lines) const
    {
        writeFile(mountTablePath(), lines.isEmpty() ? QByteArray() : lines.join('\n') + '\n');
    }

    // A false argument leaves that program's path empty, and the tool then does without the
    // program. The runner captures this fixture, so the returned tool must not outlive it.
    LoopDeviceDiskImageTool tool(bool withUdisksctl = true, bool withUmount = true, bool withLosetup = true)
    {
        LoopDeviceDiskImageTool::Locations locations;
        locations.blockDevicesDirectory = blockDirectory();
        locations.mountTablePath = mountTablePath();
        locations.udisksctlPath = withUdisksctl ? QStringLiteral("/usr/bin/udisksctl") : QString();
        locations.umountPath = withUmount ? QStringLiteral("/usr/bin/umount") : QString();
        locations.losetupPath = withLosetup ? QStringLiteral("/usr/sbin/losetup") : QString();
        return LoopDeviceDiskImageTool(locations, [this](const QString &program, const QStringList &arguments) {
            m_commands.append(QStringList {program} + arguments);
            // Keyed by program and first argument, so "/usr/bin/udisksctl loop-delete" can fail
            // while the same program's unmount succeeds.
            const bool succeeds = !m_failingPrograms.contains(program + ' ' + arguments.value(0));
            // umount is recognised by its first argument --, udisksctl by unmount. The new table
            // has to be in place before the runner returns, since whether the device gets freed
            // depends on the mounts left in it.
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
    // Empty means that the table stays as it is, not that every mount is gone.
    QList<QByteArray> m_mountTableAfterUnmount;
};

} // namespace

TEST_F(LoopDeviceSystemTest, ListsAttachedLoopDevicesInDeviceOrder)
{
    const std::optional<QList<Attached>> listing = tool().attachedImages();
    ASSERT_TRUE(listing);
    // The escape \040 is decoded to a space, and both partitions of loop10 end up under its one
    // image. loop1, without a backing file, and sda are absent.
    EXPECT_THAT(*listing,
        ElementsAre(Attached {"/home/me/Downloads/Zorblin-2.dmg", {"/media/me/Zorblin"}},
            Attached {"/home/me/Downloads/Zorblin-10.dmg", {"/media/me/two words/Zorblin", "-Zorblin"}}));
    EXPECT_THAT(DiskImageCleanupPrompter::mountedDiskImages(*listing),
        ElementsAre(image("/home/me/Downloads/Zorblin-2.dmg", {"/media/me/Zorblin"}),
            image("/home/me/Downloads/Zorblin-10.dmg", {"/media/me/two words/Zorblin"})));
}

TEST_F(LoopDeviceSystemTest, ListingFailsWithoutTheSystemFiles)
{
    QFile::remove(mountTablePath());
    EXPECT_EQ(tool().attachedImages(), std::nullopt);
    // The table is readable again, though empty, so the second failure can come only from the
    // missing block directory.
    setMountTable({});
    ASSERT_TRUE(QDir(blockDirectory()).removeRecursively());
    EXPECT_EQ(tool().attachedImages(), std::nullopt);
    EXPECT_THAT(m_commands, IsEmpty());
}

// detach() looks up the mount point in the table, unmounts it with udisksctl or else umount, then
// frees the loop device if none of its volumes is still mounted, with udisksctl or else losetup.
// Its result reports the unmounting alone: a failed losetup still gives true.
TEST_F(LoopDeviceSystemTest, DetachUnmountsOnlyLoopMountsAndFreesTheDevice)
{
    const QString udisksctl = QStringLiteral("/usr/bin/udisksctl");
    const QString umount = QStringLiteral("/usr/bin/umount");
    const QString losetup = QStringLiteral("/usr/sbin/losetup");
    // Both tables are what remains after an unmount. With loop2Gone no loop2 source is left and
    // the device is freed; with loop10PartlyGone, loop10p2 keeps loop10 in use, so no loop-delete
    // follows.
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
        // The exact commands in order. udisksctl is given the mounted partition, such as
        // /dev/loop10p1, while umount gets the mount point after --, which keeps -Zorblin from
        // being read as an option. An empty list means that nothing was run.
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
        {"umount and losetup without udisks", "/media/me/Zorblin", false, {}, loop2Gone, true,
            {{umount, "--", "/media/me/Zorblin"}, {losetup, "--detach", "/dev/loop2"}}},
        {"losetup when udisks cannot free the device", "/media/me/Zorblin", true, {udisksctl + " loop-delete"},
            loop2Gone, true,
            {{udisksctl, "unmount", "--block-device", "/dev/loop2", "--no-user-interaction"},
                {udisksctl, "loop-delete", "--block-device", "/dev/loop2", "--no-user-interaction"},
                {losetup, "--detach", "/dev/loop2"}}},
        {"a failed losetup still leaves the volume unmounted", "/media/me/Zorblin", false, {losetup + " --detach"},
            loop2Gone, true, {{umount, "--", "/media/me/Zorblin"}, {losetup, "--detach", "/dev/loop2"}}},
        {"both refuse", "/media/me/Zorblin", true, {udisksctl + " unmount", umount + " --"}, {}, false,
            {{udisksctl, "unmount", "--block-device", "/dev/loop2", "--no-user-interaction"},
                {umount, "--", "/media/me/Zorblin"}}},
        {"not a loop device", "/media/disk/Zorblin", true, {}, {}, false, {}},
        {"nothing mounted there", "/media/me/Zorblin 1", true, {}, {}, false, {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // GoogleTest calls SetUp once per test, so it is called again here to restore the mount
        // table that the previous case may have rewritten.
        SetUp();
        m_commands.clear();
        m_failingPrograms = testCase.failingPrograms;
        m_mountTableAfterUnmount = testCase.mountTableAfterUnmount;
        EXPECT_EQ(tool(testCase.withUdisksctl).detach(testCase.mountPoint), testCase.detached);
        EXPECT_EQ(m_commands, testCase.commands);
    }
}

// Runs against whatever the machine has attached, so it checks only what holds for any content:
// the listing succeeds, even if empty, and its paths are absolute.
TEST(LoopDeviceDiskImageTool, ListsTheLoopDevicesOfThisSystem)
{
    if (!QDir(QStringLiteral("/sys/block")).exists() || !QFile::exists(QStringLiteral("/proc/self/mountinfo"))) {
        GTEST_SKIP() << "no loop devices or mount table to read here";
    }
    const std::optional<QList<Attached>> listing = LoopDeviceDiskImageTool().attachedImages();
    ASSERT_TRUE(listing);
    for (const Attached &attached : *listing) {
        SCOPED_TRACE(attached.imagePath.toStdString());
        EXPECT_TRUE(QDir::isAbsolutePath(attached.imagePath));
        for (const QString &mountPoint : attached.mountPoints) {
            EXPECT_TRUE(QDir::isAbsolutePath(mountPoint)) << mountPoint.toStdString();
        }
    }
}
