#include "app/RestBlockingOverlay.h"
#include "app/petview/PetDisplayState.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "app/petwindow/RectTextForm.h"
#include "app/petwindow/ScreenLayout.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// The controller without a window system of its own (offscreen), on screens that change while
// the pet is shown: one goes away, the primary one goes, one shrinks. Screens are given as Qt has
// them (top-left origin); the desktop's origin is the primary screen's bottom-left corner.

namespace {

const QString kKey = PetWindowController::kDefaultFrameDefaultsKey;

class ChangingScreenLayout final : public ScreenLayout
{
public:
    // `primary` indexes `screens`.
    void set(QList<QRectF> screens, qsizetype primary)
    {
        m_screens = std::move(screens);
        m_primary = primary;
    }

    ScreenLayoutSnapshot snapshot() const override
    {
        const DesktopCoordinates desktop = coordinates();
        ScreenLayoutSnapshot layout;
        for (const QRectF &screen : m_screens) {
            layout.screens.append({desktop.toDesktop(screen), desktop.toDesktop(screen)});
        }
        layout.mainScreenIndex = m_primary;
        return layout;
    }

    DesktopCoordinates coordinates() const override { return DesktopCoordinates(m_screens[m_primary]); }

private:
    QList<QRectF> m_screens;
    qsizetype m_primary = 0;
};

const QRectF kLeft(0, 0, 1280, 800);
const QRectF kRight(1280, 0, 1600, 1000);
const QRectF kBelow(128, 800, 1024, 768);

void drainTasks()
{
    for (int pass = 0; pass < 10; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

class PetWindowScreenChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_store = std::make_unique<DefaultsStore>(m_directory.filePath(QStringLiteral("defaults.json")));
    }

    // Shows the pet on `screens`, at `stored` when given.
    void show(QList<QRectF> screens, qsizetype primary, const std::optional<QString> &stored)
    {
        m_layout->set(std::move(screens), primary);
        if (stored) {
            m_store->setString(*stored, DefaultsKey(kKey));
        }
        m_controller = std::make_unique<PetWindowController>(*m_store, kKey, m_layout);
        m_controller->onMoved = [this](PetMovementDirection) { ++m_moves; };
        m_controller->show([] { return new QWidget; }, 1.0);
        drainTasks();
    }

    // The screens change to `screens`, as Qt reports it.
    void change(QList<QRectF> screens, qsizetype primary)
    {
        m_layout->set(std::move(screens), primary);
        m_controller->followScreens();
        drainTasks();
    }

    std::optional<QString> stored() const { return m_store->stringForKey(kKey); }

    QTemporaryDir m_directory;
    std::unique_ptr<DefaultsStore> m_store;
    std::shared_ptr<ChangingScreenLayout> m_layout = std::make_shared<ChangingScreenLayout>();
    std::unique_ptr<PetWindowController> m_controller;
    int m_moves = 0;
};

TEST_F(PetWindowScreenChange, ThePetComesBackOntoARemainingScreenAndItsFrameIsStored)
{
    const struct
    {
        const char *name;
        QList<QRectF> before;
        std::optional<QString> stored;
        QList<QRectF> after;
        QRectF frame;
        QRect window;
    } cases[] = {
        // Right of the primary, 200 points lower: held in the primary's bottom-right corner.
        {"the screen the pet is on goes", {kLeft, kRight}, QStringLiteral("{{2704, -200}, {176, 224}}"), {kLeft},
            {1104, 0, 176, 224}, {1104, 576, 176, 224}},
        // The screen below becomes the primary one and the origin moves to its corner: the pet
        // goes to its top-right corner, the nearest part of it.
        {"the primary screen goes", {kLeft, kBelow}, QStringLiteral("{{1080, 24}, {176, 224}}"), {kBelow},
            {848, 544, 176, 224}, {976, 800, 176, 224}},
        // Never moved, so never stored; held inside the smaller screen, and stored now.
        {"the screen shrinks", {kLeft}, std::nullopt, {QRectF(0, 0, 1024, 700)}, {848, 0, 176, 224},
            {848, 476, 176, 224}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_store->removeObjectForKey(kKey);
        m_moves = 0;
        show(testCase.before, 0, testCase.stored);
        change(testCase.after, 0);
        EXPECT_EQ(m_controller->windowFrame(), testCase.frame)
            << rectTextForm(m_controller->windowFrame().value_or(QRectF())).toStdString();
        EXPECT_EQ(m_controller->window()->geometry(), testCase.window);
        EXPECT_EQ(stored(), rectTextForm(testCase.frame));
        EXPECT_EQ(m_moves, 0) << "no move of the user";
    }
}

TEST_F(PetWindowScreenChange, AScreenThatComesOrAnUnchangedLayoutLeavesThePetAndTheStoreAlone)
{
    show({kLeft}, 0, std::nullopt);
    const std::optional<QRectF> before = m_controller->windowFrame();
    change({kLeft, kRight}, 0);
    change({kLeft, kRight}, 0);
    EXPECT_EQ(m_controller->windowFrame(), before);
    EXPECT_EQ(stored(), std::nullopt) << "the next launch still places the pet from the screens it finds";
    EXPECT_EQ(m_moves, 0);
}

TEST_F(PetWindowScreenChange, TheOverlayIsLaidOutAgainAndEndsOnARemainingScreen)
{
    show({kLeft, kRight}, 0, QStringLiteral("{{2704, -200}, {176, 224}}"));
    m_controller->presentBlockingOverlay(50);
    drainTasks();
    QSignalSpy screensChanged(m_controller.get(), &PetWindowController::screensChanged);

    change({kLeft}, 0);
    EXPECT_EQ(screensChanged.count(), 1) << "the overlay's owner lays it out again";
    EXPECT_EQ(stored(), QStringLiteral("{{1104, 0}, {176, 224}}")) << "where the pet returns to";
    // Laid out again as its owner does, on the remaining screen: half of 1280 x 800.
    m_controller->presentBlockingOverlay(50);
    EXPECT_EQ(m_controller->windowFrame(), QRectF(464, 200, 352, 400));

    m_controller->restoreFromBlockingOverlay(1.0);
    drainTasks();
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1104, 0, 176, 224));
    EXPECT_EQ(m_moves, 0);
}

