#include "app/petview/BubbleView.h"

#include "app/petview/PetDisplayState.h"
#include "app/petview/PetView.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/LocalizedStrings.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/Eventually.h"
#include "tests/support/X11Probe.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>

// The speech bubble in the real pet window on the shared X server (Xvfb with openbox, no
// compositing manager), over a light window, read back from the screen by a second X client.

namespace {

const QColor kLightBeneath(246, 246, 240);
// The outline is a faint tone over the panel; anything this dark on the bubble's edge is the
// black that half-transparent pixels show where nothing blends them.
constexpr int kDarkestEdgeGray = 160;
// How far in from the bubble's edges the outline and its corners lie, in pixels.
constexpr int kEdgeBand = 3;

class LightWindow : public QWidget
{
public:
    LightWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, kLightBeneath);
        setPalette(palette);
    }
};

class BubbleViewGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_controller.show(
            [this] {
                m_view = new PetView(
                    m_settings, m_stateMachine, m_displayState, [] {}, [] {}, LocalizedStrings(AppLanguage::english),
                    PetAsset {QStringLiteral("plain"), {}, {}, std::nullopt});
                return m_view.data();
            },
            1.0);
        ASSERT_TRUE(eventually([this] { return m_probe.isViewable(petWindow()); }));
        // Everything around the pet window is light.
        const QRect pet = m_controller.window()->geometry();
        m_beneath.setGeometry(pet.adjusted(-40, -40, 40, 40));
        m_beneath.show();
        ASSERT_TRUE(eventually([this] { return m_beneath.windowHandle()->isExposed(); }));
        m_controller.window()->raise();
    }

    [[nodiscard]] xcb_window_t petWindow() const { return static_cast<xcb_window_t>(m_controller.window()->winId()); }

    QTemporaryDir m_directory;
    DefaultsStore m_store {m_directory.filePath(QStringLiteral("defaults.json"))};
    SettingsStore m_settings {m_store};
    PetStateMachine m_stateMachine;
    PetDisplayState m_displayState;
    LightWindow m_beneath;
    PetWindowController m_controller {m_store};
    QPointer<PetView> m_view;
    X11Probe m_probe;
};

} // namespace

TEST_F(BubbleViewGui, WithoutACompositorTheBubbleEdgeShowsNoDarkFringe)
{
    m_stateMachine.handle(PetEvent::reminderFired(ReminderKind::rest));
    m_stateMachine.handle(PetEvent::animationCompleted());
    ASSERT_TRUE(eventually([this] { return m_view->shownBubble() != nullptr; }));
    const BubbleView &bubble = *m_view->shownBubble();
    const qreal ratio = m_controller.window()->devicePixelRatioF();
    const QRect onScreen(bubble.mapToGlobal(QPoint(0, 0)) * ratio, bubble.size() * ratio);
    // The window's outline has taken the bubble in, and the screen shows its panel (above the
    // message, inside the top padding).
    const QPoint inPanel(bubble.width() / 2, 4);
    const QPoint inWindow = (QPointF(bubble.mapTo(m_controller.window(), inPanel)) * ratio).toPoint();
    ASSERT_TRUE(eventually([&] {
        const std::optional<QRegion> shape = m_probe.shape(petWindow(), XCB_SHAPE_SK_BOUNDING);
        return shape && shape->contains(inWindow)
            && m_probe.pixel((QPointF(bubble.mapToGlobal(inPanel)) * ratio).toPoint()) != kLightBeneath;
    }));

    const QImage shown = m_probe.grab(onScreen);
    ASSERT_EQ(shown.size(), onScreen.size());
    const QRect inside = shown.rect().adjusted(kEdgeBand, kEdgeBand, -kEdgeBand, -kEdgeBand);
    int darkest = 255;
    QPoint darkestAt;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (inside.contains(x, y)) {
                continue;
            }
            const int gray = qGray(shown.pixel(x, y));
            if (gray < darkest) {
                darkest = gray;
                darkestAt = QPoint(x, y);
            }
        }
    }
    EXPECT_GE(darkest, kDarkestEdgeGray) << "at " << darkestAt.x() << ", " << darkestAt.y() << " of a bubble of "
                                         << shown.width() << " x " << shown.height();
}
