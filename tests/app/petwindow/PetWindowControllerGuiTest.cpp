#include "app/petview/BubbleView.h"
#include "app/petview/PetDisplayState.h"
#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PetView.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowContent.h"
#include "app/petwindow/PetWindowController.h"
#include "app/petwindow/QtScreenLayout.h"
#include "app/petwindow/RectTextForm.h"
#include "core/LocalizedStrings.h"
#include "core/PetEvent.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "core/SpriteFrameMapping.h"
#include "platform/DefaultsStore.h"
#include "tests/support/AtlasDecodeWait.h"
#include "tests/support/Eventually.h"
#include "tests/support/X11Input.h"
#include "tests/support/X11Probe.h"

#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

// The pet window on the shared X server (Xvfb with openbox), driven by real pointer events from
// xdotool and checked from a second X connection: geometry, properties, shapes and pixels.

// Readable failure messages for texts.
void PrintTo(const QString &text, std::ostream *stream)
{
    *stream << '"' << text.toStdString() << '"';
}

namespace {

// The test content: an opaque square where the pet sits, and a "bubble" above it on demand.
constexpr int kSquareSide = 128;
constexpr int kPadding = 12;
const QColor kSquareColor(20, 90, 200);
const QColor kBubbleColor(250, 250, 240);
// A colour that neither the square nor the bubble uses: where it appears on the screen, the pet
// window lets the window below show through.
const QColor kBeneathColor(255, 0, 255);

// Paints an opaque square where the pet sits and, when asked, a bubble above it; counts the
// clicks that reach it.
class SquareContent : public QWidget, public PetWindowContent
{
public:
    // Centred at the bottom of the widget. At 176 x 224 it starts at x 24, y 84, while the bubble
    // covers x 12 to 163 and y 12 to 51, so the two do not touch.
    QRect square() const
    {
        return {(width() - kSquareSide) / 2, height() - kPadding - kSquareSide, kSquareSide, kSquareSide};
    }
    QRect bubble() const { return {kPadding, kPadding, width() - 2 * kPadding, 40}; }

    // The flag changes the regions, the shape key and the drawing together. The repaint is only
    // queued, so tests wait for the new pixels and shapes.
    void setBubbleShown(bool shown)
    {
        m_bubbleShown = shown;
        update();
    }

    QRegion interactiveRegion() const override
    {
        return m_bubbleShown ? QRegion(square()) + bubble() : QRegion(square());
    }
    // Leaves out the bubble even while it is shown: the bubble takes clicks, but it is no handle
    // for dragging.
    QRegion dragRegion() const override { return square(); }
    // One text for each of the two drawings, chosen by the same flag as the painting, so that key
    // and outline cannot disagree.
    QString drawnShapeKey() const override
    {
        return m_bubbleShown ? QStringLiteral("square+bubble") : QStringLiteral("square");
    }

    int clicks = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(square(), kSquareColor);
        if (m_bubbleShown) {
            painter.fillRect(bubble(), kBubbleColor);
        }
    }
    // A click needs both a press and a release of the left button here; a release on its own
    // counts nothing. The base class is not called, because its handler ignores the press and so
    // passes it on to the parent.
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_pressed && event->button() == Qt::LeftButton) {
            ++clicks;
        }
        m_pressed = false;
    }

private:
    bool m_bubbleShown = false;
    bool m_pressed = false;
};

// The real screens, with a dock along the bottom that takes `kDockHeight` points away from
// the visible frame (Xvfb has no panel of its own).
class DockedScreenLayout final : public ScreenLayout
{
public:
    static constexpr double kDockHeight = 60;

    // Raises the bottom of each visible frame. Desktop y grows upward, so the rectangle's smaller
    // y is its lower edge on the screen: a visible frame of (0, 0, 1280, 800) becomes (0, 60,
    // 1280, 740).
    ScreenLayoutSnapshot snapshot() const override
    {
        ScreenLayoutSnapshot layout = m_screens.snapshot();
        for (ScreenLayoutSnapshot::Screen &screen : layout.screens) {
            screen.visibleFrame.adjust(0, kDockHeight, 0, 0);
        }
        return layout;
    }
    DesktopCoordinates coordinates() const override { return m_screens.coordinates(); }

private:
    QtScreenLayout m_screens;
};

// A plain window of one colour, for what lies beneath the pet; records the presses it gets.
class BeneathWindow : public QWidget
{
public:
    // Frameless, so that the geometry a test sets is the painted area, with no title bar added to
    // it.
    BeneathWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, kBeneathColor);
        setPalette(palette);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Records the sizes a widget is given, so a test knows that a resize reached it.
class ResizeRecorder : public QObject
{
public:
    // Grows until a test clears it. Sizes left from an earlier step would otherwise satisfy the
    // wait of a later one.
    QList<QSize> sizes;

protected:
    // Listens without taking part: the base class returns false, so the event goes on and the
    // window handles its resize as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            sizes.append(static_cast<QResizeEvent *>(event)->size());
        }
        return QObject::eventFilter(watched, event);
    }
};

// What another program does about the size limits a window gives the window manager.
enum class SizeLimits
{
    // Left alone: the window manager holds a request against them.
    kept,
    // Emptied first, as a careless program could: the window manager carries the request out.
    cleared
};