TEST_F(PetWindowScreenChange, AnOverlayThatIsUpMovesToTheRemainingScreenAndScalesThePetForIt)
{
    m_store->setBool(true, QStringLiteral("settings.restBlockingEnabled"));
    m_store->setInteger(50, QStringLiteral("settings.restBlockingScalePercent"));
    const SettingsStore settings(*m_store);
    PetDisplayState displayState;
    show({kLeft, kRight}, 0, QStringLiteral("{{2704, -200}, {176, 224}}"));
    // The overlay's wait never ends by itself here.
    RestBlockingOverlay overlay(settings, *m_controller, displayState,
        [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(std::chrono::hours(24)); });
    overlay.show();
    drainTasks();
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1854, 50, 452, 500));
    EXPECT_NEAR(displayState.petScaleOverride().value_or(0), 452.0 / 176, 1e-9);

    change({kLeft}, 0);
    // Half of the remaining 1280 x 800: (400 - 48) / 176 = 2.
    EXPECT_EQ(m_controller->windowFrame(), QRectF(464, 200, 352, 400));
    EXPECT_EQ(displayState.petScaleOverride(), 2.0);
    EXPECT_TRUE(overlay.isActive());

    overlay.hide();
    drainTasks();
    EXPECT_EQ(m_controller->windowFrame(), QRectF(1104, 0, 176, 224));
    EXPECT_EQ(stored(), QStringLiteral("{{1104, 0}, {176, 224}}"));
}

} // namespace
