#include "platform/ResidentMemoryTrimmer.h"

#include <QFile>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

struct Mapping
{
    ResidentMemoryTrimmer::AddressRange range;
    bool candidate = false;
};

// Bits of a page map entry (the kernel's Documentation/admin-guide/mm/pagemap.rst).
constexpr std::uint64_t kPagePresent = std::uint64_t {1} << 63;
constexpr std::uint64_t kPageSwapped = std::uint64_t {1} << 62;
constexpr std::uint64_t kPageFileOrShared = std::uint64_t {1} << 61;
// Page map entries read at a time: a mapping with a private copy early on is left sooner.
constexpr std::size_t kEntriesPerRead = 2048;

// A header line: "start-end perms offset dev inode [path]".
std::optional<Mapping> parseHeader(QByteArrayView line)
{
    const qsizetype dash = line.indexOf('-');
    const qsizetype space = line.indexOf(' ');
    if (dash <= 0 || space <= dash) {
        return std::nullopt;
    }
    bool startOk = false;
    bool endOk = false;
    const qulonglong start = line.first(dash).toULongLong(&startOk, 16);
    const qulonglong end = line.sliced(dash + 1, space - dash - 1).toULongLong(&endOk, 16);
    if (!startOk || !endOk || end <= start) {
        return std::nullopt;
    }
    const QByteArrayView rest = line.sliced(space + 1);
    if (rest.size() < 4) {
        return std::nullopt;
    }
    const QByteArrayView permissions = rest.first(4);
    // Path: the sixth field; only ordinary files, not devices, memfds or unlinked files.
    qsizetype pathAt = -1;
    int field = 1;
    for (qsizetype i = 0; i + 1 < rest.size(); ++i) {
        if (rest[i] == ' ' && rest[i + 1] != ' ') {
            ++field;
            if (field == 5) {
                pathAt = i + 1;
                break;
            }
        }
    }
    const QByteArrayView path = pathAt >= 0 ? rest.sliced(pathAt).trimmed() : QByteArrayView();
    const bool ordinaryFile = path.startsWith('/') && !path.startsWith("/dev/") && !path.startsWith("/memfd:")
        && !path.endsWith("(deleted)");
    Mapping mapping;
    mapping.range = {static_cast<std::uintptr_t>(start), static_cast<std::uintptr_t>(end)};
    mapping.candidate = ordinaryFile && permissions[1] != 'w';
    return mapping;
}

} // namespace

ResidentMemoryTrimmer::ResidentMemoryTrimmer(std::chrono::milliseconds quietPeriod, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    m_timer.setInterval(quietPeriod);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Work off the main thread may be loading a library or decoding right now; later.
        if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
            m_timer.start();
            return;
        }
        trimNow();
    });
}

void ResidentMemoryTrimmer::trimWhenQuiet()
{
    m_timer.start();
}

std::vector<ResidentMemoryTrimmer::AddressRange> ResidentMemoryTrimmer::candidateRanges(QByteArrayView maps)
{
    std::vector<AddressRange> ranges;
    qsizetype at = 0;
    while (at < maps.size()) {
        qsizetype end = maps.indexOf('\n', at);
        if (end < 0) {
            end = maps.size();
        }
        const std::optional<Mapping> mapping = parseHeader(maps.sliced(at, end - at));
        at = end + 1;
        if (mapping && mapping->candidate) {
            ranges.push_back(mapping->range);
        }
    }
    return ranges;
}

ResidentMemoryTrimmer::Pages ResidentMemoryTrimmer::classify(std::span<const std::uint64_t> pageMapEntries)
{
    Pages pages = Pages::nothingPresent;
    for (const std::uint64_t entry : pageMapEntries) {
        // A page of a private file mapping that is not the file's own is a copy made by a write;
        // one in swap is such a copy too.
        if ((entry & kPageSwapped) != 0 || ((entry & kPagePresent) != 0 && (entry & kPageFileOrShared) == 0)) {
            return Pages::privateCopies;
        }
        if ((entry & kPagePresent) != 0) {
            pages = Pages::onlyFilePages;
        }
    }
    return pages;
}

bool ResidentMemoryTrimmer::trimNow()
{
    // The maps listing and the page map of the candidates only: smaps would walk the page tables
    // of every mapping, the heap's included, and format their figures.
    QFile file(QStringLiteral("/proc/self/maps"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    // Files in /proc report no size: read to the end.
    const QByteArray maps = file.readAll();
    const int pageMap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pageMap < 0) {
        return false;
    }
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries(kEntriesPerRead);
    for (const AddressRange &range : candidateRanges(maps)) {
        Pages pages = Pages::nothingPresent;
        for (std::uintptr_t page = range.start / pageSize; page < range.end / pageSize;) {
            const std::size_t count = std::min<std::uintptr_t>(kEntriesPerRead, range.end / pageSize - page);
            const std::size_t bytes = count * sizeof(std::uint64_t);
            if (::pread(pageMap, entries.data(), bytes, static_cast<off_t>(page * sizeof(std::uint64_t)))
                != static_cast<ssize_t>(bytes)) {
                // Pages that cannot be looked at are kept.
                pages = Pages::privateCopies;
                break;
            }
            const Pages run = classify(std::span(entries.data(), count));
            if (run != Pages::nothingPresent) {
                pages = run;
            }
            if (pages == Pages::privateCopies) {
                break;
            }
            page += count;
        }
        if (pages == Pages::onlyFilePages) {
            // Best effort: a range the kernel refuses is simply kept.
            static_cast<void>(::madvise(reinterpret_cast<void *>(range.start), range.end - range.start, MADV_DONTNEED));
        }
    }
    ::close(pageMap);
    return true;
}
