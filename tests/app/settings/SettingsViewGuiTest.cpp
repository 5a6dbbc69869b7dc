#include "app/settings/SettingsView.h"

#include "app/settings/TimeValueControl.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// The Settings window on the shared X server (Xvfb with openbox), operated with real pointer and
// key events from xdotool and seen from a second X connection as the window manager sees it.

namespace {

constexpr int kWaitMilliseconds = 5000;

bool eventually(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMilliseconds);
}

template<typename Reply> std::unique_ptr<Reply, decltype(&std::free)> owned(Reply *reply)
{
    return {reply, &std::free};
}

class SettingsXProbe
{
public:
    SettingsXProbe()
        : m_connection(xcb_connect(nullptr, nullptr))
    { }
    ~SettingsXProbe() { xcb_disconnect(m_connection); }
    SettingsXProbe(const SettingsXProbe &) = delete;
    SettingsXProbe &operator=(const SettingsXProbe &) = delete;

    xcb_atom_t atom(const char *name) const
    {
        auto reply = owned(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<quint16>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::vector<quint32> atoms(xcb_window_t window, const char *name) const
    {
        auto reply = property(window, name);
        if (!reply || reply->format != 32) {
            return {};
        }
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    QString text(xcb_window_t window, const char *name) const
    {
        auto reply = property(window, name);
        if (!reply || reply->format != 8) {
            return {};
        }
        return QString::fromUtf8(
            static_cast<const char *>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    }

    bool isViewable(xcb_window_t window) const
    {
        auto attributes = owned(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    int width(xcb_window_t window) const
    {
        auto geometry = owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        return geometry ? geometry->width : 0;
    }

private:
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_window_t window, const char *name) const
    {
        return owned(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    }

    xcb_connection_t *m_connection;
};

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickAt(const QWidget &widget, QPoint point)
{
    const QPoint global = widget.mapToGlobal(point);
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

bool clickAt(const QWidget &widget)
{
    return clickAt(widget, widget.rect().center());
}

// A toggle spans its row, but only its box and text take clicks.
bool clickToggle(const QWidget &toggle)
{
    return clickAt(toggle, QPoint(toggle.height() / 2, toggle.height() / 2));
}

class SettingsViewGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_view = std::make_unique<SettingsView>(m_settings, QList<PetAsset> {PetAsset::builtin()});
        m_view->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        ASSERT_TRUE(eventually([this] { return m_probe.isViewable(window()); }));
    }

    [[nodiscard]] xcb_window_t window() const { return static_cast<xcb_window_t>(m_view->winId()); }

    template<typename T> T &control(const QString &name) const
    {
        T *found = m_view->findChild<T *>(name);
        if (!found) {
            throw std::runtime_error("no control named " + name.toStdString());
        }
        return *found;
    }

    QLineEdit &field(const char *row) const
    {
        return *control<TimeValueControl>(QString::fromLatin1(row)).numberField();
    }

    // Clicks into the field, replaces its text with real key presses and leaves the entry
    // uncommitted.
    void typeInto(QLineEdit &field, const char *text) const
    {
        ASSERT_TRUE(clickAt(field));
        ASSERT_TRUE(eventually([&] { return field.hasFocus(); }));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QString::fromLatin1(text)}));
        ASSERT_TRUE(eventually([&] { return field.text() == QString::fromLatin1(text); }));
    }

    QTemporaryDir m_dir;
    DefaultsStore m_defaults {m_dir.filePath(QStringLiteral("defaults.json"))};
    SettingsStore m_settings {m_defaults};
    SettingsXProbe m_probe;
    std::unique_ptr<SettingsView> m_view;
};

} // namespace

TEST_F(SettingsViewGuiTest, IsAnOrdinaryTaskbarWindowTitledInTheChosenLanguage)
{
    const std::vector<quint32> states = m_probe.atoms(window(), "_NET_WM_STATE");
    EXPECT_EQ(std::count(states.cbegin(), states.cend(), m_probe.atom("_NET_WM_STATE_SKIP_TASKBAR")), 0);
    const std::vector<quint32> types = m_probe.atoms(window(), "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), m_probe.atom("_NET_WM_WINDOW_TYPE_NORMAL"));
    EXPECT_EQ(m_probe.width(window()), SettingsView::kFormWidth);
    EXPECT_TRUE(m_probe.text(window(), "_NET_WM_NAME").startsWith(QStringLiteral("Settings")))
        << m_probe.text(window(), "_NET_WM_NAME").toStdString();

    m_settings.updateLanguage(AppLanguage::chinese);

    EXPECT_TRUE(eventually([this] {
        return m_probe.text(window(), "_NET_WM_NAME").startsWith(QStringLiteral("设置"));
    })) << m_probe.text(window(), "_NET_WM_NAME").toStdString();
}

TEST_F(SettingsViewGuiTest, RealClicksAndTypingReachTheStore)
{
    ASSERT_TRUE(clickToggle(control<QAbstractButton>(QStringLiteral("lowerDistractionModeToggle"))));
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().lowerDistractionMode(); }));

    ASSERT_TRUE(clickAt(*control<TimeValueControl>(QStringLiteral("waterIntervalRow")).stepper()->incrementButton()));
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().waterIntervalMinutes() == 91; }));

    QLineEdit &interval = field("reminderIntervalRow");
    typeInto(interval, "500");
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().reminderIntervalMinutes() == 240; }));
    EXPECT_TRUE(eventually([&] { return interval.text() == QStringLiteral("240"); }));

    // Leaving the field by clicking elsewhere commits the entry too.
    QLineEdit &bubble = field("bubbleDurationRow");
    typeInto(bubble, "0");
    EXPECT_EQ(m_settings.preferences().bubbleDurationSeconds(), 6);
    ASSERT_TRUE(clickAt(field("waterIntervalRow")));
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().bubbleDurationSeconds() == 1; }));
    EXPECT_TRUE(eventually([&] { return bubble.text() == QStringLiteral("1"); }));
}
