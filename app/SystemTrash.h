#pragma once

#include "Trash.h"

// The desktop's Trash (the freedesktop Trash on Linux).
class SystemTrash : public Trash
{
public:
    [[nodiscard]] bool moveToTrash(const QString &path) override;
};
