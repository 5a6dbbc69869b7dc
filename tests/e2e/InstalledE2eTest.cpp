#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

using namespace std::chrono_literals;

TEST_F(ZorblinE2eTest, AnInstallAtAnotherPrefixDrawsTheBuiltinPetAndItsTrayIcon)
{
    // An install at a prefix the build was not configured for, as `--prefix`, a staged package
    // or a copied tree gives it.
    const QString prefix = session().path() + QStringLiteral("/Applications/Zorblin.app");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(ZORBLIN_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString program = prefix + QStringLiteral("/bin/zorblin");
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    ASSERT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/bin/resources")));

    ZorblinInstance &zorblin = session().launch(program);
    ASSERT_TRUE(zorblin.isStarted());
    const std::optional<xcb_window_t> pet = waitForPetWindow(zorblin);
    ASSERT_TRUE(pet) << "no pet window";

    // ViZa from the installed sheet, not the placeholder cat.
    const QImage sheet(prefix + QStringLiteral("/share/zorblin/BuiltinPets/viza/spritesheet.png"));
    ASSERT_FALSE(sheet.isNull());
    const QRect square = petSquare(geometryOf(*pet), 1.0);
    EXPECT_TRUE(eventually(
        [&] { return PetSheet::matchCell(sheet, session().x11().grab(square), QImage(), 4).has_value(); }, 10s))
        << "the installed program does not draw the built-in pet";

    // The tray shows the installed menu icon, not the drawn paw it falls back to.
    ASSERT_TRUE(waitForTray()) << "no icon in the tray";
    const QImage file(prefix + QStringLiteral("/share/zorblin/ZorblinMenuBarIcon-16.png"));
    ASSERT_FALSE(file.isNull());
    const QList<QImage> icons = session().tray().iconImages();
    ASSERT_FALSE(icons.isEmpty()) << "the tray item has no icon pixmap";
    const QImage &smallest = icons.first();
    // The smallest picture the tray gets is the installed 16-pixel icon as it is, colours and all.
    EXPECT_EQ(smallest.convertToFormat(QImage::Format_ARGB32), file.convertToFormat(QImage::Format_ARGB32))
        << "the tray icon is not the installed menu icon";
    session().saveScreenshot(QStringLiteral("installed"));
}
