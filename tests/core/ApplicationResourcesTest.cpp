/*
 * Checks which directory the application takes its resources from. The candidates are tried in a
 * fixed order: "resources" beside the binary, the data directory relative to the binary, the
 * configured install directory, then the XDG data directories in list order. Most checks pass
 * made-up locations inside a temporary directory; the last one asks about the running test binary.
 */
#include "core/ApplicationResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ApplicationResources, TakesTheFirstDirectoryThatIsThereFromBuildTreeToXdgDataDirectories)
{
    QTemporaryDir dir;
    const auto path = [&](const char *relative) { return dir.filePath(QString::fromLatin1(relative)); };
    const ApplicationResources::Locations locations {
        .applicationDirectory = path("prefix/bin"),
        .relativeDataDirectory = QStringLiteral("share/zorblin"),
        .installDataDirectory = path("configured/share/zorblin"),
        .xdgDataDirectories = {path("xdg1"), path("xdg2")},
    };
    ASSERT_TRUE(QDir().mkpath(locations.applicationDirectory));
    // With no candidate present the install directory is returned although it does not exist, so a
    // result is no proof of a directory.
    EXPECT_EQ(ApplicationResources::directory(locations), locations.installDataDirectory) << "none there";
    EXPECT_EQ(ApplicationResources::directory({}), QString());

    // Made from the last choice to the first: each new one wins over those made before.
    const struct
    {
        const char *made;
        // The expected path has no ".." in it: from prefix/bin, share/zorblin resolves to
        // prefix/share/zorblin.
        const char *chosen;
    } steps[] = {
        {"xdg2/zorblin", "xdg2/zorblin"},
        {"xdg1/zorblin", "xdg1/zorblin"},
        {"configured/share/zorblin", "configured/share/zorblin"},
        {"prefix/share/zorblin", "prefix/share/zorblin"},
        {"prefix/bin/resources", "prefix/bin/resources"},
    };
    // Directories from earlier steps stay in place, so each step shows that the new one outranks
    // them. Going from first choice to last would show nothing after the first step.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.made);
        ASSERT_TRUE(QDir().mkpath(path(step.made)));
        EXPECT_EQ(ApplicationResources::directory(locations), path(step.chosen));
    }
    // The name is only appended; BuiltinPets is not created here and need not exist.
    EXPECT_EQ(ApplicationResources::builtinPetsDirectory(path("prefix/bin/resources")),
        path("prefix/bin/resources/BuiltinPets"));
}

TEST(ApplicationResources, APlainFileOrAnAbsoluteDataDirectoryIsNoCandidateBesideTheBinary)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // A file with the name of the first candidate: existing is not enough, it has to be a
    // directory.
    QFile file(bin + QStringLiteral("/resources"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString install = dir.filePath(QStringLiteral("install"));
    ASSERT_TRUE(QDir().mkpath(install));
    EXPECT_EQ(ApplicationResources::directory({.applicationDirectory = bin,
                  .relativeDataDirectory = dir.filePath(QStringLiteral("elsewhere")),
                  .installDataDirectory = install,
                  .xdgDataDirectories = {}}),
        install);
}

TEST(ApplicationResources, TheRealDirectoryFollowsTheSameRule)
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    const QString directory = ApplicationResources::directory();
    // Which branch runs depends on where the test binary lies, so both outcomes are accepted by
    // the rule that applies to them.
    if (QFileInfo(beside).isDir()) {
        EXPECT_EQ(directory, beside);
    } else {
        EXPECT_TRUE(directory.endsWith(QStringLiteral("/zorblin"))) << directory.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(directory));
    }
    EXPECT_EQ(ApplicationResources::builtinPetsDirectory(), directory + QStringLiteral("/BuiltinPets"));
}
