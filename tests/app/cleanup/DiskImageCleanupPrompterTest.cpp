/*
 * Tests how installer disk images are recognised, identified and offered for the trash. The first
 * tests pass tables of values to functions that need no prompter object. The later ones run the
 * complete flow through a fixture that supplies fakes for the image tool, the trash, the alerts
 * and the waiting, plus a settings file in a temporary directory. There the prompter waits, lists
 * the attached images, offers the newest match and, if told to move it, trashes the file before it
 * detaches the volumes. The answer is stored as path and modification time, which lets tests with
 * several launches check what is remembered.
 */
#include "app/cleanup/DiskImageCleanupPrompter.h"

#include "platform/DefaultsStore.h"
#include "tests/support/FakeCleanupAlerts.h"
#include "tests/support/FakeDiskImageTool.h"
#include "tests/support/FakeTrash.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

using Image = DiskImageCleanupPrompter::MountedDiskImage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The flow tests read, seed and clear this entry, so it has to be the key under which the prompter
// stores its answer.
const QString kPromptKey = QStringLiteral("installCleanup.lastPromptedDiskImage");

using Attached = DiskImageTool::AttachedImage;

struct FilterCase
{
    const char *name;
    QList<Attached> attached;
    // Holds just the matching mount points of each image, which can be fewer than were attached.
    QList<Image> expected;
};

// Takes a plain path and lets QUrl do the escaping, so that names with spaces, ampersands or angle
// brackets can be written as they are.
Image image(const QString &path, const QStringList &mountPoints)
{
    return Image {QUrl::fromLocalFile(path), mountPoints};
}

} // namespace

// Stands outside the unnamed namespace because gtest finds it through the argument's type, and
// that lookup does not reach into unnamed namespaces.
static void PrintTo(const QString &value, std::ostream *out)
{
    *out << '"' << value.toStdString() << '"';
}

static void PrintTo(const Image &value, std::ostream *out)
{
    *out << value.imageURL.toLocalFile().toStdString() << " at " << value.mountPoints.join(u", ").toStdString();
}

// An image counts if its extension is dmg and its stem contains the name, both in any case, and at
// least one mount point ends in exactly "Zorblin". Mount points that fail the test are dropped: of
// "/Volumes/Zorblin", "/Volumes/Zorblin 1" and "/mnt/b/Zorblin" the first and third remain. An
// image left with none is dropped as a whole.
TEST(DiskImageCleanupPrompter, FindsInstallerImagesAmongTheAttachedImages)
{
    const QString downloads = QStringLiteral("/Users/me/Downloads/");
    const QString volume = QStringLiteral("/Volumes/Zorblin");
    const QList<FilterCase> cases = {
        {"extension and stem ignore case", {{downloads + "zorblin-1.4.DMG", {volume}}},
            {image(downloads + "zorblin-1.4.DMG", {volume})}},
        {"stem only has to contain the name", {{downloads + "MyZORBLINcopy.dmg", {volume}}},
            {image(downloads + "MyZORBLINcopy.dmg", {volume})}},
        {"mount point other than the volume name", {{downloads + "zorblin-1.4.DMG", {"/Volumes/Zorblin 1"}}}, {}},
        {"mount point name is case-sensitive", {{downloads + "Zorblin.dmg", {"/Volumes/zorblin"}}}, {}},
        {"mount point with a trailing slash", {{downloads + "Zorblin.dmg", {"/Volumes/Zorblin/"}}},
            {image(downloads + "Zorblin.dmg", {"/Volumes/Zorblin/"})}},
        {"other image at the volume", {{downloads + "Other.dmg", {volume}}}, {}},
        {"not a disk image", {{downloads + "Zorblin.iso", {volume}}}, {}},
        {"name is only an extension", {{downloads + ".dmg", {volume}}}, {}},
        {"image without a mounted volume", {{downloads + "Zorblin.dmg", {}}}, {}},
        {"two matching mount points keep their order",
            {{downloads + "Zorblin.dmg", {"/Volumes/Zorblin", "/Volumes/Zorblin 1", "/mnt/b/Zorblin"}}},
            {image(downloads + "Zorblin.dmg", {"/Volumes/Zorblin", "/mnt/b/Zorblin"})}},
        {"entries keep the listed order and skip the rest",
            {{downloads + "Zorblin-2.dmg", {volume}}, {downloads + "Other.dmg", {volume}},
                {"/Users/me/R&D <old>/Zorblin.dmg", {"/Volumes/b/Zorblin"}}},
            {image(downloads + "Zorblin-2.dmg", {volume}),
                image("/Users/me/R&D <old>/Zorblin.dmg", {"/Volumes/b/Zorblin"})}},
        {"nothing attached", {}, {}},
    };
    for (const FilterCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(DiskImageCleanupPrompter::mountedDiskImages(testCase.attached), testCase.expected);
    }
}

