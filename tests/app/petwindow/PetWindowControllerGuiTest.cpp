#include "app/petview/PetDisplayState.h"
#include "app/petview/PetView.h"
#include "app/petwindow/PetWindow.h"
#include "app/petwindow/PetWindowContent.h"
#include "app/petwindow/PetWindowController.h"
#include "app/petwindow/QtScreenLayout.h"
#include "app/petwindow/RectTextForm.h"
#include "core/LocalizedStrings.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// The pet window on the shared X server (Xvfb with openbox), driven by real pointer events from
// xdotool and checked from a second X connection: geometry, properties, shapes and pixels.

// Readable failure messages for texts.
void PrintTo(const QString &text, std::ostream *stream)
{
    *stream << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kWaitMilliseconds = 5000;
// The test content: an opaque square where the pet sits, and a "bubble" above it on demand.
constexpr int kSquareSide = 128;
constexpr int kPadding = 12;
const QColor kSquareColor(20, 90, 200);
const QColor kBubbleColor(250, 250, 240);
const QColor kBeneathColor(255, 0, 255);

bool eventually(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMilliseconds);
}

template<typename Reply> std::unique_ptr<Reply, decltype(&std::free)> owned(Reply *reply)
{
    return {reply, &std::free};
}

// A second client of the X server: sees the pet window as the window manager and other
// programs see it.
class XProbe
{
public:
    XProbe()
        : m_connection(xcb_connect(nullptr, &m_screenNumber))
    {
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screenNumber; ++i) {
            xcb_screen_next(&roots);
        }
        m_root = roots.data->root;
    }
    ~XProbe()
    {
        if (m_compositorOwner != XCB_WINDOW_NONE) {
            xcb_destroy_window(m_connection, m_compositorOwner);
        }
        xcb_disconnect(m_connection);
    }
    XProbe(const XProbe &) = delete;
    XProbe &operator=(const XProbe &) = delete;

    xcb_atom_t atom(const char *name) const
    {
        auto reply = owned(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<quint16>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::vector<quint32> property(xcb_window_t window, const char *name) const
    {
        auto reply = owned(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
        if (!reply || reply->format != 32) {
            return {};
        }
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    bool hasState(xcb_window_t window, const char *state) const
    {
        const std::vector<quint32> states = property(window, "_NET_WM_STATE");
        return std::find(states.cbegin(), states.cend(), atom(state)) != states.cend();
    }

    QRect geometry(xcb_window_t window) const
    {
        auto geometry = owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        auto origin = owned(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!geometry || !origin) {
            return {};
        }
        return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }

    int depth(xcb_window_t window) const
    {
        auto geometry = owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        return geometry ? geometry->depth : 0;
    }

    bool isViewable(xcb_window_t window) const
    {
        auto attributes = owned(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Whether some client still asks for the window's exposure events (Qt does, to redraw).
    bool isExposureSelected(xcb_window_t window) const
    {
        auto attributes = owned(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && (attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE) != 0;
    }

    xcb_window_t activeWindow() const
    {
        const std::vector<quint32> active = property(m_root, "_NET_ACTIVE_WINDOW");
        return active.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : active.front();
    }

    // The shape of `kind` as one region, in window pixels; absent when the window has no
    // shape of that kind (it is then the whole window).
    std::optional<QRegion> shape(xcb_window_t window, xcb_shape_kind_t kind) const
    {
        auto extents = owned(
            xcb_shape_query_extents_reply(m_connection, xcb_shape_query_extents(m_connection, window), nullptr));
        if (!extents || (kind == XCB_SHAPE_SK_BOUNDING && !extents->bounding_shaped)) {
            return std::nullopt;
        }
        auto reply = owned(xcb_shape_get_rectangles_reply(
            m_connection, xcb_shape_get_rectangles(m_connection, window, kind), nullptr));
        if (!reply) {
            return std::nullopt;
        }
        QRegion region;
        const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i) {
            region += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
        }
        return region;
    }

    // What the screen shows at a point of the root window.
    QColor pixel(QPoint point) const
    {
        auto image = owned(xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<qint16>(point.x()),
                static_cast<qint16>(point.y()), 1, 1, ~0U),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < 4) {
            return {};
        }
        const quint8 *data = xcb_get_image_data(image.get());
        return QColor(data[2], data[1], data[0]);
    }

    // Stands in for a compositing manager starting and stopping: the selection is what a
    // program watches to know whether one runs.
    void takeCompositorSelection()
    {
        m_compositorOwner = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_compositorOwner, m_root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(m_screenNumber);
        xcb_set_selection_owner(m_connection, m_compositorOwner, atom(name.c_str()), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    void dropCompositorSelection()
    {
        xcb_destroy_window(m_connection, m_compositorOwner);
        m_compositorOwner = XCB_WINDOW_NONE;
        xcb_flush(m_connection);
    }

    // Asks the window manager to close the window, as its close shortcut would.
    void requestClose(xcb_window_t window) const
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

    // Waits until the window manager has handled everything sent before: asked to remove a
    // state the window does not have, it writes the window's states again, after the requests
    // that came first.
    bool windowManagerRoundTrip(xcb_window_t window) const
    {
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = 0;
        message.data.data32[1] = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        message.data.data32[3] = 1;
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
        const xcb_atom_t states = atom("_NET_WM_STATE");
        return eventually([&] {
            while (auto event = owned(xcb_poll_for_event(m_connection))) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                    && reinterpret_cast<xcb_property_notify_event_t *>(event.get())->atom == states) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    int m_screenNumber = 0;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_compositorOwner = XCB_WINDOW_NONE;
};

// Paints an opaque square where the pet sits and, when asked, a bubble above it; counts the
// clicks that reach it.
class SquareContent : public QWidget, public PetWindowContent
{
public:
    QRect square() const
    {
        return {(width() - kSquareSide) / 2, height() - kPadding - kSquareSide, kSquareSide, kSquareSide};
    }
    QRect bubble() const { return {kPadding, kPadding, width() - 2 * kPadding, 40}; }

    void setBubbleShown(bool shown)
    {
        m_bubbleShown = shown;
        update();
    }

    QRegion interactiveRegion() const override
    {
        return m_bubbleShown ? QRegion(square()) + bubble() : QRegion(square());
    }
    QRegion dragRegion() const override { return square(); }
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

bool runXdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QString number(double value)
{
    return QString::number(value);
}

// Presses at `from`, moves the pointer through `path` and releases (screen pixels).
bool dragPointer(QPoint from, const QList<QPoint> &path)
{
    QStringList arguments {QStringLiteral("mousemove"), number(from.x()), number(from.y()), QStringLiteral("mousedown"),
        QStringLiteral("1")};
    for (const QPoint &point : path) {
        arguments << QStringLiteral("mousemove") << number(point.x()) << number(point.y());
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return runXdotool(arguments);
}

bool clickPointer(QPoint at)
{
    return runXdotool(
        {QStringLiteral("mousemove"), number(at.x()), number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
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
        runXdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        m_controller.reset();
        // Windows closed with deleteLater go now, before the next test's windows come.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void makeController(std::shared_ptr<const ScreenLayout> layout = {})
    {
        m_controller = std::make_unique<PetWindowController>(
            *m_store, PetWindowController::kDefaultFrameDefaultsKey, std::move(layout));
        m_controller->onMoved = [this](PetMovementDirection direction) { m_moves.append(direction); };
    }

    // Shows the pet and waits until the window manager has mapped it.
    void showPet(double scale = 1.0)
    {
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

    xcb_window_t windowId() const { return static_cast<xcb_window_t>(m_controller->window()->winId()); }

    // Everything the window manager and Qt had to say about earlier requests has arrived and
    // been handled, including the tasks that handling started.
    void settle()
    {
        if (m_controller && m_controller->window() != nullptr) {
            ASSERT_TRUE(m_probe.windowManagerRoundTrip(windowId()));
        }
        const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        for (int pass = 0; pass < 10; ++pass) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
        }
    }

    // The window where X has it, in desktop coordinates (the screen is 800 pixels high).
    QRectF xFrame() const
    {
        const QRect qt = m_probe.geometry(windowId());
        return {double(qt.x()), double(800 - qt.y() - qt.height()), double(qt.width()), double(qt.height())};
    }

    ::testing::AssertionResult windowReaches(const QRectF &frame)
    {
        if (eventually([&] { return xFrame() == frame && m_controller->windowFrame() == frame; })) {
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

    QByteArray storeFileContents() const
    {
        QFile file(m_store->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_directory;
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<PetWindowController> m_controller;
    QPointer<SquareContent> m_content;
    QList<PetMovementDirection> m_moves;
    int m_factoryCalls = 0;
    XProbe m_probe;
};

const QRectF kDefaultFrame(1080, 24, 176, 224);

TEST_F(PetWindowControllerGui, FirstShowIsAtTheDefaultFrameOnEveryDesktopWithoutTaskbarEntryOrFocus)
{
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
        EXPECT_TRUE(
            eventually([&] { return m_probe.property(pet, "_NET_WM_DESKTOP") == std::vector<quint32> {0xFFFFFFFFU}; }));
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
    const struct
    {
        const char *stored;
        QRectF expected;
    } cases[] = {
        {"{{3000, 3000}, {176, 224}}", kDefaultFrame},
        {"{{1200, 300}, {176, 224}}", {1104, 300, 176, 224}},
        {"{{40, 500}, {300, 350}}", {40, 450, 300, 350}},
        {"{{100, 100}, {0, 224}}", kDefaultFrame},
        {"not a frame", kDefaultFrame},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        const QString stored = QString::fromUtf8(testCase.stored);
        m_store->setString(stored, PetWindowController::kDefaultFrameDefaultsKey);
        makeController();
        showPet();
        EXPECT_TRUE(windowReaches(testCase.expected));
        settle();
        EXPECT_EQ(storedFrame(), stored) << "a stored value stays until the next save";
        EXPECT_TRUE(m_moves.isEmpty());
        m_controller.reset();
    }
}

TEST_F(PetWindowControllerGui, PointerDragReportsTheDirectionAndStoresTheFrameWhileAClickStaysAClick)
{
    showPet();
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
        const QPoint start = squareCentre();
        QList<QPoint> path;
        for (const QPoint &offset : drag.path) {
            path.append(start + offset);
        }
        ASSERT_TRUE(dragPointer(start, path));
        EXPECT_TRUE(windowReaches(drag.expectedFrame));
        settle();
        ASSERT_FALSE(m_moves.isEmpty());
        EXPECT_EQ(m_moves.count(drag.expectedDirection), m_moves.size());
        EXPECT_EQ(storedFrame(), rectTextForm(drag.expectedFrame));
    }
    EXPECT_EQ(m_content->clicks, 0) << "a drag is no click";

    m_moves.clear();
    ASSERT_TRUE(clickPointer(squareCentre()));
    EXPECT_TRUE(eventually([this] { return m_content->clicks == 1; }));
    settle();
    EXPECT_TRUE(m_moves.isEmpty());
    EXPECT_EQ(xFrame(), QRectF(1065, 54, 176, 224));
}

TEST_F(PetWindowControllerGui, AWindowPutPartlyBehindTheDockComesBackAboveIt)
{
    makeController(std::make_shared<DockedScreenLayout>());
    showPet();
    ASSERT_TRUE(windowReaches({1080, 84, 176, 224}));

    // Moved by someone else so that its bottom is behind the dock.
    ASSERT_TRUE(runXdotool(
        {QStringLiteral("windowmove"), QString::number(windowId()), QStringLiteral("700"), QStringLiteral("560")}));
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
    ASSERT_TRUE(dragPointer(start, {start + QPoint(0, 20), start + QPoint(30, 120)}));
    EXPECT_TRUE(windowReaches({730, 60, 176, 224}));
    settle();
    ASSERT_FALSE(m_moves.isEmpty());
    EXPECT_EQ(m_moves.last(), PetMovementDirection::right);
    EXPECT_EQ(storedFrame(), QStringLiteral("{{730, 60}, {176, 224}}"));
}

TEST_F(PetWindowControllerGui, OverlayTwiceThenRestoreReturnsToTheFirstFrameAndStoresNothingMeanwhile)
{
    const QString stored = QStringLiteral("{{300, 200}, {176, 224}}");
    m_store->setString(stored, PetWindowController::kDefaultFrameDefaultsKey);
    showPet();
    ASSERT_TRUE(windowReaches({300, 200, 176, 224}));
    const QByteArray before = storeFileContents();

    EXPECT_DOUBLE_EQ(m_controller->presentBlockingOverlay(50), 2.0);
    EXPECT_TRUE(windowReaches({464, 200, 352, 400}));
    EXPECT_DOUBLE_EQ(m_controller->presentBlockingOverlay(80), 3.0);
    EXPECT_TRUE(windowReaches({376, 112, 528, 576}));
    settle();
    EXPECT_EQ(storeFileContents(), before);

    m_controller->restoreFromBlockingOverlay(1.0);
    EXPECT_TRUE(windowReaches({300, 200, 176, 224}));
    settle();
    EXPECT_EQ(storeFileContents(), before);
    EXPECT_TRUE(m_moves.isEmpty());

    // Without an active overlay a restore changes nothing.
    m_controller->restoreFromBlockingOverlay(2.0);
    settle();
    EXPECT_EQ(xFrame(), QRectF(300, 200, 176, 224));
    EXPECT_EQ(storeFileContents(), before);
}

TEST_F(PetWindowControllerGui, SidewaysStepsStopAtTheEdgesAndAreNeitherReportedNorSaved)
{
    const QString stored = QStringLiteral("{{20, 300}, {176, 224}}");
    m_store->setString(stored, PetWindowController::kDefaultFrameDefaultsKey);
    showPet();
    ASSERT_TRUE(windowReaches({20, 300, 176, 224}));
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
        m_controller->moveHorizontally(-14);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(windowReaches({1006, 300, 176, 224}));
    settle();
    EXPECT_TRUE(m_moves.isEmpty());
    EXPECT_EQ(storedFrame(), stored);

    // The next move by someone else is measured from where the steps left the window.
    ASSERT_TRUE(runXdotool(
        {QStringLiteral("windowmove"), QString::number(windowId()), QStringLiteral("1000"), QStringLiteral("276")}));
    EXPECT_TRUE(windowReaches({1000, 300, 176, 224}));
    settle();
    EXPECT_EQ(m_moves, QList<PetMovementDirection> {PetMovementDirection::left});
    EXPECT_EQ(storedFrame(), QStringLiteral("{{1000, 300}, {176, 224}}"));
}

TEST_F(PetWindowControllerGui, ResetPositionForgetsTheStoredFrameAndMovesTheWindowToTheDefault)
{
    const QString stored = QStringLiteral("{{300, 200}, {176, 224}}");
    m_store->setString(stored, PetWindowController::kDefaultFrameDefaultsKey);
    makeController();
    m_controller->resetPosition(1.0);
    EXPECT_FALSE(m_store->hasObjectForKey(PetWindowController::kDefaultFrameDefaultsKey));
    EXPECT_EQ(m_controller->window(), nullptr);
    EXPECT_EQ(m_controller->presentBlockingOverlay(50), 1.0) << "no window, no overlay";

    m_store->setString(stored, PetWindowController::kDefaultFrameDefaultsKey);
    showPet();
    ASSERT_TRUE(windowReaches({300, 200, 176, 224}));
    const QPoint start = squareCentre();
    ASSERT_TRUE(dragPointer(start, {start + QPoint(-30, 0)}));
    ASSERT_TRUE(windowReaches({270, 200, 176, 224}));
    settle();
    m_moves.clear();

    m_controller->resetPosition(1.0);
    EXPECT_TRUE(windowReaches(kDefaultFrame));
    settle();
    EXPECT_EQ(m_moves, QList<PetMovementDirection> {PetMovementDirection::left}) << "once, with the last direction";
    EXPECT_EQ(storedFrame(), QStringLiteral("{{1080, 24}, {176, 224}}"));
}

TEST_F(PetWindowControllerGui, ScaleChangeGrowsUpAndRightInsideTheScreenAndSaves)
{
    showPet();
    ASSERT_TRUE(windowReaches(kDefaultFrame));
    m_controller->updateScale(2.0);
    EXPECT_TRUE(windowReaches({928, 24, 352, 400}));
    settle();
    // Reported with the last direction: the controller noted the new frame itself already.
    EXPECT_EQ(m_moves, QList<PetMovementDirection> {PetMovementDirection::right});
    EXPECT_EQ(storedFrame(), QStringLiteral("{{928, 24}, {352, 400}}"));

    // Shrinking keeps the bottom-left corner: a resize, not a move.
    m_moves.clear();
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
    m_controller->moveHorizontally(-100);
    ASSERT_TRUE(windowReaches({980, 24, 176, 224}));
    settle();
    m_controller->close();
    EXPECT_EQ(m_controller->window(), nullptr);
    EXPECT_EQ(storedFrame(), QStringLiteral("{{980, 24}, {176, 224}}"));
    settle();

    showPet();
    EXPECT_EQ(m_factoryCalls, 2);
    EXPECT_TRUE(windowReaches({980, 24, 176, 224}));

    // Closed from outside, as by the window manager's close shortcut.
    m_controller->moveHorizontally(-100);
    ASSERT_TRUE(windowReaches({880, 24, 176, 224}));
    settle();
    m_probe.requestClose(windowId());
    EXPECT_TRUE(eventually([this] { return m_controller->window() == nullptr; }));
    EXPECT_EQ(storedFrame(), QStringLiteral("{{880, 24}, {176, 224}}"));

    showPet();
    EXPECT_EQ(m_factoryCalls, 3);
    EXPECT_TRUE(windowReaches({880, 24, 176, 224}));
}

class PetWindowShapesGui : public PetWindowControllerGui
{
protected:
    void SetUp() override
    {
        PetWindowControllerGui::SetUp();
        // Under where the pet window opens at its default frame (Qt's rectangle 1080, 552).
        m_beneath.setGeometry(1000, 500, 280, 300);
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
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));

    ASSERT_TRUE(clickPointer(onScreen({6, 30})));
    EXPECT_TRUE(eventually([this] { return m_beneath.presses == 1; })) << "through the empty part of the window";
    ASSERT_TRUE(clickPointer(squareCentre()));
    EXPECT_TRUE(eventually([this] { return m_content->clicks == 1; }));

    m_content->setBubbleShown(true);
    const QRegion withBubble = QRegion(square) + m_content->bubble();
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_INPUT) == withBubble; }));
    ASSERT_TRUE(clickPointer(onScreen(m_content->bubble().center())));
    EXPECT_TRUE(eventually([this] { return m_content->clicks == 2; })) << "the bubble takes its clicks";

    m_content->setBubbleShown(false);
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));
    ASSERT_TRUE(clickPointer(onScreen(m_content->bubble().center())));
    EXPECT_TRUE(eventually([this] { return m_beneath.presses == 2; }));
    settle();
    EXPECT_EQ(m_content->clicks, 2);
}

TEST_F(PetWindowShapesGui, WithoutACompositorTheWindowTakesTheOutlineOfItsDrawingAndFollowsOneThatStarts)
{
    const xcb_window_t pet = windowId();
    const QRect square = m_content->square();
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_BOUNDING) == QRegion(square); }));
    EXPECT_TRUE(eventually([&] { return m_probe.pixel(onScreen(square.center())) == kSquareColor; }));
    EXPECT_EQ(m_probe.pixel(onScreen({4, 4})), kBeneathColor) << "no dark box around the pet";
    EXPECT_EQ(m_probe.pixel(onScreen(square.topLeft() + QPoint(-2, 10))), kBeneathColor);

    m_content->setBubbleShown(true);
    const QRegion withBubble = QRegion(square) + m_content->bubble();
    EXPECT_TRUE(eventually([&] { return m_probe.shape(pet, XCB_SHAPE_SK_BOUNDING) == withBubble; }));
    EXPECT_TRUE(eventually([&] { return m_probe.pixel(onScreen(m_content->bubble().center())) == kBubbleColor; }));
    EXPECT_TRUE(m_probe.isExposureSelected(pet)) << "exposures still reach the window after a larger outline";

    // A compositing manager blends the translucent pixels itself: no outline is needed then,
    // and the input shape stays.
    m_probe.takeCompositorSelection();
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
    PetWindowController controller(store);
    controller.onMoved = [&moves](PetMovementDirection direction) { moves.append(direction); };
    controller.show(
        [&] {
            view = new PetView(
                settings, stateMachine, displayState, [] {}, [&taps] { ++taps; },
                LocalizedStrings(AppLanguage::english), PetAsset {QStringLiteral("plain"), {}, {}, std::nullopt});
            return view.data();
        },
        1.0);
    XProbe probe;
    const auto pet = static_cast<xcb_window_t>(controller.window()->winId());
    ASSERT_TRUE(eventually([&] { return probe.isViewable(pet); }));
    const QRect square = view->petSquare().toAlignedRect();
    ASSERT_TRUE(eventually([&] { return probe.shape(pet, XCB_SHAPE_SK_INPUT) == QRegion(square); }));
    const auto centre = [&] { return view->mapToGlobal(view->petSquare().center().toPoint()); };

    ASSERT_TRUE(clickPointer(centre()));
    EXPECT_TRUE(eventually([&] { return taps == 1; }));

    const QPoint start = centre();
    ASSERT_TRUE(dragPointer(start, {start + QPoint(-15, 0), start + QPoint(-60, 0)}));
    EXPECT_TRUE(eventually([&] { return !moves.isEmpty() && controller.windowFrame() == QRectF(1020, 24, 176, 224); }));
    EXPECT_EQ(moves.last(), PetMovementDirection::left);
    EXPECT_EQ(taps, 1) << "a drag is no tap";
}

} // namespace
