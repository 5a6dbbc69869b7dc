#pragma once

#include "app/cleanup/Trash.h"

// The desktop's Trash: the freedesktop Trash of the user, or of the file's volume.
class SystemTrash : public Trash
{
public:
    [[nodiscard]] bool moveToTrash(const QString &path) override;
};