// The path is cleaned before it is compared: "/Applications//Games/./Zorblin.app/" counts as
// installed, while "/Applications/../Volumes/Zorblin/Zorblin.app" leads out of the folder and does
// not. The bundle may lie at any depth below a folder, but its name must match exactly, including
// case. "/ApplicationsOld" shows that a shared text prefix is not enough.
TEST(DiskImageCleanupPrompter, IsInstalledOnlyAsTheBundleBelowAnApplicationsFolder)
{
    // One folder has a trailing slash and the other has none, since both forms must work.
    const QStringList folders = {QStringLiteral("/home/me/Applications"), QStringLiteral("/Applications/")};
    const struct
    {
        const char *path;
        bool installed;
    } cases[] = {
        {"/Applications/Zorblin.app", true},
        {"/Applications/Games/Zorblin.app", true},
        {"/home/me/Applications/Zorblin.app", true},
        {"/Applications//Games/./Zorblin.app/", true},
        {"/Volumes/Zorblin/Zorblin.app", false},
        {"/Applications/Zorblin 2.app", false},
        {"/Applications/zorblin.app", false},
        {"/ApplicationsOld/Zorblin.app", false},
        {"/Applications/../Volumes/Zorblin/Zorblin.app", false},
        {"/home/me/Downloads/Zorblin.app", false},
        {"/Zorblin.app", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(DiskImageCleanupPrompter::isInstalledInApplications(
                      QUrl::fromLocalFile(QString::fromUtf8(testCase.path)), folders),
            testCase.installed);
    }
}

// A last component "bin" is removed, with or without a trailing slash. A directory that does not
// end in it is taken as the bundle itself.
TEST(DiskImageCleanupPrompter, BundleIsTheInstallDirectoryAboveBin)
{
    const struct
    {
        const char *programDirectory;
        const char *bundle;
    } cases[] = {
        {"/home/me/Applications/Zorblin.app/bin", "/home/me/Applications/Zorblin.app"},
        {"/Applications/Zorblin.app/bin/", "/Applications/Zorblin.app"},
        {"/Applications/Zorblin.app", "/Applications/Zorblin.app"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.programDirectory);
        EXPECT_EQ(DiskImageCleanupPrompter::bundleURLForProgramDirectory(QString::fromUtf8(testCase.programDirectory)),
            QUrl::fromLocalFile(QString::fromUtf8(testCase.bundle)));
    }
}

// The text becomes part of a stored identifier, so one value must give one spelling. It has at
// least one digit after the point and no exponent: 1e-7 becomes 0.0000001 and 1e20 is written out
// in full. 0.1 + 0.2 needs all its 17 digits, because a shorter text would read back as a
// different double.
TEST(DiskImageCleanupPrompter, WritesSecondsAsTheShortestDecimalThatReadsBack)
{
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {1718012345.25, "1718012345.25"},
        {1718012345.0, "1718012345.0"},
        {1718012345.123, "1718012345.123"},
        {DiskImageCleanupPrompter::kDistantPastSeconds, "-62135769600.0"},
        {0.0, "0.0"},
        {-0.5, "-0.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "0.0000001"},
        {1e20, "100000000000000000000.0"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        const QString text = DiskImageCleanupPrompter::secondsText(testCase.seconds);
        EXPECT_EQ(text, QString::fromLatin1(testCase.text));
        // An exact comparison is meant here, as the text has to give back the same double.
        EXPECT_EQ(text.toDouble(), testCase.seconds);
    }
}

TEST(DiskImageCleanupPrompter, IdentifierIsThePathAndTheModificationTime)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("Zorblin.dmg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // setFileTime works only on an open file, so it comes before close. Nothing has been written,
    // so closing has no data to flush that would change the time again.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(1718012345250, Qt::UTC), QFileDevice::FileModificationTime));
    file.close();

    // 1718012345250 milliseconds are 1718012345.25 seconds, so the fraction has to survive.
    EXPECT_EQ(DiskImageCleanupPrompter::promptIdentifier(image(path, {"/Volumes/Zorblin"})),
        path + QStringLiteral("|1718012345.25"));
    // A file whose time cannot be read still gets an identifier, with kDistantPastSeconds as its
    // time.
    const QString missing = directory.filePath(QStringLiteral("gone/Zorblin.dmg"));
    EXPECT_EQ(DiskImageCleanupPrompter::promptIdentifier(image(missing, {"/Volumes/Zorblin"})),
        missing + QStringLiteral("|-62135769600.0"));
}

namespace {

// Holds what outlasts a single launch: the settings, the fakes and the image file. Tests change
// these members, call launch, and then read the fakes and the stored answer.
class DiskImageCleanupFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_imagePath = createImage(QStringLiteral("Zorblin.dmg"), 1718012345250);
        // The middle mount point does not end in the exact name, so a correct run leaves it
        // attached and detaches the other two.
        m_tool->setAttachedImages(
            QList<Attached> {{m_imagePath, {"/Volumes/Zorblin", "/Volumes/Zorblin 1", "/mnt/Zorblin"}}});
    }

    // Calling it again with the same name truncates the file and gives it the new time, which is
    // how tests imitate a fresh download to the same path. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QString createImage(const QString &name, qint64 modifiedMilliseconds) const
    {
        const QString path = m_directory.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("koly");
        // Written out first: a later flush would set the time to now.
        file.flush();
        EXPECT_TRUE(file.setFileTime(
            QDateTime::fromMSecsSinceEpoch(modifiedMilliseconds, Qt::UTC), QFileDevice::FileModificationTime));
        return path;
    }

    // Reads the members anew at each call, so a test may replace a fake or the bundle path between
    // launches.
    DiskImageCleanupPrompter::Platform platform()
    {
        DiskImageCleanupPrompter::Platform platform;
        platform.bundleURL = QUrl::fromLocalFile(m_bundlePath);
        platform.applicationsFolders = {QStringLiteral("/Applications")};
        platform.diskImageTool = m_tool;
        platform.trash = m_trash;
        platform.alerts = m_alerts;
        // Records the requested wait and answers with zero in place of the requested length. The
        // lambda uses the fixture, which therefore has to outlive the prompter.
        platform.sleepTiming = [this](std::chrono::nanoseconds requested) {
            m_requestedSleeps.append(requested);
            return std::chrono::nanoseconds(0);
        };
        return platform;
    }

    // One launch of the program: schedules the check and lets it run to its end.
    void launch(AppLanguage language = AppLanguage::english)
    {
        // A new prompter for each launch, so only the settings and the fakes carry anything over
        // to the next one.
        DiskImageCleanupPrompter prompter(m_defaults, platform());
        const MainThreadTask task = prompter.schedulePromptIfNeeded(LocalizedStrings(language));
        // The task is invalid if no check was scheduled, and then there is nothing to wait for.
        if (task.isValid()) {
            // qWaitFor keeps the event loop running, which the parts of the task on the main
            // thread need in order to proceed. The limit of 60000 milliseconds turns a hang into a
            // failure.
            EXPECT_TRUE(QTest::qWaitFor([&] { return task.isFinished(); }, 60000));
        }
        QCoreApplication::processEvents();
    }

    // Empty if nothing was stored, which the tests tell apart from a stored text.
    [[nodiscard]] std::optional<QString> stored() const { return m_defaults.stringForKey(kPromptKey); }

    // Must stay ahead of m_defaults, whose initialiser takes its file path from this directory.
    QTemporaryDir m_directory;
    QString m_bundlePath = QStringLiteral("/Applications/Zorblin.app");
    QString m_imagePath;
    DefaultsStore m_defaults {m_directory.filePath(QStringLiteral("config/defaults.json"))};
    // Ownership of the fakes is shared with the prompter, so their records can still be read after
    // it is gone.
    std::shared_ptr<FakeDiskImageTool> m_tool = std::make_shared<FakeDiskImageTool>();
    std::shared_ptr<FakeTrash> m_trash = std::make_shared<FakeTrash>();
    std::shared_ptr<FakeCleanupAlerts> m_alerts = std::make_shared<FakeCleanupAlerts>();
    QList<std::chrono::nanoseconds> m_requestedSleeps;
};

// The message names the file without its directory. The order of the buttons matters, as the first
// one, answered by kFirstButtonResponse, is the one that moves the file.
void expectOffer(const FakeCleanupAlerts::Alert &alert)
{
    EXPECT_EQ(alert.style, CleanupAlerts::Style::informational);
    EXPECT_EQ(alert.messageText, QStringLiteral("Move Zorblin.dmg to Trash?"));
    EXPECT_EQ(alert.informativeText,
        QStringLiteral(
            "Zorblin has been copied to Applications. You can move the downloaded disk image to Trash now."));
    EXPECT_THAT(alert.buttons, ElementsAre(QStringLiteral("Move to Trash"), QStringLiteral("Keep")));
}

} // namespace