// Resizes a window from a connection of its own, as any other program may; the window manager
// gets the request.
bool resizeFromAnotherClient(xcb_window_t window, QSize size, SizeLimits limits)
{
    // Disconnects on every way out. xcb_connect returns an object even when connecting fails, so
    // the error has to be asked for separately and the object still has to be given back.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        return false;
    }
    // The limits go before the resize: the server handles the requests of one connection in order,
    // so the property is already changed when the resize request comes.
    if (limits == SizeLimits::cleared) {
        // WM_NORMAL_HINTS is 18 values; no flags set means no limits.
        const std::array<quint32, 18> noLimits {};
        xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<quint32>(noLimits.size()), noLimits.data());
    }
    // Width comes before height because the values have to follow the order of the bits in the
    // mask.
    const quint32 values[] = {static_cast<quint32>(size.width()), static_cast<quint32>(size.height())};
    xcb_configure_window(connection.get(), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // A request with a reply: the server has the resize before this connection goes.
    std::free(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
    // True says that the requests went out over a working connection, not that the window has the
    // new size; that is up to the window manager.
    return xcb_connection_has_error(connection.get()) == 0;
}

class PetWindowControllerGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_store = std::make_unique<DefaultsStore>(m_directory.filePath(QStringLiteral("defaults.json")));
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        ASSERT_EQ(primary, QRect(0, 0, 1280, 800)) << "the session's screen is 1280 x 800";
    }

    void TearDown() override
    {
        // Runs after a failed assertion too, so that input still held by a test that stopped
        // halfway does not carry over to the next test on the shared server.
        static_cast<void>(m_input.release());
        m_controller.reset();
        // Windows closed with deleteLater go now, before the next test's windows come.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Separate from showPet, so that a test can choose its own layout or use the controller before
    // there is a window. A null layout is passed on as it is.
    void makeController(std::shared_ptr<const ScreenLayout> layout = {})
    {
        m_controller = std::make_unique<PetWindowController>(
            *m_store, PetWindowController::kDefaultFrameDefaultsKey, std::move(layout));
        m_controller->onMoved = [this](PetMovementDirection direction) { m_moves.append(direction); };
    }

    // Shows the pet and waits until the window manager has mapped it.
    void showPet(double scale = 1.0)
    {
        // Reuses a controller that is already there, also after its window was closed; the factory
        // then runs again, which m_factoryCalls makes visible.
        if (!m_controller) {
            makeController();
        }
        m_controller->show(
            [this] {
                ++m_factoryCalls;
                m_content = new SquareContent;
                return m_content.data();
            },
            scale);
        ASSERT_NE(m_controller->window(), nullptr);
        ASSERT_TRUE(eventually([this] { return m_probe.isViewable(windowId()); }));
        settle();
    }

    // Needs a window: after a close window() is null, so neither this nor a helper that calls it
    // may be used then. settle checks for that itself.
    xcb_window_t windowId() const { return static_cast<xcb_window_t>(m_controller->window()->winId()); }

    // Everything the window manager and Qt had to say about earlier requests has arrived and
    // been handled, including the tasks that handling started.
    void settle()
    {
        // Without a window there is nothing to ask the window manager about, but Qt's own
        // connection is still brought up to date below.
        if (m_controller && m_controller->window() != nullptr) {
            ASSERT_TRUE(m_probe.windowManagerRoundTrip(windowId()));
        }
        const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        // A request with a reply on the connection Qt itself uses: when the reply is here, the
        // events the server sent before it have arrived too. The reply comes from malloc, hence
        // free.
        std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        // Several passes, because handling one event can post the next. Ten is a fixed bound;
        // there is no check that the queue is empty afterwards.
        for (int pass = 0; pass < 10; ++pass) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
        }
    }

    // The window where X has it, in desktop coordinates (the screen is 800 pixels high).
    QRectF xFrame() const
    {
        // Moves the origin from the top left to the bottom left: a window at y 552 that is 224
        // high gives 800 - 552 - 224 = 24. If the probe has no geometry, the result has no size
        // and so matches no expected frame.
        const QRect qt = m_probe.geometry(windowId()).value_or(QRect());
        return {double(qt.x()), double(800 - qt.y() - qt.height()), double(qt.width()), double(qt.height())};
    }

    ::testing::AssertionResult windowReaches(const QRectF &frame, std::chrono::milliseconds bound = kEventuallyBound)
    {
        // Both must have the frame in the same poll. The server can be ahead of the controller or
        // behind it, and one of them alone would end the wait too early.
        if (eventually([&] { return xFrame() == frame && m_controller->windowFrame() == frame; }, bound)) {
            return ::testing::AssertionSuccess();
        }
        const QRectF qt = m_controller->windowFrame().value_or(QRectF());
        const QRectF x = xFrame();
        return ::testing::AssertionFailure() << "the X server has " << rectTextForm(x).toStdString()
                                             << ", the controller " << rectTextForm(qt).toStdString();
    }

    // The centre of the pet square on the screen.
    QPoint squareCentre() const { return m_controller->window()->mapToGlobal(m_content->square().center()); }

    std::optional<QString> storedFrame() const
    {
        return m_store->stringForKey(PetWindowController::kDefaultFrameDefaultsKey);
    }

    // Reads the disk and not the store object, so that a test can compare the file byte for byte
    // before and after an action. A file that cannot be opened reads as empty.
    QByteArray storeFileContents() const
    {
        QFile file(m_store->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_directory;
    // Declared before the controller that works on it, so that it is destroyed after the
    // controller.
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<PetWindowController> m_controller;
    // The tests create the widget but do not delete it. The pointer turns null by itself when the
    // widget goes with its window.
    QPointer<SquareContent> m_content;
    QList<PetMovementDirection> m_moves;
    int m_factoryCalls = 0;
    X11Probe m_probe;
    // Built from m_probe, so it has to be declared after it.
    X11Input m_input {m_probe};
};

// The lower right of the 1280 x 800 screen, 24 points from both edges: x is 1280 - 24 - 176 =
// 1080.
const QRectF kDefaultFrame(1080, 24, 176, 224);

TEST_F(PetWindowControllerGui, FirstShowIsAtTheDefaultFrameOnEveryDesktopWithoutTaskbarEntryOrFocus)
{
    // An active window has to be there first; without one the test could not tell whether the pet
    // takes the focus when it is shown.
    BeneathWindow other;
    other.setGeometry(100, 100, 200, 200);
    other.show();
    ASSERT_TRUE(eventually([&] { return other.windowHandle()->isExposed(); }));
    other.activateWindow();
    const auto otherId = static_cast<xcb_window_t>(other.winId());
    ASSERT_TRUE(eventually([&] { return m_probe.activeWindow() == otherId; }));

    showPet();
    EXPECT_TRUE(windowReaches(kDefaultFrame));
    const xcb_window_t pet = windowId();
    const auto expectProperties = [&] {
        // 0xFFFFFFFF is the value that the window manager hints define for a window on all
        // desktops.
        EXPECT_TRUE(
            eventually([&] { return m_probe.property(pet, "_NET_WM_DESKTOP") == QList<quint32> {0xFFFFFFFFU}; }));
        EXPECT_TRUE(eventually([&] {
            return m_probe.hasState(pet, "_NET_WM_STATE_SKIP_TASKBAR")
                && m_probe.hasState(pet, "_NET_WM_STATE_SKIP_PAGER") && m_probe.hasState(pet, "_NET_WM_STATE_ABOVE");
        }));
    };
    expectProperties();
    EXPECT_EQ(m_probe.depth(pet), 32) << "a visual with an alpha channel";
    EXPECT_EQ(m_probe.activeWindow(), otherId) << "showing the pet takes no focus";
    EXPECT_EQ(m_store->hasObjectForKey(PetWindowController::kDefaultFrameDefaultsKey), false)
        << "the first frame is not saved";
    EXPECT_TRUE(m_moves.isEmpty());

    // A window manager drops the properties of a withdrawn window; the next show sets them again.
    m_controller->hide();
    ASSERT_TRUE(eventually([&] { return !m_probe.isViewable(pet); }));
    // Waits until the state from the first show is gone. Otherwise the second round of checks
    // could pass on properties that were left over.
    ASSERT_TRUE(eventually([&] { return m_probe.property(pet, "_NET_WM_STATE").empty(); }));
    m_controller->show({}, 1.0);
    ASSERT_TRUE(eventually([&] { return m_probe.isViewable(pet); }));
    expectProperties();
    EXPECT_EQ(m_factoryCalls, 1) << "the same window comes back";
    EXPECT_EQ(m_probe.activeWindow(), otherId);
    settle();
    EXPECT_TRUE(m_moves.isEmpty());
}

TEST_F(PetWindowControllerGui, ShowingAgainBringsBackTheSameWindowWithoutBuildingNewContent)
{
    showPet();
    PetWindow *window = m_controller->window();
    // Scale 2 would make the window 352 x 400, so a frame that is still the default after settling
    // shows that the scale was left unused, just as the factory was.
    m_controller->show(
        [this] {
            ++m_factoryCalls;
            return new SquareContent;
        },
        2.0);
    settle();
    EXPECT_EQ(m_controller->window(), window);
    EXPECT_EQ(m_factoryCalls, 1);
    EXPECT_TRUE(windowReaches(kDefaultFrame)) << "the scale passed to a second show is not used";
}

TEST_F(PetWindowControllerGui, RestoresAUsableStoredFrameAndIgnoresOthers)
{
    // The first frame lies wholly off the screen, and the last two have no width or cannot be
    // read: all three fall back to the default. The second would reach to x 1376, so it is pushed
    // back to 1280 - 176 = 1104.
    const struct
    {
        const char *stored;
        QRectF expected;
    } cases[] = {
        {"{{3000, 3000}, {176, 224}}", kDefaultFrame},
        {"{{1200, 300}, {176, 224}}", {1104, 300, 176, 224}},
        // The size follows from the scale, whatever was stored.
        {"{{40, 500}, {300, 350}}", {40, 500, 176, 224}},
        {"{{100, 100}, {0, 224}}", kDefaultFrame},
        {"not a frame", kDefaultFrame},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        const QString stored = QString::fromUtf8(testCase.stored);
        // The store lives on through all cases. Each case overwrites the value of the one before
        // and builds a new controller and window to read it.
        m_store->setString(stored, DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
        makeController();
        showPet();
        EXPECT_TRUE(windowReaches(testCase.expected));
        settle();
        // Fitting a frame to the screen does not write it back: in the second case the window
        // stands at 1104 while the store still says 1200.
        EXPECT_EQ(storedFrame(), stored) << "a stored value stays until the next save";
        EXPECT_TRUE(m_moves.isEmpty());
        m_controller.reset();
    }
}

TEST_F(PetWindowControllerGui, AResizeByAnotherClientIsUndoneAndNeverStored)
{
    const QString stored = QStringLiteral("{{300, 200}, {176, 224}}");
    m_store->setString(stored, DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
    showPet();
    ASSERT_TRUE(windowReaches({300, 200, 176, 224}));
    const QByteArray before = storeFileContents();
    ResizeRecorder recorder;
    m_controller->window()->installEventFilter(&recorder);
    // Xvfb keeps the pixels of the shaped window: a huge size costs the server itself a while.
    constexpr std::chrono::milliseconds kServerBound {30000};

    const struct
    {
        QSize size;
        SizeLimits limits;
    } resizes[] = {
        {{1, 1}, SizeLimits::kept},
        {{30000, 30000}, SizeLimits::kept},
        {{1, 1}, SizeLimits::cleared},
        // Where the window manager applies it, the server really makes room: large enough to be
        // a fault (a 256 MB window), small enough for a test machine running other tests.
        {{8000, 8000}, SizeLimits::cleared},
    };
    for (const auto &resize : resizes) {
        SCOPED_TRACE(QStringLiteral("%1 x %2, limits %3")
                         .arg(resize.size.width())
                         .arg(resize.size.height())
                         .arg(resize.limits == SizeLimits::kept ? QStringLiteral("kept") : QStringLiteral("cleared"))
                         .toStdString());
        recorder.sizes.clear();
        ASSERT_TRUE(resizeFromAnotherClient(windowId(), resize.size, resize.limits));
        // With the limits cleared, the wait proves that the wrong size really reached the window;
        // without it the checks below could pass before anything had happened. With the limits
        // kept there may be no resize to wait for.
        if (resize.limits == SizeLimits::cleared) {
            EXPECT_TRUE(eventually([&] { return recorder.sizes.contains(resize.size); }, kServerBound))
                << "the window manager carried the resize out";
        }
        // The window manager has handled the request (and the window its answer).
        settle();
        // The first settle makes sure that the wait does not begin before the request was handled.
        // The second gives a late further change time to arrive, so the exact check after it would
        // catch one.
        EXPECT_TRUE(windowReaches({300, 200, 176, 224}, kServerBound));
        settle();
        EXPECT_EQ(xFrame(), QRectF(300, 200, 176, 224)) << "and stays there";
        EXPECT_EQ(m_controller->window()->size(), QSize(176, 224));
        EXPECT_EQ(storeFileContents(), before);
        EXPECT_TRUE(m_moves.isEmpty()) << "a resize is no move of the user";
    }

    // Closing saves the frame: the pet's, not one another client asked for.
    m_controller->window()->removeEventFilter(&recorder);
    m_controller->close();
    EXPECT_EQ(storedFrame(), stored);
}

TEST_F(PetWindowControllerGui, PointerDragReportsTheDirectionAndStoresTheFrameWhileAClickStaysAClick)
{
    showPet();
    // The drags build on each other: 1080 - 40 = 1040, then 24 + 30 = 54, then 1040 + 25 = 1065.
    // Upward is negative in the pointer's offsets and positive in the frames.
    const struct
    {
        const char *name;
        QList<QPoint> path;
        QRectF expectedFrame;
        PetMovementDirection expectedDirection;
    } drags[] = {
        {"left", {{-5, 0}, {-20, 0}, {-40, 0}}, {1040, 24, 176, 224}, PetMovementDirection::left},
        {"straight up keeps the direction", {{0, -15}, {0, -30}}, {1040, 54, 176, 224}, PetMovementDirection::left},
        {"right", {{12, 0}, {25, 0}}, {1065, 54, 176, 224}, PetMovementDirection::right},
    };
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.name);
        m_moves.clear();
        // Taken anew for each drag, since the one before moved the square. The offsets in a path
        // count from this point, not from the step before.
        const QPoint start = squareCentre();
        QList<QPoint> path;
        for (const QPoint &offset : drag.path) {
            path.append(start + offset);
        }
        ASSERT_TRUE(m_input.drag(start, path));
        EXPECT_TRUE(windowReaches(drag.expectedFrame));
        settle();
        // Checked first, because with no reports at all the comparison of counts below would pass
        // as 0 == 0.
        ASSERT_FALSE(m_moves.isEmpty());
        EXPECT_EQ(m_moves.count(drag.expectedDirection), m_moves.size());
        EXPECT_EQ(storedFrame(), rectTextForm(drag.expectedFrame));
    }
    EXPECT_EQ(m_content->clicks, 0) << "a drag is no click";

    m_moves.clear();
    ASSERT_TRUE(m_input.click(squareCentre()));
    EXPECT_TRUE(eventually([this] { return m_content->clicks == 1; }));
    settle();
    EXPECT_TRUE(m_moves.isEmpty());
    EXPECT_EQ(xFrame(), QRectF(1065, 54, 176, 224));
}

TEST_F(PetWindowControllerGui, AWindowPutPartlyBehindTheDockComesBackAboveIt)
{
    makeController(std::make_shared<DockedScreenLayout>());
    showPet();
    // The default keeps its 24 points above the visible frame, which now begins at 60, so y is 84
    // instead of 24.
    ASSERT_TRUE(windowReaches({1080, 84, 176, 224}));

    // Moved by someone else so that its bottom is behind the dock.
    ASSERT_TRUE(m_input.moveWindow(windowId(), {700, 560}));
    // The top at 560 puts the bottom at 800 - 560 - 224 = 16, below the dock's edge at 60. The
    // window is lifted to 60 and keeps its x.
    EXPECT_TRUE(windowReaches({700, 60, 176, 224}));
    settle();
    ASSERT_FALSE(m_moves.isEmpty());
    EXPECT_EQ(m_moves.last(), PetMovementDirection::left);
    // The snap back is the controller's own change, so that handling saves nothing; the
    // next move does.
    EXPECT_EQ(storedFrame(), std::nullopt);

    // Dragged down by the pointer: it stays above the dock and the move is reported.
    m_moves.clear();
    const QPoint start = squareCentre();
    // The last step would take the bottom from 60 down to -60. The height is held at 60 while the
    // sideways part counts in full: 700 + 30 = 730.
    ASSERT_TRUE(m_input.drag(start, {start + QPoint(0, 20), start + QPoint(30, 120)}));
    EXPECT_TRUE(windowReaches({730, 60, 176, 224}));
    settle();
    ASSERT_FALSE(m_moves.isEmpty());
    EXPECT_EQ(m_moves.last(), PetMovementDirection::right);
    EXPECT_EQ(storedFrame(), QStringLiteral("{{730, 60}, {176, 224}}"));
}

TEST_F(PetWindowControllerGui, OverlayTwiceThenRestoreReturnsToTheFirstFrameAndStoresNothingMeanwhile)
{
    const QString stored = QStringLiteral("{{300, 200}, {176, 224}}");
    m_store->setString(stored, DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
    showPet();
    ASSERT_TRUE(windowReaches({300, 200, 176, 224}));
    const QByteArray before = storeFileContents();

    // The overlay centres the window on the screen: (1280 - 352) / 2 = 464 and (800 - 400) / 2 =
    // 200. The second call centres the larger window in the same way, at 376 and 112.
    EXPECT_DOUBLE_EQ(m_controller->presentBlockingOverlay(50), 2.0);
    EXPECT_TRUE(windowReaches({464, 200, 352, 400}));
    EXPECT_DOUBLE_EQ(m_controller->presentBlockingOverlay(80), 3.0);
    EXPECT_TRUE(windowReaches({376, 112, 528, 576}));
    settle();
    EXPECT_EQ(storeFileContents(), before);

    // One restore after two overlays: the way back leads to the frame from before the first one,
    // not to the 352 x 400 window that the second call found.
    m_controller->restoreFromBlockingOverlay(1.0);
    EXPECT_TRUE(windowReaches({300, 200, 176, 224}));
    settle();
    EXPECT_EQ(storeFileContents(), before);
    EXPECT_TRUE(m_moves.isEmpty());

    // Without an active overlay a restore changes nothing.
    m_controller->restoreFromBlockingOverlay(2.0);
    settle();
    // The scale of 2 passed above would show as a window of 352 x 400 if the restore had acted.
    EXPECT_EQ(xFrame(), QRectF(300, 200, 176, 224));
    EXPECT_EQ(storeFileContents(), before);
}

TEST_F(PetWindowControllerGui, SidewaysStepsStopAtTheEdgesAndAreNeitherReportedNorSaved)
{
    const QString stored = QStringLiteral("{{20, 300}, {176, 224}}");
    m_store->setString(stored, DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
    showPet();
    ASSERT_TRUE(windowReaches({20, 300, 176, 224}));
    // From x 20 the steps give 6, and then 0 instead of -8. On the right the limit is 1280 - 176 =
    // 1104, where the step of 5000 ends.
    const struct
    {
        double points;
        double expectedX;
    } steps[] = {{-14, 6}, {-14, 0}, {-14, 0}, {14, 14}, {14, 28}, {5000, 1104}, {14, 1104}, {-14, 1090}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.points);
        m_controller->moveHorizontally(step.points);
        EXPECT_TRUE(windowReaches({step.expectedX, 300, 176, 224}));
    }
    // A burst of steps, each given before the window manager confirmed the one before: its
    // late word of an earlier step is still the controller's own move.
    for (int step = 0; step < 6; ++step) {
        // Six steps from 1090 end at 1006. The call below handles what has already arrived and
        // does not wait, so several steps can be under way at once.
        m_controller->moveHorizontally(-14);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(windowReaches({1006, 300, 176, 224}));
    settle();
    EXPECT_TRUE(m_moves.isEmpty());
    EXPECT_EQ(storedFrame(), stored);

    // The next move by someone else is measured from where the steps left the window.
    ASSERT_TRUE(m_input.moveWindow(windowId(), {1000, 276}));
    // In X's count y 276 is 800 - 276 - 224 = 300, so the height stays the same and the window
    // goes from 1006 to 1000: one move to the left. Measured from an older position, the direction
    // or the number of reports could differ.
    EXPECT_TRUE(windowReaches({1000, 300, 176, 224}));
    settle();
    EXPECT_EQ(m_moves, QList<PetMovementDirection> {PetMovementDirection::left});
    EXPECT_EQ(storedFrame(), QStringLiteral("{{1000, 300}, {176, 224}}"));
}

TEST_F(PetWindowControllerGui, ResetPositionForgetsTheStoredFrameAndMovesTheWindowToTheDefault)
{
    const QString stored = QStringLiteral("{{300, 200}, {176, 224}}");
    m_store->setString(stored, DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
    makeController();
    // There is no window yet: the reset removes the stored frame and must not build a window to do
    // so.
    m_controller->resetPosition(1.0);
    EXPECT_FALSE(m_store->hasObjectForKey(PetWindowController::kDefaultFrameDefaultsKey));
    EXPECT_EQ(m_controller->window(), nullptr);
    EXPECT_EQ(m_controller->presentBlockingOverlay(50), 1.0) << "no window, no overlay";

    m_store->setString(stored, DefaultsKey(PetWindowController::kDefaultFrameDefaultsKey));
    showPet();
    ASSERT_TRUE(windowReaches({300, 200, 176, 224}));
    // The drag to the left sets the last direction. The default lies to the right of 270, so a
    // report of left after the reset shows that the direction is the remembered one and not that
    // of the jump.
    const QPoint start = squareCentre();
    ASSERT_TRUE(m_input.drag(start, {start + QPoint(-30, 0)}));
    ASSERT_TRUE(windowReaches({270, 200, 176, 224}));
    settle();
    m_moves.clear();

    m_controller->resetPosition(1.0);
    EXPECT_TRUE(windowReaches(kDefaultFrame));
    settle();
    EXPECT_EQ(m_moves, QList<PetMovementDirection> {PetMovementDirection::left}) << "once, with the last direction";
    // With a window the reset ends with a stored value again, because the move to the default
    // frame is saved; without one, as above, the key stays absent.
    EXPECT_EQ(storedFrame(), QStringLiteral("{{1080, 24}, {176, 224}}"));
}

TEST_F(PetWindowControllerGui, ScaleChangeGrowsUpAndRightInsideTheScreenAndSaves)
{
    showPet();
    ASSERT_TRUE(windowReaches(kDefaultFrame));
    // The window becomes 352 x 400. Growing to the right from 1080 it would end at 1432, so it is
    // pushed back to 1280 - 352 = 928, while its lower edge stays at 24.
    m_controller->updateScale(2.0);
    EXPECT_TRUE(windowReaches({928, 24, 352, 400}));
    settle();
    // Reported with the last direction: the controller noted the new frame itself already.
    EXPECT_EQ(m_moves, QList<PetMovementDirection> {PetMovementDirection::right});
    EXPECT_EQ(storedFrame(), QStringLiteral("{{928, 24}, {352, 400}}"));

    // Shrinking keeps the bottom-left corner: a resize, not a move.
    m_moves.clear();
    // At x 928 the smaller window ends at 1104, well inside the screen, so there is nothing to
    // push it back and the corner stays.
    m_controller->updateScale(1.0);
    EXPECT_TRUE(windowReaches({928, 24, 176, 224}));
    settle();
    EXPECT_TRUE(m_moves.isEmpty());
    EXPECT_EQ(storedFrame(), QStringLiteral("{{928, 24}, {176, 224}}"));
}

TEST_F(PetWindowControllerGui, ClosingSavesTheFrameAndTheNextShowBuildsAFreshWindowWhereItWas)
{
    showPet();
    ASSERT_TRUE(windowReaches(kDefaultFrame));
    // A sideways step is not saved by itself, so the frame found in the store afterwards can only
    // come from the close.
    m_controller->moveHorizontally(-100);
    ASSERT_TRUE(windowReaches({980, 24, 176, 224}));
    settle();
    m_controller->close();
    EXPECT_EQ(m_controller->window(), nullptr);
    EXPECT_EQ(storedFrame(), QStringLiteral("{{980, 24}, {176, 224}}"));
    settle();

    showPet();
    // The controller outlives its window: the same one is asked to show again and calls the
    // factory a second time.
    EXPECT_EQ(m_factoryCalls, 2);
    EXPECT_TRUE(windowReaches({980, 24, 176, 224}));

    // Closed from outside, as by the window manager's close shortcut.
    m_controller->moveHorizontally(-100);
    ASSERT_TRUE(windowReaches({880, 24, 176, 224}));
    settle();
    // The other way to close: the request reaches the window from outside, and the wait ends when
    // the controller has let go of the window. The frame must be stored by then, without a settle.
    m_probe.requestClose(windowId());
    EXPECT_TRUE(eventually([this] { return m_controller->window() == nullptr; }));
    EXPECT_EQ(storedFrame(), QStringLiteral("{{880, 24}, {176, 224}}"));

    showPet();
    EXPECT_EQ(m_factoryCalls, 3);
    EXPECT_TRUE(windowReaches({880, 24, 176, 224}));
}

// Puts a coloured window beneath the pet. Its colour shows where the pet window is cut away, and
// its count of presses shows where clicks fall through.
class PetWindowShapesGui : public PetWindowControllerGui
{
protected:
    void SetUp() override
    {
        PetWindowControllerGui::SetUp();
        // Under where the pet window opens at its default frame (Qt's rectangle 1080, 552).
        m_beneath.setGeometry(1000, 500, 280, 300);
        // Has to be on the screen before the pet is shown, so that the pet opens over it.
        m_beneath.show();
        ASSERT_TRUE(eventually([this] { return m_beneath.windowHandle()->isExposed(); }));
        showPet();
        ASSERT_TRUE(windowReaches(kDefaultFrame));
    }

    QPoint onScreen(QPoint windowPoint) const { return m_controller->window()->mapToGlobal(windowPoint); }

    BeneathWindow m_beneath;
};

TEST_F(PetWindowShapesGui, OnlyTheSquareAndAShownBubbleTakeThePointer)
{
    const xcb_window_t pet = windowId();
    const QRect square = m_content->square();
    // Both sides are in the window's own coordinates, so the region of the content can be compared
    // directly with the shape on the server.
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));

    // Left of both the bubble, which starts at x 12, and the square, which starts at x 24, so this
    // point lies outside the input shape with or without a bubble.
    ASSERT_TRUE(m_input.click(onScreen({6, 30})));
    EXPECT_TRUE(eventually([this] { return m_beneath.presses == 1; })) << "through the empty part of the window";
    ASSERT_TRUE(m_input.click(squareCentre()));
    EXPECT_TRUE(eventually([this] { return m_content->clicks == 1; }));

    m_content->setBubbleShown(true);
    const QRegion withBubble = QRegion(square) + m_content->bubble();
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_INPUT) == withBubble; }));
    ASSERT_TRUE(m_input.click(onScreen(m_content->bubble().center())));
    EXPECT_TRUE(eventually([this] { return m_content->clicks == 2; })) << "the bubble takes its clicks";

    m_content->setBubbleShown(false);
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));
    // The same spot as before, now that the bubble is gone. The settle below gives a press that
    // went to the pet by mistake time to arrive before the clicks are counted.
    ASSERT_TRUE(m_input.click(onScreen(m_content->bubble().center())));
    EXPECT_TRUE(eventually([this] { return m_beneath.presses == 2; }));
    settle();
    EXPECT_EQ(m_content->clicks, 2);
}

