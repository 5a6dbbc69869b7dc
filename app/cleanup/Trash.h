#pragma once

#include <QString>

// Where files go when the user throws them away.
class Trash
{
public:
    virtual ~Trash() = default;

    // Moves the file at `path` into the Trash; false when it could not be moved.
    [[nodiscard]] virtual bool moveToTrash(const QString &path) = 0;
};
