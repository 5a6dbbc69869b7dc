#include "platform/ResidentMemoryTrimmer.h"

#include <QFile>
#include <QThreadPool>

#include <sys/mman.h>

#include <optional>

namespace {

struct Mapping
{
    ResidentMemoryTrimmer::AddressRange range;
    bool candidate = false;
    bool holdsPrivateCopies = false;
};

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

bool isHeader(QByteArrayView line)
{
    // Field lines start with a name and a colon; headers with a hexadecimal address.
    const qsizetype colon = line.indexOf(':');
    const qsizetype dash = line.indexOf('-');
    return dash > 0 && (colon < 0 || dash < colon);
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

std::vector<ResidentMemoryTrimmer::AddressRange> ResidentMemoryTrimmer::droppableRanges(QByteArrayView smaps)
{
    std::vector<AddressRange> ranges;
    std::optional<Mapping> current;
    const auto finish = [&] {
        if (current && current->candidate && !current->holdsPrivateCopies) {
            ranges.push_back(current->range);
        }
        current.reset();
    };
    qsizetype at = 0;
    while (at < smaps.size()) {
        qsizetype end = smaps.indexOf('\n', at);
        if (end < 0) {
            end = smaps.size();
        }
        const QByteArrayView line = smaps.sliced(at, end - at);
        at = end + 1;
        if (isHeader(line)) {
            finish();
            current = parseHeader(line);
            continue;
        }
        if (!current) {
            continue;
        }
        // A page written to once (relocations, a debugger's breakpoint) is a private copy that
        // dropping would lose; such a mapping stays whole. (Private_Dirty also counts the page
        // cache's own dirty pages, which are not lost.)
        if (line.startsWith("Anonymous:") && line.sliced(10).trimmed() != "0 kB") {
            current->holdsPrivateCopies = true;
        }
    }
    finish();
    return ranges;
}

bool ResidentMemoryTrimmer::trimNow()
{
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    // Files in /proc report no size: read to the end.
    const QByteArray smaps = file.readAll();
    for (const AddressRange &range : droppableRanges(smaps)) {
        // Best effort: a range the kernel refuses is simply kept.
        static_cast<void>(::madvise(reinterpret_cast<void *>(range.start), range.end - range.start, MADV_DONTNEED));
    }
    return true;
}