TEST_F(PetWindowShapesGui, WithoutACompositorTheWindowTakesTheOutlineOfItsDrawingAndFollowsOneThatStarts)
{
    const xcb_window_t pet = windowId();
    const QRect square = m_content->square();
    // The bounding shape cuts what is visible of the window, while the input shape decides where
    // it takes the pointer. Here both must follow the drawing.
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_BOUNDING) == QRegion(square); }));
    EXPECT_TRUE(eventually([&] { return m_probe.pixel(onScreen(square.center())) == kSquareColor; }));
    EXPECT_EQ(m_probe.pixel(onScreen({4, 4})), kBeneathColor) << "no dark box around the pet";
    // Two pixels beside the left edge: the outline must follow the square closely and not just
    // leave out the corner of the window.
    EXPECT_EQ(m_probe.pixel(onScreen(square.topLeft() + QPoint(-2, 10))), kBeneathColor);

    m_content->setBubbleShown(true);
    const QRegion withBubble = QRegion(square) + m_content->bubble();
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_BOUNDING) == withBubble; }));
    EXPECT_TRUE(eventually([&] { return m_probe.pixel(onScreen(m_content->bubble().center())) == kBubbleColor; }));
    EXPECT_TRUE(m_probe.isExposureSelected(pet)) << "exposures still reach the window after a larger outline";

    // A compositing manager blends the translucent pixels itself: no outline is needed then,
    // and the input shape stays.
    m_probe.takeCompositorSelection();
    // No value means that the window has no bounding shape left, which is not the same as an empty
    // one.
    EXPECT_TRUE(eventually([&] { return !m_probe.shape(pet, XCB_SHAPE_SK_BOUNDING).has_value(); }));
    EXPECT_EQ(m_probe.shape(pet, XCB_SHAPE_SK_INPUT), withBubble);
    m_probe.dropCompositorSelection();
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_BOUNDING) == withBubble; }));
}

