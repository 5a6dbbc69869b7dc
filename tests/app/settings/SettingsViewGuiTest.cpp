/*
 * Sends pointer and key input to a mapped Settings window and checks what comes out at the other
 * ends: the window's X properties and the values in the settings store. The helpers find a control
 * by its object name, turn a point inside it into screen coordinates and click or type there.
 * Input and property changes pass through the X server and arrive later, so their effects are
 * awaited with eventually() instead of being read at once.
 */
#include "app/settings/SettingsView.h"

#include "app/settings/TimeValueControl.h"
#include "tests/app/settings/SettingsViewGuiFixture.h"
#include "tests/support/Eventually.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// The Settings window on the shared X server (Xvfb with openbox), operated with real pointer and
// key events from xdotool and seen from a second X connection as the window manager sees it.

namespace {

class SettingsViewGuiTest : public SettingsViewGuiFixture
{
protected:
    // A fatal failure inside showView() counts as one of SetUp(), so googletest skips the test
    // body, which relies on a mapped window.
    void SetUp() override { showView(); }

    [[nodiscard]] QString title() const
    {
        // A window without the property gives an empty title, which fails the comparison and shows
        // up in its message.
        return QString::fromUtf8(m_probe.textProperty(window(), "_NET_WM_NAME").value_or(QByteArray()));
    }

    [[nodiscard]] bool clickAt(const QWidget &widget, QPoint point) const
    {
        return m_input.click(widget.mapToGlobal(point));
    }
    [[nodiscard]] bool clickAt(const QWidget &widget) const { return clickAt(widget, widget.rect().center()); }
    // A toggle spans its row, but only its box and text take clicks.
    [[nodiscard]] bool clickToggle(const QWidget &toggle) const
    {
        return clickAt(toggle, QPoint(toggle.height() / 2, toggle.height() / 2));
    }

    template<typename T> T &control(const QString &name) const
    {
        T *found = m_view->findChild<T *>(name);
        if (!found) {
            // Thrown because a reference cannot stand for a missing control; googletest reports
            // the exception as a failure with the name in it.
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
        // Keys go to whatever has the focus, so typing has to wait for the click to take effect.
        // Ctrl+A then selects the old text and the first typed character replaces it.
        ASSERT_TRUE(eventually([&] { return field.hasFocus(); }));
        ASSERT_TRUE(m_input.pressKeys({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(m_input.type(QString::fromLatin1(text)));
        ASSERT_TRUE(eventually([&] { return field.text() == QString::fromLatin1(text); }));
    }
};

} // namespace

TEST_F(SettingsViewGuiTest, IsAnOrdinaryTaskbarWindowTitledInTheChosenLanguage)
{
    EXPECT_FALSE(m_probe.hasState(window(), "_NET_WM_STATE_SKIP_TASKBAR"));
    const QList<QByteArray> types = m_probe.atomNames(window(), "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ(m_probe.geometry(window()).value_or(QRect()).width(), SettingsView::kFormWidth);
    EXPECT_TRUE(title().startsWith(QStringLiteral("Settings"))) << title().toStdString();

    m_settings.updateLanguage(AppLanguage::chinese);

    EXPECT_TRUE(eventually([this] { return title().startsWith(QStringLiteral("设置")); })) << title().toStdString();
}

TEST_F(SettingsViewGuiTest, RealClicksAndTypingReachTheStore)
{
    ASSERT_TRUE(clickToggle(control<QAbstractButton>(QStringLiteral("lowerDistractionModeToggle"))));
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().lowerDistractionMode(); }));

    ASSERT_TRUE(clickAt(*control<TimeValueControl>(QStringLiteral("waterIntervalRow")).stepper()->incrementButton()));
    // One step up from the default of 90 minutes.
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().waterIntervalMinutes() == 91; }));

    QLineEdit &interval = field("reminderIntervalRow");
    typeInto(interval, "500");
    ASSERT_TRUE(m_input.pressKeys({QStringLiteral("Return")}));
    // 500 lies above the range, so the store holds its upper end, and the field drops the typed
    // text for the stored value.
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().reminderIntervalMinutes() == 240; }));
    EXPECT_TRUE(eventually([&] { return interval.text() == QStringLiteral("240"); }));

    // Leaving the field by clicking elsewhere commits the entry too.
    QLineEdit &bubble = field("bubbleDurationRow");
    typeInto(bubble, "0");
    // Typing alone stores nothing: the default of 6 stands until the focus leaves, and then 0 is
    // limited to 1.
    EXPECT_EQ(m_settings.preferences().bubbleDurationSeconds(), 6);
    ASSERT_TRUE(clickAt(field("waterIntervalRow")));
    EXPECT_TRUE(eventually([this] { return m_settings.preferences().bubbleDurationSeconds() == 1; }));
    EXPECT_TRUE(eventually([&] { return bubble.text() == QStringLiteral("1"); }));
}
