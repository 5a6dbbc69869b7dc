#pragma once

// Which reminder is meant: a rest break or a drink of water.
enum class ReminderKind
{
    rest,
    water,
};