TEST(PetWindowWithPetViewGui, ThePetViewInTheWindowTellsATapFromADrag)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    DefaultsStore store(directory.filePath(QStringLiteral("defaults.json")));
    SettingsStore settings(store);
    PetStateMachine stateMachine;
    PetDisplayState displayState;
    int taps = 0;
    QList<PetMovementDirection> moves;
    QPointer<PetView> view;
    // Declared after the store, the settings and the state objects that it or the view uses, so
    // that it is destroyed before them.
    PetWindowController controller(store);
    controller.onMoved = [&moves](PetMovementDirection direction) { moves.append(direction); };
    controller.show(
        [&] {
            // The asset has no sprite sheet, so no image file is needed. Taps and drags depend on
            // where the pet square is, not on what it shows.
            view = new PetView(
                settings, stateMachine, displayState, [] {}, [&taps] { ++taps; },
                LocalizedStrings(AppLanguage::english), PetAsset {QStringLiteral("plain"), {}, {}, std::nullopt});
            return view.data();
        },
        1.0);
    X11Probe probe;
    const X11Input input(probe);
    const auto pet = static_cast<xcb_window_t>(controller.window()->winId());
    ASSERT_TRUE(eventually([&] { return probe.isViewable(pet); }));
    // The view's square has fractional coordinates. This is the smallest rectangle of whole pixels
    // that contains it, which is what the input shape must equal.
    const QRect square = view->petSquare().toAlignedRect();
    ASSERT_TRUE(eventually([&] { return probe.shape(pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));
    const auto centre = [&] { return view->mapToGlobal(view->petSquare().center().toPoint()); };

    ASSERT_TRUE(input.click(centre()));
    EXPECT_TRUE(eventually([&] { return taps == 1; }));

    // Taken once, because centre() follows the window and would give another point after a move.
    // The drag of 60 to the left ends at 1080 - 60 = 1020.
    const QPoint start = centre();
    ASSERT_TRUE(input.drag(start, {start + QPoint(-15, 0), start + QPoint(-60, 0)}));
    EXPECT_TRUE(eventually([&] { return !moves.isEmpty() && controller.windowFrame() == QRectF(1020, 24, 176, 224); }));
    EXPECT_EQ(moves.last(), PetMovementDirection::left);
    EXPECT_EQ(taps, 1) << "a drag is no tap";
}

// A sheet whose cells are all one picture of horizontal stripes, the bottom one red: every state
// draws the same pixels, so only a move of the pet changes what the screen shows of it.
constexpr int kStripedCellSide = 16;
const QColor kBottomStripe(220, 30, 40);

// Makes a sheet of 128 x 144 pixels, 8 columns by 9 rows of 16-pixel cells. Stripes are two pixels
// high and run through the three colours; the last row of a cell would belong to the second colour
// and is red instead, which marks the lower edge of the pet.
QImage stripedSheet()
{
    const QColor stripes[] = {QColor(30, 60, 200), QColor(240, 220, 60), QColor(40, 160, 90)};
    QImage sheet(8 * kStripedCellSide, 9 * kStripedCellSide, QImage::Format_ARGB32);
    for (int y = 0; y < sheet.height(); ++y) {
        const int row = y % kStripedCellSide;
        const QColor colour = row == kStripedCellSide - 1 ? kBottomStripe : stripes[(row / 2) % 3];
        for (int x = 0; x < sheet.width(); ++x) {
            sheet.setPixelColor(x, y, colour);
        }
    }
    return sheet;
}

// A pet view drawing a sheet of its own in a shown pet window; neither its frame nor its
// bubble's time moves by itself.
class SheetPetInWindowGui : public ::testing::Test
{
protected:
    // Whether the sheet was decoded and the window is on screen.
    [[nodiscard]] bool show(const QImage &sheetImage)
    {
        const QString path = m_directory.filePath(QStringLiteral("sheet.png"));
        const QUrl sheet = QUrl::fromLocalFile(path);
        if (!m_directory.isValid() || !sheetImage.save(path)
            || !waitForAtlas(PetSpriteSheetFrameCache::shared(), sheet)) {
            return false;
        }
        PetView::Timing timing;
        timing.frameTimer = [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(std::chrono::hours(1)); };
        timing.bubbleSleep = [](std::chrono::nanoseconds) { return std::chrono::nanoseconds(std::chrono::hours(1)); };
        m_controller.show(
            [&] {
                m_view = new PetView(
                    m_settings, m_stateMachine, m_displayState, [] {}, [] {}, LocalizedStrings(AppLanguage::english),
                    PetAsset {QStringLiteral("sheet"), QStringLiteral("Sheet"), {}, sheet}, timing);
                return m_view.data();
            },
            1.0);
        m_pet = static_cast<xcb_window_t>(m_controller.window()->winId());
        return eventually([&] { return m_probe.isViewable(m_pet); });
    }

    QTemporaryDir m_directory;
    DefaultsStore m_store {m_directory.filePath(QStringLiteral("defaults.json"))};
    SettingsStore m_settings {m_store};
    PetStateMachine m_stateMachine;
    PetDisplayState m_displayState;
    PetWindowController m_controller {m_store};
    QPointer<PetView> m_view;
    X11Probe m_probe;
    xcb_window_t m_pet = XCB_WINDOW_NONE;
};

// A sheet whose rows are each one colour, so the screen tells which state's frame it shows.
QColor rowColour(int row)
{
    return QColor(QColor::fromHsv(row * 40, 200, 220).rgb());
}

QImage rowColouredSheet()
{
    QImage sheet(8 * kStripedCellSide, 9 * kStripedCellSide, QImage::Format_ARGB32);
    for (int y = 0; y < sheet.height(); ++y) {
        const QColor colour = rowColour(y / kStripedCellSide);
        for (int x = 0; x < sheet.width(); ++x) {
            sheet.setPixelColor(x, y, colour);
        }
    }
    return sheet;
}

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A frame shown before is copied from the picture the server keeps, with no repaint, and an
// exposure, which Qt answers with its backing store's older frame, ends with the newest one.
TEST_F(SheetPetInWindowGui, FramesShownBeforeAreCopiedWithoutARepaintAndOutlastAnExposure)
{
    ASSERT_TRUE(show(rowColouredSheet()));
    const QPoint centre = m_view->mapToGlobal(m_view->petSquare().center().toPoint());
    const auto shows = [&](PetState state) {
        return eventually([&] { return m_probe.pixel(centre) == rowColour(SpriteFrameMapping::row(state)); });
    };
    ASSERT_TRUE(shows(PetState::idle));
    PaintCounter counter;
    m_view->installEventFilter(&counter);

    // Each new frame is drawn twice: for its outline and for the picture the server keeps.
    m_stateMachine.handle(PetEvent::dragged(PetMovementDirection::left));
    ASSERT_TRUE(shows(PetState::dragRunningLeft));
    m_stateMachine.handle(PetEvent::dragged(PetMovementDirection::right));
    ASSERT_TRUE(shows(PetState::dragRunningRight));
    const int drawn = counter.paints;
    EXPECT_LE(drawn, 4);

    m_stateMachine.handle(PetEvent::dragged(PetMovementDirection::left));
    EXPECT_TRUE(shows(PetState::dragRunningLeft));
    m_stateMachine.handle(PetEvent::dragged(PetMovementDirection::right));
    EXPECT_TRUE(shows(PetState::dragRunningRight));
    EXPECT_EQ(counter.paints, drawn) << "a frame shown before was repainted";

    // Another client asks for the whole window to be drawn again.
    const QByteArray display = qgetenv("DISPLAY");
    xcb_connection_t *other = xcb_connect(display.constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    xcb_clear_area(other, 1, m_pet, 0, 0, 0, 0);
    xcb_flush(other);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    QTest::qWait(300);
    EXPECT_TRUE(shows(PetState::dragRunningRight)) << "the exposure left an older frame on screen";
}

TEST_F(SheetPetInWindowGui, ThePetKeepsItsPixelsOnScreenWhileABubbleComesAndGoes)
{
    ASSERT_TRUE(show(stripedSheet()));
    const QRect square = m_view->petSquare().toAlignedRect();
    ASSERT_TRUE(eventually([&] { return m_probe.shape(m_pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));
    const QRect onScreen(m_view->mapToGlobal(square.topLeft()), square.size());
    const auto bottomRowIsRed = [&] {
        const QImage row = m_probe.grab(QRect(onScreen.left(), onScreen.bottom(), onScreen.width(), 1));
        for (int x = 0; x < row.width(); ++x) {
            if (row.pixelColor(x, 0) != kBottomStripe) {
                return false;
            }
        }
        return !row.isNull();
    };
    ASSERT_TRUE(eventually(bottomRowIsRed)) << "the striped pet is not drawn";
    const QImage alone = m_probe.grab(onScreen);
    const std::optional<QRectF> frame = m_controller.windowFrame();

    m_stateMachine.handle(PetEvent::reminderFired(ReminderKind::rest));
    m_stateMachine.handle(PetEvent::animationCompleted());
    ASSERT_NE(m_view->shownBubble(), nullptr);
    const QRect bubble = m_view->shownBubble()->geometry();
    ASSERT_TRUE(eventually([&] {
        return m_probe.shape(m_pet, XCB_SHAPE_SK_INPUT) == QRegion(m_view->petSquare().toAlignedRect()) + bubble;
    }));
    EXPECT_GE(bubble.top(), 0) << "the whole bubble fits above the pet";
    EXPECT_TRUE(eventually([&] { return m_probe.grab(onScreen) == alone; })) << "the pet moved when the bubble came";
    EXPECT_TRUE(bottomRowIsRed());
    EXPECT_EQ(m_controller.windowFrame(), frame);

    m_stateMachine.handle(PetEvent::dismissedReminder());
    ASSERT_TRUE(eventually([&] { return m_probe.shape(m_pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));
    EXPECT_TRUE(eventually([&] { return m_probe.grab(onScreen) == alone; })) << "the pet moved when the bubble went";
}

} // namespace
