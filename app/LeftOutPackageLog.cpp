/*
 * Writes one warning line for each problem of a left-out package, and keeps the last reported
 * problems by directory to skip repeats.
 */
#include "app/LeftOutPackageLog.h"

#include <QDebug>

void LeftOutPackageLog::report(const QList<ZiruruCatalog::LeftOutPackage> &leftOut)
{
    for (const ZiruruCatalog::LeftOutPackage &package : leftOut) {
        const auto reported = m_reported.constFind(package.directory);
        if (reported != m_reported.cend() && *reported == package.problems) {
            continue;
        }
        // Replaces the older list, so reasons that change from A to B and back to A are logged
        // three times.
        m_reported.insert(package.directory, package.problems);
        for (const QString &line : linesFor(package)) {
            qWarning().noquote() << line;
        }
    }
}

QStringList LeftOutPackageLog::linesFor(const ZiruruCatalog::LeftOutPackage &package)
{
    QStringList lines;
    for (const PetPackageProblem &problem : package.problems) {
        lines.append(
            QStringLiteral("Pet package %1 left out of the pet list: %2").arg(package.directory, problem.line()));
    }
    return lines;
}
