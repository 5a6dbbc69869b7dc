/*
 * After a launch delay, looks for a mounted disk image bearing the program's name and offers to
 * move it to the Trash. The check starts at most once per prompter, and just for a bundle inside
 * an applications folder. runCheck() finds the newest match and hands it to offerCleanup(), which
 * compares its path and modification time with the identifier kept in the defaults. That
 * identifier stops a repeated offer and is not written when the move fails. Folders, disk image
 * tool, trash and alerts all come in through Platform.
 */
#include "app/cleanup/DiskImageCleanupPrompter.h"

#include "app/cleanup/MessageBoxCleanupAlerts.h"
#include "app/cleanup/SystemTrash.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

const QString kAppBundleName = QStringLiteral("Zorblin.app");
const QString kDiskImageVolumeName = QStringLiteral("Zorblin");
const QString kPromptDefaultsKey = QStringLiteral("installCleanup.lastPromptedDiskImage");
const QString kDiskImageExtension = QStringLiteral("dmg");

// Trailing slashes are dropped first, so "/Volumes/Zorblin/" gives "Zorblin". The root stays "/",
// and a name without a slash comes back whole because lastIndexOf() returns -1.
QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    if (trimmed == QLatin1String("/")) {
        return trimmed;
    }
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// The position of the dot before a file name's extension; a leading dot starts a hidden name.
qsizetype extensionDot(const QString &component)
{
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // Both ends are excluded: ".dmg" and "Zorblin." have no extension, while "Zorblin-1.2.dmg"
    // splits at its last dot into "Zorblin-1.2" and "dmg".
    return dot > 0 && dot + 1 < component.size() ? dot : -1;
}

QString pathExtension(const QString &component)
{
    const qsizetype dot = extensionDot(component);
    return dot < 0 ? QString() : component.mid(dot + 1);
}

QString deletingPathExtension(const QString &component)
{
    const qsizetype dot = extensionDot(component);
    return dot < 0 ? component : component.left(dot);
}

// Expands a leading "~" for the current user alone; "~name/x" keeps its tilde. The cleaning works
// on the text and does not resolve symbolic links.
QString standardizedPath(const QString &path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/"))) {
        expanded.replace(0, 1, QDir::homePath());
    }
    return QDir::cleanPath(expanded);
}

} // namespace

