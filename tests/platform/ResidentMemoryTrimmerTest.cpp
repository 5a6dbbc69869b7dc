/*
 * Checks the trimmer in three stages: which mappings of a maps listing qualify, what page entries
 * say about a mapping, and a real trim of this process. The first two feed hand-written input to
 * static functions, so they need no particular memory layout. The last maps one temporary file
 * twice, once untouched and once with a written page, and measures residency through smaps before
 * and after.
 */
#include "platform/ResidentMemoryTrimmer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

using Range = ResidentMemoryTrimmer::AddressRange;

// The resident size of the mapping at `address`, from the process's own smaps.
qint64 residentKbAt(const void *address)
{
    // Gives -1 when smaps cannot be opened or no mapping starts at the address, so a failed lookup
    // is never mistaken for 0 kB resident.
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return -1;
    }
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        // Header lines begin with a range such as "7f00-7f10", while field lines begin with a name
        // ending in a colon. Only the mapping's start address matches; an address further inside
        // it does not.
        if (first.contains('-') && !first.endsWith(':')) {
            inside = first.left(first.indexOf('-')).toULongLong(nullptr, 16) == wanted;
        } else if (inside && line.startsWith("Rss:")) {
            return line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

} // namespace

TEST(ResidentMemoryTrimmer, OnlyReadOnlyMappingsOfOrdinaryFilesAreCandidates)
{
    // Three entries qualify, one of them shared and one with a space in its path. The others are
    // writable, have no file path, are marked deleted or lie under /dev.
    const QByteArray maps = "55d0a000-55d0b000 r-xp 00001000 fe:01 1234   /usr/bin/zorblin\n"
                            "55d0c000-55d0d000 rw-p 00003000 fe:01 1234   /usr/bin/zorblin\n"
                            "55d0d000-55d2e000 rw-p 00000000 00:00 0      [heap]\n"
                            "7f0000000000-7f0000010000 r--s 00000000 fe:01 77     /var/cache/fontconfig/a.cache-8\n"
                            "7f0000010000-7f0000020000 r--p 00000000 00:00 0 \n"
                            "7f0000020000-7f0000030000 r-xp 00000000 fe:01 88     /usr/lib/libQt6Gui.so.6 (deleted)\n"
                            "7f0000030000-7f0000040000 rw-s 00000000 00:01 99     /memfd:xorg (deleted)\n"
                            "7f0000040000-7f0000050000 r--s 00000000 00:05 12     /dev/dri/card0\n"
                            "7f0000050000-7f0000060000 r-xp 00000000 fe:01 89     /usr/lib/with space/libx.so\n"
                            "7fff00000000-7fff00001000 r-xp 00000000 00:00 0      [vdso]";
    const std::vector<Range> expected {
        {0x55d0a000, 0x55d0b000}, {0x7f0000000000, 0x7f0000010000}, {0x7f0000050000, 0x7f0000060000}};
    EXPECT_EQ(ResidentMemoryTrimmer::candidateRanges(maps), expected);
    EXPECT_TRUE(ResidentMemoryTrimmer::candidateRanges("").empty());
    EXPECT_TRUE(ResidentMemoryTrimmer::candidateRanges("garbage\nnot-a: mapping\n\n").empty());
}

TEST(ResidentMemoryTrimmer, AMappingWithAWrittenOrSwappedPageHoldsPrivateCopies)
{
    using Pages = ResidentMemoryTrimmer::Pages;
    constexpr std::uint64_t present = std::uint64_t {1} << 63;
    constexpr std::uint64_t swapped = std::uint64_t {1} << 62;
    constexpr std::uint64_t file = std::uint64_t {1} << 61;
    const struct
    {
        const char *name;
        std::vector<std::uint64_t> entries;
        Pages pages;
    } cases[] = {
        {"no entries", {}, Pages::nothingPresent},
        {"none present", {0, 0, file}, Pages::nothingPresent},
        {"file pages", {present | file, 0, present | file}, Pages::onlyFilePages},
        {"a written page among file pages", {present | file, present, present | file}, Pages::privateCopies},
        {"a page in swap", {0, swapped, 0}, Pages::privateCopies},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(ResidentMemoryTrimmer::classify(testCase.entries), testCase.pages);
    }
}

TEST(ResidentMemoryTrimmer, TrimmingGivesBackFilePagesAndKeepsWhatWasWritten)
{
    constexpr size_t kSize = 256 * 1024;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("pages")));
    QByteArray contents(kSize, 'z');
    {
        QFile file(QString::fromLocal8Bit(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(contents), qint64(kSize));
    }
    const int fd = ::open(path.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto *readOnly = static_cast<char *>(::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, fd, 0));
    // Written once, then made read-only: its private copy must survive a trim.
    auto *patched = static_cast<char *>(::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(patched, MAP_FAILED);
    patched[0] = 'p';
    // Permissions now match the untouched mapping's, so only the page state tells the two apart.
    ASSERT_EQ(::mprotect(patched, kSize, PROT_READ), 0);
    // Volatile keeps the reads from being optimised away; one read per 4096 bytes faults in all 64
    // pages of each mapping.
    volatile char sum = 0;
    for (size_t i = 0; i < kSize; i += 4096) {
        sum = static_cast<char>(sum + readOnly[i] + patched[i]);
    }
    ASSERT_GE(residentKbAt(readOnly), 256);

    ASSERT_TRUE(ResidentMemoryTrimmer::trimNow());

    // Must precede the comparison below, whose reads fault the pages back in from the file.
    EXPECT_EQ(residentKbAt(readOnly), 0);
    EXPECT_EQ(std::memcmp(readOnly, contents.constData(), kSize), 0);
    // Had the private page been dropped, this would read 'z' from the file again.
    EXPECT_EQ(patched[0], 'p');
    EXPECT_EQ(std::memcmp(patched + 1, contents.constData() + 1, kSize - 1), 0);
    ::munmap(readOnly, kSize);
    ::munmap(patched, kSize);
}
