// Prints the proportional set size of a process, in kB, counting as sharers only the processes
// named with it: each resident page weighs 1/n, n being how many of the named processes map
// it. The kernel's own PSS (smaps_rollup) divides by every process on the machine, so other
// programs that happen to map the same libraries lower it; this figure is what it would be on
// a machine that runs only the benchmark's display, window manager, bus and the program.
//
//     zorblin-bench-pss PID [SHARING-PID...]
//
// Needs the page frame numbers in /proc/PID/pagemap, which the kernel shows to root only.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint64_t kPresentBit = std::uint64_t(1) << 63;
constexpr std::uint64_t kFrameMask = (std::uint64_t(1) << 55) - 1;
constexpr std::size_t kEntriesPerRead = 4096;

struct Frames
{
    bool readable = false;
    std::vector<std::uint64_t> frames;
};

// The page frames a process has resident, each once.
Frames residentFrames(const std::string &pid)
{
    Frames result;
    std::ifstream maps("/proc/" + pid + "/maps");
    const int pagemap = open(("/proc/" + pid + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (!maps || pagemap < 0) {
        if (pagemap >= 0) {
            close(pagemap);
        }
        return result;
    }
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::uint64_t> entries(kEntriesPerRead);
    bool sawFrameNumber = false;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        fields >> range;
        const std::size_t dash = range.find('-');
        if (dash == std::string::npos) {
            continue;
        }
        const std::uint64_t start = std::strtoull(range.substr(0, dash).c_str(), nullptr, 16) / pageSize;
        const std::uint64_t end = std::strtoull(range.substr(dash + 1).c_str(), nullptr, 16) / pageSize;
        for (std::uint64_t page = start; page < end; page += kEntriesPerRead) {
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kEntriesPerRead, end - page));
            const ssize_t bytes = pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                static_cast<off_t>(page * sizeof(std::uint64_t)));
            if (bytes <= 0) {
                break;
            }
            for (std::size_t i = 0; i < static_cast<std::size_t>(bytes) / sizeof(std::uint64_t); ++i) {
                if ((entries[i] & kPresentBit) == 0) {
                    continue;
                }
                const std::uint64_t frame = entries[i] & kFrameMask;
                sawFrameNumber = sawFrameNumber || frame != 0;
                if (seen.insert(frame).second) {
                    result.frames.push_back(frame);
                }
            }
        }
    }
    close(pagemap);
    result.readable = sawFrameNumber || result.frames.empty();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zorblin-bench-pss PID [SHARING-PID...]\n");
        return 2;
    }
    const Frames measured = residentFrames(argv[1]);
    if (measured.frames.empty() || !measured.readable) {
        std::fprintf(stderr, "zorblin-bench-pss: no page frames of process %s (it needs root)\n", argv[1]);
        return 1;
    }
    std::unordered_map<std::uint64_t, int> sharers;
    for (const std::uint64_t frame : measured.frames) {
        sharers.emplace(frame, 1);
    }
    for (int i = 2; i < argc; ++i) {
        for (const std::uint64_t frame : residentFrames(argv[i]).frames) {
            if (const auto found = sharers.find(frame); found != sharers.end()) {
                ++found->second;
            }
        }
    }
    double pages = 0.0;
    for (const auto &[frame, count] : sharers) {
        pages += 1.0 / count;
    }
    std::printf("%.0f\n", pages * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0);
    return 0;
}
