#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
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
    // Trims now; whether /proc/self/smaps could be read.
    static bool trimNow();

    // The mappings of an smaps listing that can be dropped without losing anything: backed by
    // a file, never writable and holding no private copy of a page, so every page present is
    // the page cache's own.
    [[nodiscard]] static std::vector<AddressRange> droppableRanges(QByteArrayView smaps);

private:
    QTimer m_timer;
};
