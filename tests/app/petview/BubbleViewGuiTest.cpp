#include "app/petview/BubbleView.h"

#include "app/petview/PetDisplayState.h"
#include "app/petview/PetView.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowController.h"
#include "core/LocalizedStrings.h"
#include "core/PetAsset.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/Eventually.h"
#include "tests/support/X11Probe.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// The speech bubble in the real pet window on the shared X server (Xvfb with openbox, no
// compositing manager), over a plain window, read back from the screen by a second X client.

namespace {

const QColor kLightBeneath(246, 246, 240);
// The outline is a faint tone over the panel; anything this dark on the bubble's edge is the
// black that half-transparent pixels show where nothing blends them.
constexpr int kDarkestEdgeGray = 160;
// How far in from the bubble's edges the outline and its corners lie, in pixels.
constexpr int kEdgeBand = 3;

// A colour that neither the panel nor the text takes, so both stand out from it.
const QColor kBlueBeneath(60, 110, 190);
// Text pixels are far darker than the panel, its outline and the buttons' capsules.
constexpr int kInkGray = 128;

class PlainWindow : public QWidget
{
public:
    explicit PlainWindow(const QColor &colour = kLightBeneath)
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
    }
};

// The smallest rectangle holding every pixel of `image` inside `area` that `matches`.
template<typename Matches> QRect boundingBox(const QImage &image, const QRect &area, Matches &&matches)
{
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (matches(image.pixelColor(x, y))) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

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
    PlainWindow m_beneath;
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

TEST(BubbleInPetWindowGui, TheWholeMessageAndBothButtonsLieInsideThePanelAtEverySize)
{
    struct Case
    {
        double scale;
        AppLanguage language;
        ReminderKind kind;
    };
    // The ends of the size slider, and a size between where the longest message once got cut.
    const double scales[] = {0.5, 0.75, 1.0, 3.0};
    const AppLanguage languages[] = {AppLanguage::english, AppLanguage::chinese};
    const ReminderKind kinds[] = {ReminderKind::rest, ReminderKind::water};
    std::vector<Case> cases;
    for (const double scale : scales) {
        for (const AppLanguage language : languages) {
            for (const ReminderKind kind : kinds) {
                cases.push_back({scale, language, kind});
            }
        }
    }

    X11Probe probe;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(
            QStringLiteral("size %1, %2, %3 reminder")
                .arg(testCase.scale)
                .arg(testCase.language == AppLanguage::english ? QStringLiteral("English") : QStringLiteral("Chinese"))
                .arg(testCase.kind == ReminderKind::rest ? QStringLiteral("rest") : QStringLiteral("water"))
                .toStdString());
        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        DefaultsStore store(directory.filePath(QStringLiteral("defaults.json")));
        SettingsStore settings(store);
        settings.updatePetScale(testCase.scale);
        PetStateMachine stateMachine;
        PetDisplayState displayState;
        PetView::Timing timing;
        // The bubble stays for as long as the test looks at it.
        timing.bubbleSleep = [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(std::chrono::hours(1)); };
        QPointer<PetView> view;
        PetWindowController controller(store);
        controller.show(
            [&] {
                view = new PetView(
                    settings, stateMachine, displayState, [] {}, [] {}, LocalizedStrings(testCase.language),
                    PetAsset {QStringLiteral("plain"), {}, {}, std::nullopt}, timing);
                view->setOnSnoozeReminder([] {});
                return view.data();
            },
            testCase.scale);
        const auto pet = static_cast<xcb_window_t>(controller.window()->winId());
        ASSERT_TRUE(eventually([&] { return probe.isViewable(pet); }));
        PlainWindow beneath(kBlueBeneath);
        beneath.setGeometry(controller.window()->geometry().adjusted(-40, -40, 40, 40));
        beneath.show();
        // Exposed is not yet drawn. The pet window's top-left corner is outside its outline, and
        // the window beneath covers it wherever the window manager put that one.
        const QPoint petCorner
            = controller.window()->geometry().topLeft() * controller.window()->devicePixelRatioF() + QPoint(1, 1);
        ASSERT_TRUE(eventually([&] { return probe.pixel(petCorner) == kBlueBeneath; }));
        controller.window()->raise();

        stateMachine.handle(PetEvent::reminderFired(testCase.kind));
        stateMachine.handle(PetEvent::animationCompleted());
        ASSERT_NE(view->shownBubble(), nullptr);
        const BubbleView &bubble = *view->shownBubble();
        ASSERT_EQ(bubble.snoozeButtonTitle().has_value(), testCase.kind == ReminderKind::rest);

        const qreal ratio = controller.window()->devicePixelRatioF();
        const auto panelOnScreen
            = [&] { return QRect(bubble.mapToGlobal(QPoint(0, 0)) * ratio, bubble.size() * ratio); };
        const auto windowOnScreen = [&] {
            return QRect(controller.window()->geometry().topLeft() * ratio, controller.window()->size() * ratio);
        };
        // Shown once the window's shapes take the bubble in and the screen shows it.
        ASSERT_TRUE(eventually([&] {
            return probe.shape(pet, XCB_SHAPE_SK_INPUT) == view->interactiveRegion()
                && probe.pixel(panelOnScreen().intersected(windowOnScreen()).center()) != kBlueBeneath;
        }));
        const QRect panel = panelOnScreen();
        const QRect window = windowOnScreen();
        const int petTop = static_cast<int>(std::floor(view->mapToGlobal(view->petSquare().topLeft()).y() * ratio));
        // Above the pet only the bubble is drawn.
        const QRect abovePet(window.left(), window.top(), window.width(), petTop - window.top());

        const QImage shown = probe.grab(window);
        ASSERT_EQ(shown.size(), window.size());
        const QRect drawn = boundingBox(shown, abovePet.translated(-window.topLeft()), [](const QColor &colour) {
            return colour != kBlueBeneath;
        }).translated(window.topLeft());
        // The window shows the whole panel: nothing of it is cut at the window's edges.
        EXPECT_LE(std::abs(drawn.left() - panel.left()), 1) << "panel cut on the left";
        EXPECT_LE(std::abs(drawn.right() - panel.right()), 1) << "panel cut on the right";
        EXPECT_LE(std::abs(drawn.top() - panel.top()), 1) << "panel cut at the top";
        EXPECT_LE(std::abs(drawn.bottom() - panel.bottom()), 1);
        EXPECT_TRUE(window.contains(panel)) << "a panel of " << panel.width() << " x " << panel.height()
                                            << " in a window of " << window.width() << " x " << window.height();

        // Every line of the message whole, its ink at least half the padding in from the panel's edges.
        const QString text = bubble.text();
        const QStringList lines = bubble.displayedMessageLines();
        EXPECT_EQ(withoutSpaces(lines.join(QString())), withoutSpaces(text)) << "the message is cut";
        const QFontMetricsF metrics(bubble.font());
        const QRect padded = panel.adjusted(qRound(BubbleView::kHorizontalPadding * ratio) / 2,
            qRound(BubbleView::kVerticalPadding * ratio) / 2, -qRound(BubbleView::kHorizontalPadding * ratio) / 2,
            -qRound(BubbleView::kVerticalPadding * ratio) / 2);
        const auto isInk
            = [](const QColor &colour) { return colour != kBlueBeneath && qGray(colour.rgb()) < kInkGray; };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].toStdString());
            const qreal top = BubbleView::kVerticalPadding + metrics.height() * static_cast<qreal>(i);
            const QRect band(panel.left(), panel.top() + static_cast<int>(std::floor(top * ratio)), panel.width(),
                static_cast<int>(std::ceil(metrics.height() * ratio)));
            const QRect ink
                = boundingBox(shown, band.translated(-window.topLeft()), isInk).translated(window.topLeft());
            ASSERT_FALSE(ink.isEmpty()) << "no text on screen";
            EXPECT_TRUE(padded.contains(ink)) << "ink from " << ink.left() << " to " << ink.right()
                                              << " in a panel from " << panel.left() << " to " << panel.right();
            EXPECT_GE(ink.width(), static_cast<int>(metrics.tightBoundingRect(lines[i]).width() * ratio) - 2);
        }

        // "I'm back!" and "Later" sit whole inside the panel.
        if (testCase.kind == ReminderKind::rest) {
            for (const QRect &button : {bubble.buttonGeometry(), bubble.snoozeButtonGeometry()}) {
                EXPECT_TRUE(bubble.rect().contains(button)) << "a button from " << button.left() << " to "
                                                            << button.right() << " in a bubble of " << bubble.width();
            }
        }
    }
}
