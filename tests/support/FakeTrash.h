#pragma once

#include "app/cleanup/Trash.h"

#include <QStringList>

// A Trash that deletes the file (as a move away would leave it: gone from its path), or fails.
class FakeTrash : public Trash
{
public:
    void setFails(bool fails) { m_fails = fails; }
    [[nodiscard]] const QStringList &movedPaths() const { return m_movedPaths; }
    [[nodiscard]] const QStringList &attemptedPaths() const { return m_attemptedPaths; }

    [[nodiscard]] bool moveToTrash(const QString &path) override;

private:
    bool m_fails = false;
    QStringList m_attemptedPaths;
    QStringList m_movedPaths;
};
