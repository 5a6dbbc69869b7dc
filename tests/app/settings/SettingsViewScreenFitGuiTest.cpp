#include "app/settings/SettingsView.h"

#include "tests/app/settings/SettingsViewGuiFixture.h"
#include "tests/support/Eventually.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

// The Settings window on a screen too low for the whole form, as a 900-pixel screen at twice the
// scale is: the shared X server's screen (1280 x 800) with a panel along its bottom that the
// window manager keeps free. Seen from a second X connection, operated with real input.

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// What remains above the panel: 450 points, the height of 900 pixels at a scale of 2.
constexpr int kPanelHeight = 350;
constexpr int kWheelDown = 5;
const QRect kAvailable(0, 0, kScreenWidth, kScreenHeight - kPanelHeight);

// A panel along the bottom of the screen that asks the window manager to keep its strip free.
class BottomPanel : public QWidget
{
public:
    BottomPanel()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_X11NetWmWindowTypeDock);
        setGeometry(0, kScreenHeight - kPanelHeight, kScreenWidth, kPanelHeight);
        const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11->connection();
        const auto window = static_cast<xcb_window_t>(winId());
        // left, right, top, bottom, then the start and end of each edge's strip.
        const std::array<quint32, 12> strut {0, 0, 0, kPanelHeight, 0, 0, 0, 0, 0, 0, 0, kScreenWidth - 1};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STRUT_PARTIAL"),
            XCB_ATOM_CARDINAL, 32, strut.size(), strut.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STRUT"),
            XCB_ATOM_CARDINAL, 32, 4, strut.data());
        xcb_flush(connection);
    }

private:
    static xcb_atom_t atom(xcb_connection_t *connection, const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, static_cast<quint16>(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
    }
};

class SettingsViewScreenFitGui : public SettingsViewGuiFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, kScreenWidth, kScreenHeight));
        m_panel.show();
        ASSERT_TRUE(eventually([] { return QGuiApplication::primaryScreen()->availableGeometry() == kAvailable; }))
            << "the window manager did not keep the panel's strip free";
        showView();
    }

    void TearDown() override
    {
        m_view.reset();
        m_panel.hide();
        // The next tests have the whole screen again.
        EXPECT_TRUE(eventually([] {
            return QGuiApplication::primaryScreen()->availableGeometry() == QRect(0, 0, kScreenWidth, kScreenHeight);
        }));
    }

    // The window with the window manager's frame around it, where the X server has it.
    [[nodiscard]] QRect frame() const
    {
        const QRect client = m_probe.geometry(window()).value_or(QRect());
        const QList<quint32> extents = m_probe.property(window(), "_NET_FRAME_EXTENTS");
        if (extents.size() != 4) {
            return client;
        }
        return client.adjusted(-static_cast<int>(extents[0]), -static_cast<int>(extents[2]),
            static_cast<int>(extents[1]), static_cast<int>(extents[3]));
    }

    // The lowest control of the form, whatever rows it has.
    [[nodiscard]] QAbstractButton *lowestControl() const
    {
        QAbstractButton *lowest = nullptr;
        const auto top = [this](const QWidget *widget) { return widget->mapTo(m_view.get(), QPoint()).y(); };
        for (QAbstractButton *button : m_view->findChildren<QAbstractButton *>()) {
            if (button->isVisibleTo(m_view.get()) && (lowest == nullptr || top(button) > top(lowest))) {
                lowest = button;
            }
        }
        return lowest;
    }

    // What of `widget` the user sees: the part its window does not cut off, above the panel.
    [[nodiscard]] static QRect shownPart(const QWidget &widget)
    {
        const QRect visible = widget.visibleRegion().boundingRect();
        return QRect(widget.mapToGlobal(visible.topLeft()), visible.size()) & kAvailable;
    }

    // Qt has read and handled everything the X server had for it.
    static void settle()
    {
        const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        for (int pass = 0; pass < 5; ++pass) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
        }
    }

    BottomPanel m_panel;
};

} // namespace

TEST_F(SettingsViewScreenFitGui, FitsAboveThePanelAndTheLastRowScrollsIntoReach)
{
    EXPECT_TRUE(eventually([&] { return kAvailable.contains(frame()); }))
        << "frame " << frame().y() << " + " << frame().height() << " above a panel at " << kAvailable.height();
    EXPECT_EQ(m_probe.geometry(window()).value_or(QRect()).width(), SettingsView::kFormWidth);

    QAbstractButton *last = lowestControl();
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(last->isCheckable()) << last->objectName().toStdString();
    const bool wasChecked = last->isChecked();
    // The wheel over the form, as a user scrolls, until the last row shows whole.
    const QPoint middle = m_view->mapToGlobal(m_view->rect().center());
    const auto lastIsShown = [&] { return shownPart(*last).size() == last->size(); };
    for (int turn = 0; turn < 60 && !lastIsShown(); ++turn) {
        ASSERT_TRUE(m_input.click(middle, kWheelDown));
        settle();
    }
    ASSERT_TRUE(lastIsShown()) << "the last row cannot be scrolled into the window";

    ASSERT_TRUE(m_input.click(last->mapToGlobal(QPoint(last->height() / 2, last->height() / 2))));
    EXPECT_TRUE(eventually([&] { return last->isChecked() != wasChecked; })) << last->objectName().toStdString();
}

TEST_F(SettingsViewScreenFitGui, EscapeClosesTheWindow)
{
    ASSERT_TRUE(m_input.click(m_view->mapToGlobal(QPoint(m_view->width() / 2, 8))));
    ASSERT_TRUE(eventually([this] { return m_probe.activeWindow() == window(); }));

    ASSERT_TRUE(m_input.pressKeys({QStringLiteral("Escape")}));

    EXPECT_TRUE(eventually([this] { return !m_view->isVisible() && !m_probe.isViewable(window()); }));
}

TEST_F(SettingsViewScreenFitGui, TabbingThroughTheFormScrollsEachControlIntoView)
{
    ASSERT_TRUE(m_input.click(m_view->mapToGlobal(QPoint(m_view->width() / 2, 8))));
    ASSERT_TRUE(eventually([this] { return m_probe.activeWindow() == window(); }));
    const QAbstractButton *last = lowestControl();
    QList<const QWidget *> visited;
    for (int step = 0; step < 80; ++step) {
        ASSERT_TRUE(m_input.pressKeys({QStringLiteral("Tab")}));
        settle();
        const QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (visited.contains(focused)) {
            break;
        }
        visited.append(focused);
        EXPECT_EQ(shownPart(*focused).size(), focused->size()) << focused->objectName().toStdString();
        if (focused == last) {
            break;
        }
    }
    EXPECT_TRUE(visited.contains(last)) << "the focus never reached the last control";
}
