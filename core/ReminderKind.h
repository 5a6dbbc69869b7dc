#pragma once

enum class ReminderKind {
    rest,
    water,
};