DiskImageCleanupPrompter::DiskImageCleanupPrompter(DefaultsStore &defaults, Platform platform, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_platform(std::move(platform))
{ }

DiskImageCleanupPrompter::Platform DiskImageCleanupPrompter::systemPlatform()
{
    Platform platform;
    platform.bundleURL = bundleURLForProgramDirectory(QCoreApplication::applicationDirPath());
    platform.applicationsFolders = systemApplicationsFolders();
    platform.diskImageTool = DiskImageTool::forThisSystem();
    platform.trash = std::make_shared<SystemTrash>();
    platform.alerts = std::make_shared<MessageBoxCleanupAlerts>();
    return platform;
}

// A program in "/Applications/Zorblin.app/bin" yields "/Applications/Zorblin.app"; in another
// directory, that directory itself is taken. Cleaning first removes a trailing slash, which would
// otherwise make path() return the bin directory.
QUrl DiskImageCleanupPrompter::bundleURLForProgramDirectory(const QString &programDirectory)
{
    const QString directory = QDir::cleanPath(programDirectory);
    if (lastPathComponent(directory) == QLatin1String("bin")) {
        return QUrl::fromLocalFile(QFileInfo(directory).path());
    }
    return QUrl::fromLocalFile(directory);
}

QStringList DiskImageCleanupPrompter::systemApplicationsFolders()
{
    return {QDir::homePath() + QStringLiteral("/Applications"), QStringLiteral("/Applications")};
}

MainThreadTask DiskImageCleanupPrompter::schedulePromptIfNeeded(const LocalizedStrings &strings)
{
    // An empty task tells the caller that nothing was started. The flag is set just when a check
    // begins, so a bundle outside the folders does not use it up.
    if (m_checkStarted || !isInstalledInApplications(m_platform.bundleURL)) {
        return {};
    }
    m_checkStarted = true;
    return MainThreadTask::start(
        this, [this, strings](MainThreadTask::Context task) { return runCheck(task, strings); },
        m_platform.sleepTiming);
}

// The strings are taken by value because a coroutine outlives the call that started it, and a
// reference could dangle across the waits.
MainThreadTask::Coroutine DiskImageCleanupPrompter::runCheck(MainThreadTask::Context task, LocalizedStrings strings)
{
    // An interrupted wait carries on with the check.
    static_cast<void>(co_await task.sleep(kLaunchDelay));
    // The listing holds its own share of the tool, so the tool stays alive even if this prompter
    // goes first.
    const std::shared_ptr<DiskImageTool> tool = m_platform.diskImageTool;
    if (!tool || !m_platform.trash || !m_platform.alerts) {
        co_return;
    }
    // Named, not temporaries inside the co_await: g++ 12 destroys such temporaries twice.
    auto listing = [tool] { return mountedZorblinDiskImage(*tool); };
    const QFuture<std::optional<MountedDiskImage>> future = MainThreadTask::runDetached(std::move(listing));
    const std::optional<std::optional<MountedDiskImage>> found = co_await task.await(future);
    // The outer optional is empty when the wait brought no result, the inner one when no image
    // matched.
    if (!found || !*found) {
        co_return;
    }
    offerCleanup(**found, strings);
}

void DiskImageCleanupPrompter::offerCleanup(const MountedDiskImage &image, const LocalizedStrings &strings)
{
    if (!shouldPrompt(image)) {
        return;
    }
    // The alert runs its own event loop, in which this prompter could be destroyed.
    const QPointer<DiskImageCleanupPrompter> alive(this);
    const int response = showCleanupPrompt(strings);
    if (!alive) {
        return;
    }
    // The trash is touched just for the first button. Keeping the image or closing the alert falls
    // through to rememberPrompt(), so those answers also end the offers for this image.
    if (response == CleanupAlerts::kFirstButtonResponse && !moveDiskImageToTrash(image)) {
        // Not remembered: the offer comes again at the next launch.
        showFailurePrompt(strings);
        return;
    }
    rememberPrompt(image);
}

bool DiskImageCleanupPrompter::isInstalledInApplications(const QUrl &bundleURL) const
{
    return isInstalledInApplications(bundleURL, m_platform.applicationsFolders);
}

// The bundle name must match exactly, including case, and the bundle may lie at any depth below a
// folder.
bool DiskImageCleanupPrompter::isInstalledInApplications(const QUrl &bundleURL, const QStringList &applicationsFolders)
{
    const QString bundlePath = bundleURL.toLocalFile();
    if (lastPathComponent(bundlePath) != kAppBundleName) {
        return false;
    }
    const QString path = standardizedPath(bundlePath);
    return std::any_of(applicationsFolders.cbegin(), applicationsFolders.cend(), [&](const QString &folder) {
        const QString standardizedFolder = standardizedPath(folder);
        // The added slash keeps "/Applications2/Zorblin.app" from matching "/Applications". An
        // empty folder is refused because the bare slash would match any absolute path.
        return !standardizedFolder.isEmpty() && path.startsWith(standardizedFolder + QLatin1Char('/'));
    });
}

// Keeps an image when its file has the right extension, its base name contains the volume name,
// and at least one mount point ends in exactly that name. "zorblin-1.2.DMG" at "/Volumes/Zorblin"
// passes; mounted just at "/Volumes/Zorblin 1" it does not. Other mount points are left out, so
// they are not detached later.
QList<DiskImageCleanupPrompter::MountedDiskImage> DiskImageCleanupPrompter::mountedDiskImages(
    const QList<DiskImageTool::AttachedImage> &attached)
{
    QList<MountedDiskImage> images;
    for (const DiskImageTool::AttachedImage &entry : attached) {
        const QUrl url = QUrl::fromLocalFile(entry.imagePath);
        const QString fileName = lastPathComponent(url.toLocalFile());
        if (pathExtension(fileName).compare(kDiskImageExtension, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (!deletingPathExtension(fileName).contains(kDiskImageVolumeName, Qt::CaseInsensitive)) {
            continue;
        }
        QStringList mountPoints;
        for (const QString &mountPoint : entry.mountPoints) {
            if (lastPathComponent(mountPoint) == kDiskImageVolumeName) {
                mountPoints.append(mountPoint);
            }
        }
        if (!mountPoints.isEmpty()) {
            images.append(MountedDiskImage {url, mountPoints});
        }
    }
    return images;
}

// A failed listing and a listing without a match both give nullopt, so the caller treats them
// alike.
std::optional<DiskImageCleanupPrompter::MountedDiskImage> DiskImageCleanupPrompter::mountedZorblinDiskImage(
    DiskImageTool &tool)
{
    const std::optional<QList<DiskImageTool::AttachedImage>> attached = tool.attachedImages();
    if (!attached) {
        return std::nullopt;
    }
    QList<std::pair<double, MountedDiskImage>> dated;
    for (MountedDiskImage &image : mountedDiskImages(*attached)) {
        dated.append({modificationDate(image.imageURL), std::move(image)});
    }
    if (dated.isEmpty()) {
        return std::nullopt;
    }
    // Newest first; the stable sort keeps the listing's order between images of equal date.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return dated.first().second;
}

double DiskImageCleanupPrompter::modificationDate(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    // A missing file gets a fixed date, so sorting and the identifier still have a number to work
    // with.
    if (!modified.isValid()) {
        return kDistantPastSeconds;
    }
    constexpr double kMillisecondsPerSecond = 1000.0;
    return static_cast<double>(modified.toMSecsSinceEpoch()) / kMillisecondsPerSecond;
}

// The date is part of the identifier so that a new image saved under the same path is offered
// again.
QString DiskImageCleanupPrompter::promptIdentifier(const MountedDiskImage &image)
{
    return image.imageURL.toLocalFile() + QLatin1Char('|') + secondsText(modificationDate(image.imageURL));
}

// Gives the shortest decimal text that reads back as the same double, whatever the locale.
// 1700000000.5 stays as it is, and 1700000000 becomes "1700000000.0". The text is compared with a
// stored one, so changing its form would bring old offers back.
QString DiskImageCleanupPrompter::secondsText(double seconds)
{
    // Fixed notation of the largest double needs 309 digits before the point.
    std::array<char, 400> buffer {};
    const std::to_chars_result result
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (std::isfinite(seconds) && !text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

// One identifier is stored, so just the last image asked about is remembered.
bool DiskImageCleanupPrompter::shouldPrompt(const MountedDiskImage &image) const
{
    const std::optional<QString> stored = m_defaults.stringForKey(kPromptDefaultsKey);
    return !stored || *stored != promptIdentifier(image);
}

int DiskImageCleanupPrompter::showCleanupPrompt(const LocalizedStrings &strings)
{
    using Key = LocalizedStrings::Key;
    // The button order carries meaning: moving to the Trash must stay first, since offerCleanup()
    // acts on kFirstButtonResponse.
    return m_platform.alerts->runAlert(CleanupAlerts::Style::informational, strings.text(Key::diskImageCleanupTitle),
        strings.text(Key::diskImageCleanupMessage),
        {strings.text(Key::diskImageCleanupMoveToTrash), strings.text(Key::diskImageCleanupKeep)});
}

bool DiskImageCleanupPrompter::moveDiskImageToTrash(const MountedDiskImage &image)
{
    // The move comes first, so when it fails the volumes stay mounted and the user keeps a working
    // image.
    if (!m_platform.trash->moveToTrash(image.imageURL.toLocalFile())) {
        return false;
    }
    // A volume that stays mounted is only untidy; the image itself is gone already.
    for (const QString &mountPoint : image.mountPoints) {
        static_cast<void>(m_platform.diskImageTool->detach(mountPoint));
    }
    return true;
}

void DiskImageCleanupPrompter::rememberPrompt(const MountedDiskImage &image)
{
    // Replaces the identifier stored before. It is computed at this moment, so after a successful
    // move the file is gone from its path and the fixed date stands in the text.
    m_defaults.setString(promptIdentifier(image), DefaultsKey(kPromptDefaultsKey));
}

void DiskImageCleanupPrompter::showFailurePrompt(const LocalizedStrings &strings)
{
    using Key = LocalizedStrings::Key;
    // With no buttons given, the alert has the platform's single one, so the response holds no
    // choice to act on.
    static_cast<void>(m_platform.alerts->runAlert(CleanupAlerts::Style::warning,
        strings.text(Key::diskImageCleanupFailureTitle), strings.text(Key::diskImageCleanupFailureMessage), {}));
}
