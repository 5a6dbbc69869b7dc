#pragma once

#include "core/ZiruruCatalog.h"

#include <QHash>
#include <QList>
#include <QString>

// Says on the program's log, never in a dialog, why a pet package is left out of the pet list,
// so that its maker can find out. A package is reported once for the same reasons, however
// often the list is read again; new reasons are reported anew.
class LeftOutPackageLog
{
public:
    // Logs the packages of a scan that were not reported with these reasons before.
    void report(const QList<ZiruruCatalog::LeftOutPackage> &leftOut);

    // The lines logged for one package.
    [[nodiscard]] static QStringList linesFor(const ZiruruCatalog::LeftOutPackage &package);

private:
    QHash<QString, QList<PetPackageProblem>> m_reported;
};
