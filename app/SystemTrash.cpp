/*
 * Hands the path to Qt's trash call and returns its success.
 */
#include "SystemTrash.h"

#include <QFile>

bool SystemTrash::moveToTrash(const QString &path)
{
    return QFile::moveToTrash(path);
}
