/*
 * Finds the sprite-sheet row for a frame name from a prefix table, and asks a switch over the pet
 * state only when no prefix matches. A new animation needs an entry in both, with the same row, or
 * the fallback would draw from a different one.
 */
#include "core/SpriteFrameMapping.h"

#include <array>

namespace {

struct PrefixRow
{
    // The closing hyphen is part of the match. No prefix here is the start of another, so the
    // present order does not affect the result.
    QStringView prefix;
    // Prefixes may share a row: wake-1 and jump-1 both give 4.
    int row;
};

// Tested in this order; the first prefix that matches wins.
constexpr std::array kPrefixRows = {
    PrefixRow {u"idle-", 0},
    PrefixRow {u"run-right-", 1},
    PrefixRow {u"run-left-", 2},
    PrefixRow {u"petting-", 3},
    PrefixRow {u"wake-", 4},
    PrefixRow {u"jump-", 4},
    PrefixRow {u"failed-", 5},
    PrefixRow {u"reminder-", 6},
    PrefixRow {u"wave-", 6},
    PrefixRow {u"waiting-", 6},
    PrefixRow {u"running-", 7},
    PrefixRow {u"sleep-", 8},
    PrefixRow {u"review-", 8},
};

} // namespace

int SpriteFrameMapping::row(QStringView frameName, PetState fallbackState)
{
    // The name outranks the state, so idle-0 drawn while reminding comes from row 0, not from row
    // 6.
    for (const PrefixRow &entry : kPrefixRows) {
        if (frameName.startsWith(entry.prefix, Qt::CaseSensitive)) {
            return entry.row;
        }
    }
    return row(fallbackState);
}

int SpriteFrameMapping::row(PetState state)
{
    switch (state) {
    case PetState::idle:
    case PetState::blink:
    case PetState::automaticBlink:
        return 0;
    case PetState::dragRunningRight:
    case PetState::automaticRunningRight:
        return 1;
    case PetState::dragRunningLeft:
    case PetState::automaticRunningLeft:
        return 2;
    case PetState::petting:
        return 3;
    case PetState::waking:
    case PetState::jumping:
        return 4;
    case PetState::failed:
        return 5;
    case PetState::reminding:
    case PetState::waving:
    case PetState::waiting:
        return 6;
    case PetState::running:
        return 7;
    case PetState::sleeping:
    case PetState::reviewing:
        return 8;
    }
    return 0;
}
