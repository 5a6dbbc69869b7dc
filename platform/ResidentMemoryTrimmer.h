#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

// Gives back, once the program has been quiet for a while, the pages of code and read-only data
// that only its start-up or a closed window used. A pet runs all day: what start-up touched
// (loading plug-ins, reading settings, building menus) would otherwise stay in its resident set
// for as long as it runs. The pages stay in the page cache and come back with a minor fault if
// anything needs them again.
class ResidentMemoryTrimmer : public QObject
{
public:
    struct AddressRange
    {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        friend bool operator==(const AddressRange &, const AddressRange &) = default;
    };

    explicit ResidentMemoryTrimmer(std::chrono::milliseconds quietPeriod, QObject *parent = nullptr);

    // Trims once the quiet period has passed since the last call.
    void trimWhenQuiet();
    // Trims now; whether /proc/self/maps and /proc/self/pagemap could be read.
    static bool trimNow();

    // The mappings of a maps listing whose pages may all be the page cache's own: backed by an
    // ordinary file and not writable. Each still needs a look at its pages, since one that was
    // written before it was made read-only (relocations) holds private copies.
    [[nodiscard]] static std::vector<AddressRange> candidateRanges(QByteArrayView maps);

    // What a run of a mapping's page map entries holds.
    enum class Pages
    {
        nothingPresent,
        onlyFilePages,
        privateCopies,
    };
    [[nodiscard]] static Pages classify(std::span<const std::uint64_t> pageMapEntries);

private:
    QTimer m_timer;
};