TEST_F(DiskImageCleanupFlowTest, WaitsAMomentThenListsImagesOffTheMainThread)
{
    QThread *infoThread = nullptr;
    QList<std::chrono::nanoseconds> sleepsBeforeInfo;
    // Runs inside the tool's call and so sees the thread that made it. The sleeps are copied at
    // this point to show that the wait came before the call and not after it.
    m_tool->setOnCall([&](const QString &) {
        infoThread = QThread::currentThread();
        sleepsBeforeInfo = m_requestedSleeps;
    });
    launch();
    // Durations compare across units, so 1500 milliseconds match the recorded nanoseconds.
    EXPECT_THAT(sleepsBeforeInfo, ElementsAre(std::chrono::milliseconds(1500)));
    EXPECT_NE(infoThread, nullptr);
    EXPECT_NE(infoThread, QCoreApplication::instance()->thread());
}

TEST_F(DiskImageCleanupFlowTest, AnswersAreRememberedOrNotAsTheyShouldBe)
{
    // Keeping leaves the file in place, so the identifier carries its modification time.
    const QString whenKept = m_imagePath + QStringLiteral("|1718012345.25");
    // After a move the identifier is still expected at the old path, where no file is left to read
    // a time from, so the time is the distant past.
    const QString whenMoved = m_imagePath + QStringLiteral("|-62135769600.0");
    const struct
    {
        const char *name;
        int response;
        bool trashFails;
        // Empty for the failed move: nothing may be remembered, or the image would not be offered
        // again.
        std::optional<QString> stored;
        bool moved;
        bool failureShown;
    } cases[] = {
        {"keep", CleanupAlerts::kFirstButtonResponse + 1, false, whenKept, false, false},
        {"closed without a button", CleanupAlerts::kNoButtonResponse, false, whenKept, false, false},
        {"move", CleanupAlerts::kFirstButtonResponse, false, whenMoved, true, false},
        {"move that fails", CleanupAlerts::kFirstButtonResponse, true, std::nullopt, false, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // An earlier row may have moved the file away, so each row makes it again with the same
        // time.
        m_imagePath = createImage(QStringLiteral("Zorblin.dmg"), 1718012345250);
        m_defaults.removeObjectForKey(kPromptKey);
        // New fakes give each row empty records, so the counts below belong to that row alone.
        m_trash = std::make_shared<FakeTrash>();
        m_trash->setFails(testCase.trashFails);
        m_alerts = std::make_shared<FakeCleanupAlerts>();
        m_alerts->answerNext(testCase.response);
        m_tool = std::make_shared<FakeDiskImageTool>();
        m_tool->setAttachedImages(
            QList<Attached> {{m_imagePath, {"/Volumes/Zorblin", "/Volumes/Zorblin 1", "/mnt/Zorblin"}}});
        QList<bool> imageExistedAtDetach;
        m_tool->setOnCall([&](const QString &mountPoint) {
            // The handler also runs for calls without a mount point, which are not detaches and
            // are left out.
            if (!mountPoint.isEmpty()) {
                imageExistedAtDetach.append(QFile::exists(m_imagePath));
            }
        });

        launch();

        // A failed move adds a warning after the offer. ASSERT ends the test here if the count is
        // wrong, before the list is indexed.
        ASSERT_EQ(m_alerts->shown().size(), testCase.failureShown ? 2 : 1);
        expectOffer(m_alerts->shown()[0]);
        if (testCase.failureShown) {
            const FakeCleanupAlerts::Alert &failure = m_alerts->shown()[1];
            EXPECT_EQ(failure.style, CleanupAlerts::Style::warning);
            EXPECT_EQ(failure.messageText, QStringLiteral("Couldn’t move disk image"));
            EXPECT_EQ(failure.informativeText,
                QStringLiteral("Close any installer windows, then move Zorblin.dmg to Trash manually."));
            EXPECT_THAT(failure.buttons, IsEmpty());
        }
        EXPECT_EQ(stored(), testCase.stored);
        // A second store opened on the same file proves that the answer reached the disk and not
        // just the memory of the first one.
        EXPECT_EQ(DefaultsStore(m_defaults.filePath()).stringForKey(kPromptKey), testCase.stored);
        // Attempts are compared, not successes, so the row with the failing trash expects the path
        // too.
        EXPECT_EQ(m_trash->attemptedPaths(),
            testCase.response == CleanupAlerts::kFirstButtonResponse ? QStringList {m_imagePath} : QStringList {});
        if (testCase.moved) {
            EXPECT_THAT(m_tool->detachedMountPoints(), ElementsAre("/Volumes/Zorblin", "/mnt/Zorblin"));
            // One entry for each of the two detaches, both false: the file had already left its
            // place when the first volume was detached.
            EXPECT_THAT(imageExistedAtDetach, ElementsAre(false, false));
        } else {
            EXPECT_THAT(m_tool->detachedMountPoints(), IsEmpty());
        }
    }
}

// The second launch finds the stored identifier and stays silent. The third finds the same path
// with the time 1718099999, which gives a different identifier and so a new offer.
TEST_F(DiskImageCleanupFlowTest, KeptImageIsNotOfferedAgainButANewDownloadIs)
{
    m_alerts->answerNext(CleanupAlerts::kFirstButtonResponse + 1);
    launch();
    ASSERT_EQ(m_alerts->shown().size(), 1);

    launch();
    EXPECT_EQ(m_alerts->shown().size(), 1);

    createImage(QStringLiteral("Zorblin.dmg"), 1718099999000);
    launch();
    EXPECT_EQ(m_alerts->shown().size(), 2);
}

TEST_F(DiskImageCleanupFlowTest, FailedMoveIsOfferedAgainAtTheNextLaunch)
{
    m_trash->setFails(true);
    m_alerts->answerNext(CleanupAlerts::kFirstButtonResponse);
    launch();
    // The offer and the failure warning make two alerts.
    ASSERT_EQ(m_alerts->shown().size(), 2);

    m_trash->setFails(false);
    m_alerts->answerNext(CleanupAlerts::kFirstButtonResponse + 1);
    launch();
    ASSERT_EQ(m_alerts->shown().size(), 3);
    // The third alert has to be a normal offer again, since the failed move stored nothing.
    expectOffer(m_alerts->shown()[2]);
}

// The fake lists a detach even if it fails, so both mount points appear here. The file is already
// in the trash by then, so the failure shows no alert and the move is still remembered.
TEST_F(DiskImageCleanupFlowTest, FailedDetachIsIgnoredAndTheNextOneTried)
{
    m_tool->failDetach(QStringLiteral("/Volumes/Zorblin"));
    m_alerts->answerNext(CleanupAlerts::kFirstButtonResponse);
    launch();
    EXPECT_EQ(m_alerts->shown().size(), 1);
    EXPECT_THAT(m_tool->detachedMountPoints(), ElementsAre("/Volumes/Zorblin", "/mnt/Zorblin"));
    EXPECT_EQ(stored(), m_imagePath + QStringLiteral("|-62135769600.0"));
}

TEST_F(DiskImageCleanupFlowTest, OffersTheNewestOfSeveralImages)
{
    const QString older = createImage(QStringLiteral("Zorblin-old.dmg"), 1600000000000);
    const QString newer = createImage(QStringLiteral("Zorblin-new.dmg"), 1800000000000);
    // The newest image is in the middle, so taking the first or last entry would fail the test.
    // The entry without a file must not win either; its identifier would carry the distant past as
    // its time.
    m_tool->setAttachedImages(QList<Attached> {{older, {"/Volumes/Zorblin"}}, {newer, {"/media/Zorblin"}},
        {m_directory.filePath(QStringLiteral("missing-Zorblin.dmg")), {"/x/Zorblin"}}});
    m_alerts->answerNext(CleanupAlerts::kFirstButtonResponse);
    launch();
    EXPECT_EQ(m_trash->movedPaths(), QStringList {newer});
    // Volumes of the images that were not chosen stay attached.
    EXPECT_THAT(m_tool->detachedMountPoints(), ElementsAre("/media/Zorblin"));
}

// The texts follow the language passed with the schedule call, while the file name within them
// stays as it is.
TEST_F(DiskImageCleanupFlowTest, AlertsFollowTheLanguageTheyAreGiven)
{
    launch(AppLanguage::chinese);
    ASSERT_EQ(m_alerts->shown().size(), 1);
    EXPECT_EQ(m_alerts->shown()[0].messageText, QStringLiteral("将 Zorblin.dmg 移到废纸篓？"));
    EXPECT_THAT(m_alerts->shown()[0].buttons, ElementsAre(QStringLiteral("移到废纸篓"), QStringLiteral("保留")));
}

TEST_F(DiskImageCleanupFlowTest, EndsSilentlyWhenThereIsNothingToOffer)
{
    const struct
    {
        const char *name;
        QString bundlePath;
        // No value makes the tool fail, whereas an empty list is a successful answer with no
        // images. Both must end without an alert.
        std::optional<QList<Attached>> attached;
        // Stored before the launch and expected unchanged after it, so a silent end must neither
        // write nor clear the entry.
        std::optional<QString> stored;
        // False where the bundle's location or name already rules out an offer, so the tool must
        // not be started at all.
        bool toolRuns;
    } cases[] = {
        {"running from the image", QStringLiteral("/Volumes/Zorblin/Zorblin.app"),
            QList<Attached> {{m_imagePath, {"/Volumes/Zorblin"}}}, std::nullopt, false},
        {"renamed bundle", QStringLiteral("/Applications/Zorblin 2.app"),
            QList<Attached> {{m_imagePath, {"/Volumes/Zorblin"}}}, std::nullopt, false},
        {"tool fails", QStringLiteral("/Applications/Zorblin.app"), std::nullopt, std::nullopt, true},
        {"no image attached", QStringLiteral("/Applications/Zorblin.app"), QList<Attached> {}, std::nullopt, true},
        {"no matching image", QStringLiteral("/Applications/Zorblin.app"),
            QList<Attached> {{m_imagePath, {"/Volumes/Zorblin 1"}}}, std::nullopt, true},
        {"already answered", QStringLiteral("/Applications/Games/Zorblin.app"),
            QList<Attached> {{m_imagePath, {"/Volumes/Zorblin"}}}, m_imagePath + QStringLiteral("|1718012345.25"),
            true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_tool = std::make_shared<FakeDiskImageTool>();
        m_tool->setAttachedImages(testCase.attached);
        m_bundlePath = testCase.bundlePath;
        if (testCase.stored) {
            // This identifier matches the path and time of the image made in SetUp, so the launch
            // sees it as already answered.
            m_defaults.setString(*testCase.stored, DefaultsKey(kPromptKey));
        } else {
            m_defaults.removeObjectForKey(kPromptKey);
        }

        launch();

        EXPECT_THAT(m_alerts->shown(), IsEmpty());
        EXPECT_THAT(m_trash->attemptedPaths(), IsEmpty());
        EXPECT_EQ(stored(), testCase.stored);
        EXPECT_EQ(m_tool->listingCount(), testCase.toolRuns ? 1 : 0);
        EXPECT_THAT(m_tool->detachedMountPoints(), IsEmpty());
    }
}

// Both calls go to the same prompter. The second returns an invalid task although the first has
// not finished, and only one alert follows.
TEST_F(DiskImageCleanupFlowTest, ChecksOncePerLaunch)
{
    DiskImageCleanupPrompter prompter(m_defaults, platform());
    const MainThreadTask first = prompter.schedulePromptIfNeeded(LocalizedStrings(AppLanguage::english));
    const MainThreadTask second = prompter.schedulePromptIfNeeded(LocalizedStrings(AppLanguage::english));
    EXPECT_TRUE(first.isValid());
    EXPECT_FALSE(second.isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, 60000));
    EXPECT_EQ(m_alerts->shown().size(), 1);
}

// The prompter is destroyed before the test lets the event loop run, so the scheduled check must
// end without listing images.
TEST_F(DiskImageCleanupFlowTest, CheckEndsWithThePrompter)
{
    // Declared outside the block so that the task's state can be read after the prompter is gone.
    MainThreadTask task;
    {
        DiskImageCleanupPrompter prompter(m_defaults, platform());
        task = prompter.schedulePromptIfNeeded(LocalizedStrings(AppLanguage::english));
    }
    // Gives work that is still queued the chance to run; a check that had survived the prompter
    // could show up in the counts below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(m_tool->listingCount(), 0);
    EXPECT_THAT(m_alerts->shown(), IsEmpty());
}
