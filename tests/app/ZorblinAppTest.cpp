/*
 * Drives a complete ZorblinApp through its tray menu, command-line requests and settings form, and
 * checks that they all act on the same runtime, stored settings and pet window. SetUp points
 * XDG_CONFIG_HOME at a temporary directory before the application is built and waits until the
 * runtime is running, so each test starts from default settings and a live pet window. Menu tests
 * go through openedMenu, which refreshes the items as opening the menu would. The last tests need
 * only the tray icon: they compare the shipped pictures and the drawn fallback pixel by pixel.
 */
#include "app/ZorblinApp.h"

#include "app/AppRuntime.h"
#include "app/desktop/AutostartEntry.h"
#include "app/desktop/MenuBarExtra.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "app/settings/SettingsView.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "tests/support/AssetsLogRecorder.h"
#include "tests/support/IconContrast.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

namespace {

// The real application on a temporary configuration directory.
class ZorblinAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Has to be set before the application is constructed, or settings and the autostart entry
        // would land in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        m_app = std::make_unique<ZorblinApp>();
        // Let the queued start run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_app->runtime().isRunning(); }, 2000));
    }

    void TearDown() override
    {
        // The application goes first, so anything it still writes on shutdown lands in the
        // temporary directory.
        m_app.reset();
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    }

    [[nodiscard]] QList<QAction *> openedMenu() const
    {
        QMenu *menu = m_app->menuBarExtra().menu();
        // Emits the signal without popping the menu up, so whatever is connected to it updates the
        // items and no menu has to be closed afterwards.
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
        // Callers use the result directly, so a renamed item shows up as a null pointer access and
        // not as a failed expectation.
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
    // The texts stand in menu order, and an empty string marks a separator.
    const Case cases[] = {
        {AppLanguage::english,
            {QStringLiteral("Show Pet"), QStringLiteral("Hide Pet"), QString(),
                QStringLiteral("Lower-distraction mode"), QStringLiteral("Pause reminders"), QString(),
                QStringLiteral("Settings"), QString(), QStringLiteral("Quit")}},
        {AppLanguage::chinese,
            {QStringLiteral("显示宠物"), QStringLiteral("隐藏宠物"), QString(), QStringLiteral("低干扰模式"),
                QStringLiteral("暂停提醒"), QString(), QStringLiteral("设置"), QString(), QStringLiteral("退出")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        m_app->runtime().settings().updateLanguage(c.language);
        // The entries of an open reminder or a pause stay hidden until there is one.
        QList<QAction *> actions = openedMenu();
        actions.removeIf([](const QAction *action) { return !action->isVisible(); });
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
    // A QPointer turns null when its window is deleted, so the comparison at the end fails if
    // hiding and showing built a new window.
    const QPointer<PetWindow> window = m_app->runtime().petWindowController().window();
    ASSERT_NE(window, nullptr);
    item(actions, "hidePetMenuItem")->trigger();
    EXPECT_FALSE(window->isVisible());
    item(actions, "showPetMenuItem")->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m_app->runtime().petWindowController().window(), window.data());
}

TEST_F(ZorblinAppTest, OnlyTheShowOrHideItemThatWouldChangeSomethingIsEnabled)
{
    const QList<QAction *> actions = openedMenu();
    QAction *show = item(actions, "showPetMenuItem");
    QAction *hide = item(actions, "hidePetMenuItem");
    ASSERT_TRUE(m_app->runtime().petWindowController().window()->isVisible());
    EXPECT_FALSE(show->isEnabled());
    EXPECT_TRUE(hide->isEnabled());

    hide->trigger();
    EXPECT_TRUE(show->isEnabled()) << "at once, while the menu is still open";
    EXPECT_FALSE(hide->isEnabled());

    // Shown from elsewhere (the command line): the menu follows when it opens next.
    m_app->runtime().showPet();
    // The items are brought up to date only on opening here, unlike after the menu's own action
    // above. The QAction pointers stay valid, since the menu keeps its items.
    static_cast<void>(openedMenu());
    EXPECT_FALSE(show->isEnabled());
    EXPECT_TRUE(hide->isEnabled());

    // Without any window only showing does something.
    m_app->runtime().petWindowController().close();
    // With the window gone altogether, hiding has nothing to act on, and the state matches that of
    // a hidden pet.
    static_cast<void>(openedMenu());
    EXPECT_TRUE(show->isEnabled());
    EXPECT_FALSE(hide->isEnabled());
}

TEST_F(ZorblinAppTest, LowerDistractionToggleWritesTheStoreAndTheFormFollows)
{
    // The form is opened before the menu item is used, so that it has to follow a change made
    // while it is on screen.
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
    // Changed while the window is closed, so the title must be right when the same window is shown
    // again.
    m_app->runtime().updateLanguage(AppLanguage::chinese);
    settings->trigger();
    EXPECT_EQ(m_app->settingsView(), form.data());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("设置"));
}

TEST_F(ZorblinAppTest, CommandLineRequestsActAsTheirMenuItemsDo)
{
    AppRuntime &runtime = m_app->runtime();
    const QPointer<PetWindow> window = runtime.petWindowController().window();
    ASSERT_NE(window, nullptr);
    m_app->perform(InstanceRequest::hidePet);
    EXPECT_FALSE(window->isVisible());
    m_app->perform(InstanceRequest::showPet);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(runtime.petWindowController().window(), window.data());

    // A reference, so each read in the loop below sees the value as the latest request left it.
    const PetPreferences &preferences = runtime.settings().preferences();
    struct Step
    {
        InstanceRequest request;
        bool lowerDistractionMode;
    };
    // Each step starts from the result of the one before. From off, the toggle switches on, the
    // explicit on changes nothing and the next toggle switches off; the explicit requests thus set
    // a state and do not flip it.
    const Step steps[] = {
        {InstanceRequest::toggleLowerDistraction, true},
        {InstanceRequest::lowerDistractionOn, true},
        {InstanceRequest::toggleLowerDistraction, false},
        {InstanceRequest::lowerDistractionOff, false},
        {InstanceRequest::lowerDistractionOn, true},
        {InstanceRequest::lowerDistractionOff, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(static_cast<int>(step.request));
        m_app->perform(step.request);
        EXPECT_EQ(preferences.lowerDistractionMode(), step.lowerDistractionMode);
    }

    // None of the earlier requests may have built the form; it comes into being with the first
    // request to open it.
    EXPECT_EQ(m_app->settingsView(), nullptr);
    m_app->perform(InstanceRequest::openSettings);
    ASSERT_NE(m_app->settingsView(), nullptr);
    EXPECT_TRUE(m_app->settingsView()->isVisible());

    m_app->perform(InstanceRequest::remindRestNow);
    EXPECT_EQ(runtime.stateMachine().activeReminderKind(), ReminderKind::rest);
}

TEST_F(ZorblinAppTest, StartAtLoginToggleWritesTheAutostartEntryAndFollowsItsEdits)
{
    m_app->openSettings();
    SettingsView *form = m_app->settingsView();
    ASSERT_NE(form, nullptr);
    auto *toggle = form->findChild<QAbstractButton *>(QStringLiteral("startAtLoginToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Start Zorblin when I log in"));
    EXPECT_FALSE(toggle->isChecked()) << "off by default";
    // Under XDG_CONFIG_HOME, which SetUp has pointed at m_home.
    const QString entryPath = m_home.filePath(QStringLiteral("autostart/zorblin.desktop"));
    EXPECT_FALSE(QFile::exists(entryPath));

    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match a whole Exec line and not just part of one.
    EXPECT_TRUE(QString::fromUtf8(entry.readAll())
                    .contains(QStringLiteral("\nExec=")
                        + AutostartEntry::execValue(QCoreApplication::applicationFilePath()) + QLatin1Char('\n')));
    entry.close();
    QFile defaults(m_home.filePath(QStringLiteral("zorblin/defaults.json")));
    // The defaults file need not exist yet, in which case there is nothing to check. The fragment
    // "ogin" matches both "login" and "Login", whatever the key is called.
    if (defaults.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(defaults.readAll().contains("ogin")) << "the store keeps no copy of the entry's state";
    }

    // Switched off elsewhere while the window was closed: shown so when it opens again.
    form->close();
    ASSERT_TRUE(entry.open(QIODevice::Append));
    // In the desktop entry format, Hidden=true means that the entry counts as deleted, although
    // the file is still there.
    entry.write("Hidden=true\n");
    entry.close();
    m_app->openSettings();
    EXPECT_FALSE(toggle->isChecked());

    // Switching on must overcome the Hidden line in the existing file; switching off again removes
    // the file.
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(QFile::exists(entryPath));

    m_app->runtime().updateLanguage(AppLanguage::chinese);
    EXPECT_EQ(toggle->text(), QStringLiteral("登录时启动 Zorblin"));
}

TEST_F(ZorblinAppTest, AStartAtLoginEntryThatCannotBeWrittenLeavesTheToggleOff)
{
    // A file where the autostart directory belongs.
    QFile blocker(m_home.filePath(QStringLiteral("autostart")));
    // No directory can be made where a plain file has the name, so the write fails whatever
    // permissions the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_app->openSettings();
    auto *toggle = m_app->settingsView()->findChild<QAbstractButton *>(QStringLiteral("startAtLoginToggle"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    // The click itself checks the button, so the form has to take that back once writing has
    // failed.
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(ZorblinAppTest, SettingsFormEditsReachTheRuntimeHandlers)
{
    item(openedMenu(), "settingsMenuItem")->trigger();
    SettingsView *form = m_app->settingsView();
    ASSERT_NE(form, nullptr);
    AppRuntime &runtime = m_app->runtime();
    PetWindowController &controller = runtime.petWindowController();
    const PetPreferences &preferences = runtime.settings().preferences();

    // Each edit is checked by what only the runtime's handler does after storing it.
    const std::optional<QRectF> smaller = controller.windowFrame();
    ASSERT_TRUE(smaller.has_value());
    // The slider counts in tenths: 20 gives a scale of 2.0.
    form->findChild<QSlider *>(QStringLiteral("petScaleSlider"))->setValue(20);
    EXPECT_EQ(preferences.petScale(), 2.0);
    const std::optional<QRectF> larger = controller.windowFrame();
    ASSERT_TRUE(larger.has_value());
    EXPECT_GT(larger->width(), smaller->width()) << "the pet window follows the new size";

    const QPointer<PetWindow> window = controller.window();
    form->findChild<QComboBox *>(QStringLiteral("languagePicker"))->setCurrentIndex(1);
    EXPECT_EQ(preferences.language(), AppLanguage::chinese);
    // If the old window has been deleted, window.data() is null, and the check then still demands
    // that a new one exists.
    EXPECT_NE(controller.window(), window.data()) << "the visible pet window is rebuilt";

    auto *actions = form->findChild<QAbstractButton *>(QStringLiteral("automaticActionsToggle"));
    ASSERT_NE(actions, nullptr);
    actions->click();
    EXPECT_FALSE(preferences.automaticActionsEnabled());
    // Must hold before the second click, or the check after it could pass without any action
    // having been played.
    ASSERT_EQ(runtime.stateMachine().state(), PetState::idle);
    actions->click();
    EXPECT_TRUE(preferences.automaticActionsEnabled());
    // No event loop runs between the click and this check, so the action has to start within the
    // click's own handler.
    EXPECT_NE(runtime.stateMachine().state(), PetState::idle) << "switching actions on plays one at once";
}

// The tray sizes in points, each at one and two pixels a point.
constexpr std::array kTraySizes {16, 22, 24, 32, 48};
// A tray size of 16 points is thus tested at 16 and at 32 pixels.
constexpr std::array kPixelRatios {1, 2};

QString iconFile(const QString &directory, int points, int pixelRatio)
{
    return QStringLiteral("%1/ZorblinMenuBarIcon-%2%3.png")
        .arg(directory)
        .arg(points)
        .arg(pixelRatio == 1 ? QString() : QStringLiteral("@2x"));
}

QImage drawnAt(const QIcon &icon, int points, int pixelRatio)
{
    // QImage equality depends on the format as well, so both sides of a comparison are brought to
    // ARGB32 first.
    return icon.pixmap(QSize(points, points), pixelRatio).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(ZorblinAppTest, MenuBarIconIsEachShippedPictureAsDrawnForItsTraySize)
{
    const QString resources = QStringLiteral(ZORBLIN_SOURCE_DIR "/resources");
    const QIcon shipped = MenuBarExtra::menuBarIcon(resources);
    ASSERT_FALSE(shipped.isNull());
    for (const int points : kTraySizes) {
        for (const int pixelRatio : kPixelRatios) {
            SCOPED_TRACE(iconFile(resources, points, pixelRatio).toStdString());
            const QImage file = QImage(iconFile(resources, points, pixelRatio)).convertToFormat(QImage::Format_ARGB32);
            // Stops here if a picture is missing or has the wrong size: an unreadable file gives a
            // null image of size 0 by 0.
            ASSERT_EQ(file.size(), QSize(points, points) * pixelRatio);
            // Neither scaled nor tinted: the kitten's colours, pixel for pixel.
            EXPECT_EQ(drawnAt(shipped, points, pixelRatio), file);
        }
    }
}

TEST_F(ZorblinAppTest, MenuBarIconFallsBackQuietlyToADrawnPawThatReadsOnLightAndDarkPanels)
{
    // A file of the wrong size is no icon for that size; with no usable file the paw is drawn.
    const QString odd = m_home.filePath(QStringLiteral("odd"));
    ASSERT_TRUE(QDir().mkpath(odd));
    QImage large(40, 40, QImage::Format_ARGB32);
    large.fill(Qt::red);
    // A readable picture of 40 by 40 pixels under the name for 16, which only a check of its size
    // can turn down.
    ASSERT_TRUE(large.save(iconFile(odd, 16, 1)));
    QFile broken(iconFile(odd, 22, 1));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QIcon fallback;
    QIcon fromOddFiles;
    {
        // Lives only in this block, so that it covers both icon requests and nothing else.
        const AssetsLogRecorder log;
        fallback = MenuBarExtra::menuBarIcon(m_home.filePath(QStringLiteral("none")));
        fromOddFiles = MenuBarExtra::menuBarIcon(odd);
        EXPECT_EQ(log.messages(), QStringList()) << "missing icon files fall back quietly";
    }
    ASSERT_FALSE(fallback.isNull());
    const QRgb white = qRgb(255, 255, 255);
    for (const int points : kTraySizes) {
        for (const int pixelRatio : kPixelRatios) {
            const int pixels = points * pixelRatio;
            SCOPED_TRACE(pixels);
            const QImage paw = drawnAt(fallback, points, pixelRatio);
            ASSERT_EQ(paw.size(), QSize(pixels, pixels));
            // Unusable files must lead to the very same paw as a directory that does not exist.
            EXPECT_EQ(drawnAt(fromOddFiles, points, pixelRatio), paw);
            for (const QRgb panel : {white, qRgb(0, 0, 0)}) {
                EXPECT_TRUE(IconContrast::blendedPixels(paw, panel, white).isEmpty()) << std::hex << panel;
                // More than an eighth of the area must stand out from the panel: at 16 pixels, 256
                // / 8 means more than 32 pixels. The paw has to pass on white and on black, so a
                // single plain black or white shape would not do.
                EXPECT_GT(IconContrast::standingOut(paw, panel), pixels * pixels / 8) << std::hex << panel;
            }
        }
    }
}
