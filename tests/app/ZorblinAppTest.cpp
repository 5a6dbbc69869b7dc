#include "app/ZorblinApp.h"

#include "app/AppRuntime.h"
#include "app/desktop/MenuBarExtra.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "app/settings/SettingsView.h"
#include "core/SettingsStore.h"
#include "tests/support/AssetsLogRecorder.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The real application on a temporary configuration directory.
class ZorblinAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        m_app = std::make_unique<ZorblinApp>();
        // Let the queued start run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_app->runtime().isRunning(); }, 2000));
    }

    void TearDown() override
    {
        m_app.reset();
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    }

    [[nodiscard]] QList<QAction *> openedMenu() const
    {
        QMenu *menu = m_app->menuBarExtra().menu();
        QMetaObject::invokeMethod(menu, "aboutToShow");
        return menu->actions();
    }

    [[nodiscard]] static QAction *item(const QList<QAction *> &actions, const char *name)
    {
        for (QAction *action : actions) {
            if (action->objectName() == QLatin1String(name)) {
                return action;
            }
        }
        return nullptr;
    }

    QTemporaryDir m_home;
    QByteArray m_oldConfigHome;
    std::unique_ptr<ZorblinApp> m_app;
};

} // namespace

TEST_F(ZorblinAppTest, MenuItemsInOrderInBothLanguages)
{
    struct Case
    {
        AppLanguage language;
        QStringList texts;
    };
    const Case cases[] = {
        {AppLanguage::english,
            {QStringLiteral("Show Pet"), QStringLiteral("Hide Pet"), QString(),
                QStringLiteral("Lower-distraction mode"), QString(), QStringLiteral("Settings"), QString(),
                QStringLiteral("Quit")}},
        {AppLanguage::chinese,
            {QStringLiteral("显示宠物"), QStringLiteral("隐藏宠物"), QString(), QStringLiteral("低干扰模式"), QString(),
                QStringLiteral("设置"), QString(), QStringLiteral("退出")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        m_app->runtime().settings().updateLanguage(c.language);
        const QList<QAction *> actions = openedMenu();
        ASSERT_EQ(actions.size(), c.texts.size());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]->isSeparator(), c.texts[i].isEmpty()) << i;
            EXPECT_EQ(actions[i]->text(), c.texts[i]) << i;
        }
    }
}

TEST_F(ZorblinAppTest, ShowAndHideTheSamePetWindow)
{
    const QList<QAction *> actions = openedMenu();
    const QPointer<PetWindow> window = m_app->runtime().petWindowController().window();
    ASSERT_NE(window, nullptr);
    item(actions, "hidePetMenuItem")->trigger();
    EXPECT_FALSE(window->isVisible());
    item(actions, "showPetMenuItem")->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m_app->runtime().petWindowController().window(), window.data());
}

TEST_F(ZorblinAppTest, LowerDistractionToggleWritesTheStoreAndTheFormFollows)
{
    item(openedMenu(), "settingsMenuItem")->trigger();
    SettingsView *form = m_app->settingsView();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    auto *formToggle = form->findChild<QAbstractButton *>(QStringLiteral("lowerDistractionModeToggle"));
    ASSERT_NE(formToggle, nullptr);
    EXPECT_FALSE(formToggle->isChecked());

    QAction *toggle = item(openedMenu(), "lowerDistractionModeMenuItem");
    ASSERT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(m_app->runtime().settings().preferences().lowerDistractionMode());
    EXPECT_TRUE(formToggle->isChecked());
    // Opening the menu again shows the stored state.
    EXPECT_TRUE(item(openedMenu(), "lowerDistractionModeMenuItem")->isChecked());
}

TEST_F(ZorblinAppTest, SettingsWindowIsBuiltOnceAndTitledInTheLanguage)
{
    QAction *settings = item(openedMenu(), "settingsMenuItem");
    settings->trigger();
    const QPointer<SettingsView> form = m_app->settingsView();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Settings"));
    form->close();
    m_app->runtime().updateLanguage(AppLanguage::chinese);
    settings->trigger();
    EXPECT_EQ(m_app->settingsView(), form.data());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("设置"));
}

TEST_F(ZorblinAppTest, MenuBarIconFallsBackToADrawnPaw)
{
    const QIcon shipped = MenuBarExtra::menuBarIcon(QStringLiteral(ZORBLIN_SOURCE_DIR "/resources"), Qt::black);
    QIcon fallback;
    {
        const AssetsLogRecorder log;
        fallback = MenuBarExtra::menuBarIcon(m_home.filePath(QStringLiteral("none")), Qt::black);
        EXPECT_EQ(log.messages(), QStringList()) << "missing icon files fall back quietly";
    }
    ASSERT_FALSE(shipped.isNull());
    ASSERT_FALSE(fallback.isNull());
    const QImage shippedImage = shipped.pixmap(18, 18).toImage();
    const QImage fallbackImage = fallback.pixmap(18, 18).toImage();
    EXPECT_EQ(shippedImage.size(), QSize(18, 18));
    EXPECT_NE(shippedImage, fallbackImage);
    // Both are monochrome: every visible pixel has the tint.
    for (const QImage &image : {shippedImage, fallbackImage}) {
        int visible = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 0) {
                    ++visible;
                    EXPECT_EQ(pixel.rgb() & 0xffffff, 0u);
                }
            }
        }
        EXPECT_GT(visible, 20);
    }
}
