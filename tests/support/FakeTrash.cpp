/*
 * Records every attempt, but a moved path only once its file is really removed.
 */
#include "tests/support/FakeTrash.h"

#include <QFile>

bool FakeTrash::moveToTrash(const QString &path)
{
    m_attemptedPaths.append(path);
    if (m_fails || !QFile::remove(path)) {
        return false;
    }
    m_movedPaths.append(path);
    return true;
}
