#include "core/ApplicationResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ApplicationResources, PrefersTheResourcesDirectoryNextToTheBinary)
{
    QTemporaryDir dir;
    const QString install = dir.filePath(QStringLiteral("share/zorblin"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));

    EXPECT_EQ(ApplicationResources::directory(bin, install), install);
    EXPECT_EQ(ApplicationResources::directory(QString(), install), install);

    // A plain file of that name is not a resources directory.
    QFile file(bin + QStringLiteral("/resources"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ApplicationResources::directory(bin, install), install);

    ASSERT_TRUE(file.remove());
    ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/resources")));
    EXPECT_EQ(ApplicationResources::directory(bin, install), bin + QStringLiteral("/resources"));
    EXPECT_EQ(ApplicationResources::builtinPetsDirectory(bin + QStringLiteral("/resources")),
        bin + QStringLiteral("/resources/BuiltinPets"));
}

TEST(ApplicationResources, TheRealDirectoryFollowsTheSameRule)
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    const QString directory = ApplicationResources::directory();
    if (QFileInfo(beside).isDir()) {
        EXPECT_EQ(directory, beside);
    } else {
        EXPECT_TRUE(directory.endsWith(QStringLiteral("/zorblin"))) << directory.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(directory));
    }
    EXPECT_EQ(ApplicationResources::builtinPetsDirectory(), directory + QStringLiteral("/BuiltinPets"));
}
