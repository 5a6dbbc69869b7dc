/*
 * Checks that LeftOutPackageLog writes one line per left-out package and repeats it only when the
 * reasons for that package change, by sending reports through one log object and reading what
 * AssetsLogRecorder caught.
 */
#include "app/LeftOutPackageLog.h"

#include "tests/support/AssetsLogRecorder.h"

#include <gtest/gtest.h>

TEST(LeftOutPackageLog, SaysWhyOncePerPackageUntilTheReasonsChange)
{
    const ZiruruCatalog::LeftOutPackage missing {QStringLiteral("/pets/mochi"),
        {PetPackageProblem::error(QStringLiteral("pet.json"), QStringLiteral("missing — create it"))}};
    const ZiruruCatalog::LeftOutPackage linked {
        QStringLiteral("/pets/tofu"), {PetPackageProblem::warning(QStringLiteral("tofu"), QStringLiteral("a link"))}};
    LeftOutPackageLog log;
    const AssetsLogRecorder recorder;
    log.report({missing, linked});
    log.report({missing, linked});
    // The same packages in another order are still old news, so after three reports the recorder
    // holds only the two lines of the first.
    log.report({linked, missing});
    EXPECT_EQ(recorder.messages().join(QLatin1Char('\n')).toStdString(),
        QStringList(
            {QStringLiteral(
                 "default: Pet package /pets/mochi left out of the pet list: error: pet.json: missing — create it"),
                QStringLiteral("default: Pet package /pets/tofu left out of the pet list: warning: tofu: a link")})
            .join(QLatin1Char('\n'))
            .toStdString());

    const ZiruruCatalog::LeftOutPackage changed {QStringLiteral("/pets/mochi"),
        {PetPackageProblem::error(QStringLiteral("pet.json"), QStringLiteral("not valid JSON"))}};
    log.report({changed, linked});
    // Two earlier lines plus one for the changed package; the unchanged one in the same report
    // adds nothing.
    EXPECT_EQ(recorder.messages().size(), 3);
    EXPECT_EQ(recorder.messages().last().toStdString(),
        "default: Pet package /pets/mochi left out of the pet list: error: pet.json: not valid JSON");
}
