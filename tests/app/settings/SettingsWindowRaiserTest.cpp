/*
 * Checks that visible Settings windows are held above others for a pause and then put back as they
 * were. The tests make real top-level widgets, call bringSettingsWindowToFront and read the
 * stay-on-top flag of the platform windows. The raiser asks the fixture how long to sleep, so
 * m_elapse, set before the call, decides whether the pause ends at once or outlasts the test. The
 * flags come back only once runTasks turns the event loop.
 */
#include "app/settings/SettingsWindowRaiser.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

// A Settings window that only its class name gives away.
class ReminderSettingsPane : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

namespace {

const QString kTitle = QStringLiteral("Settings");

class SettingsWindowRaiserTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The raiser goes first, while the windows it may refer to still exist; the event pass
        // then drains what is queued, so it does not run in the next test.
        m_raiser.reset();
        m_windows.clear();
        QCoreApplication::processEvents();
    }

    // A top-level window, shown unless told otherwise, with a platform window in either case.
    QWidget *addWindow(const QString &title, bool visible = true, std::unique_ptr<QWidget> widget = {})
    {
        if (!widget) {
            widget = std::make_unique<QWidget>();
        }
        widget->setWindowTitle(title);
        widget->resize(200, 100);
        // winId() forces the platform window into being even for a hidden widget; without it
        // windowHandle() would be null and floats() would crash.
        widget->winId();
        if (visible) {
            widget->show();
        }
        // The vector owns the widgets. Growing it moves only the smart pointers, so addresses
        // returned earlier stay valid until m_windows is cleared.
        m_windows.push_back(std::move(widget));
        return m_windows.back().get();
    }

    [[nodiscard]] static bool floats(const QWidget *window)
    {
        return window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    }

    // Runs the restore tasks: their sleeps end at once when `elapse` is set, otherwise never.
    void runTasks()
    {
        // Work done in one pass may queue more for the next, so a single pass might stop halfway
        // through a restore.
        for (int pass = 0; pass < 10; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }

    bool m_elapse = false;
    std::vector<std::chrono::nanoseconds> m_sleeps;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    std::unique_ptr<SettingsWindowRaiser> m_raiser
        = std::make_unique<SettingsWindowRaiser>([this](std::chrono::nanoseconds duration) {
              m_sleeps.push_back(duration);
              return m_elapse ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(24h);
          });
};

} // namespace

TEST_F(SettingsWindowRaiserTest, RaisesEveryVisibleSettingsWindowButTheSkippedOne)
{
    QWidget *first = addWindow(kTitle);
    QWidget *second = addWindow(kTitle);
    QWidget *byClass = addWindow(QStringLiteral("Reminders"), true, std::make_unique<ReminderSettingsPane>());
    QWidget *other = addWindow(QStringLiteral("Notes"));
    QWidget *hidden = addWindow(kTitle, false);
    QWidget *pet = addWindow(kTitle);

    m_raiser->bringSettingsWindowToFront(kTitle, pet);

    EXPECT_TRUE(floats(first));
    EXPECT_TRUE(floats(second));
    EXPECT_TRUE(floats(byClass));
    EXPECT_FALSE(floats(other));
    EXPECT_FALSE(floats(hidden));
    EXPECT_FALSE(floats(pet));
    runTasks();
    EXPECT_TRUE(floats(first)) << "still floating while the pause lasts";
    // Three sleeps for three raised windows: first, second and byClass, the last matched although
    // its title is "Reminders".
    EXPECT_EQ(m_sleeps, std::vector<std::chrono::nanoseconds>(3, SettingsWindowRaiser::kSettingsFloatDuration));
}

TEST_F(SettingsWindowRaiserTest, AfterThePauseEachWindowReturnsToItsOwnLevel)
{
    QWidget *plain = addWindow(kTitle);
    QWidget *onTop = addWindow(kTitle);
    onTop->windowHandle()->setFlags(onTop->windowHandle()->flags() | Qt::WindowStaysOnTopHint);
    m_elapse = true;

    m_raiser->bringSettingsWindowToFront(kTitle, nullptr);
    ASSERT_TRUE(floats(plain));
    runTasks();

    // The window that was on top beforehand gets a pause too, but it keeps its flag afterwards.
    EXPECT_EQ(m_sleeps.size(), 2u);
    EXPECT_FALSE(floats(plain));
    EXPECT_TRUE(floats(onTop));
}

TEST_F(SettingsWindowRaiserTest, AWindowClosedDuringThePauseIsSkipped)
{
    QPointer<QWidget> window = addWindow(kTitle);
    m_elapse = true;
    m_raiser->bringSettingsWindowToFront(kTitle, nullptr);
    // Destroys the widget while its restore is still pending; the restore must then notice that
    // the window is gone.
    m_windows.clear();
    ASSERT_TRUE(window.isNull());
    runTasks();
    EXPECT_EQ(m_sleeps.size(), 1u);
}

TEST_F(SettingsWindowRaiserTest, WithoutASettingsWindowNothingChanges)
{
    QWidget *other = addWindow(QStringLiteral("Notes"));
    m_raiser->bringSettingsWindowToFront(kTitle, nullptr);
    runTasks();
    EXPECT_FALSE(floats(other));
    EXPECT_TRUE(m_sleeps.empty());
}

#include "SettingsWindowRaiserTest.moc"
