/*
 * Runs the message box alerts and the desktop trash against Qt and the file system instead of
 * fakes. The alert test arms a zero-interval timer before it enters the blocking runAlert call.
 * The timer's handler then reads the box and presses a button from inside the modal event loop,
 * and the checks follow once runAlert has returned. The trash test points HOME and XDG_DATA_HOME
 * into a new temporary directory for each row, then compares the file's old place with its
 * expected place in the trash.
 */
#include "app/cleanup/MessageBoxCleanupAlerts.h"
#include "app/cleanup/SystemTrash.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the message box as soon as it runs modally.
void whenAlertRuns(std::function<void(QMessageBox &)> act)
{
    // Has to be called before the blocking call that opens the box. The timer has no parent
    // because it must outlive this function, so the handler frees it.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A tick can come before the box is up. The timer keeps running and looks again on the
        // next pass.
        if (box == nullptr) {
            return;
        }
        // Stopped before act runs, so that a further tick cannot act on the same box twice.
        // deleteLater keeps the timer, and the lambda that holds act, alive until this handler has
        // returned.
        timer->stop();
        timer->deleteLater();
        act(*box);
    });
    timer->start(0);
}

// Compares the complete text, so a label with a mnemonic ampersand would not match the plain one.
// Returns null if no button has the text.
QAbstractButton *buttonWithText(QMessageBox &box, const QString &text)
{
    for (QAbstractButton *button : box.buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Sets an environment variable for the lifetime of the object. The name is kept as a pointer, so
// it must outlive the object, as a string literal does.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_hadValue(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        // The initialisers have already saved the old value, which this overwrites.
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so the
        // flag decides whether to restore or remove it.
        if (m_hadValue) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char *m_name;
    bool m_hadValue;
    QByteArray m_old;
};

} // namespace

TEST(MessageBoxCleanupAlerts, ShowsTheTextsAndAnswersWithThePressedButton)
{
    const QStringList offerButtons = {QStringLiteral("Move to Trash"), QStringLiteral("Keep")};
    enum class Action
    {
        pressMove,
        pressKeep,
        pressEscape,
        closeWindow,
        pressOnlyButton,
    };
    const struct
    {
        const char *name;
        CleanupAlerts::Style style;
        QStringList buttons;
        Action action;
        // 1000 stands for the first button and 1001 for the second. Escape and closing the window
        // must count as the second, so neither can move a file.
        int response;
    } cases[] = {
        {"first button", CleanupAlerts::Style::informational, offerButtons, Action::pressMove, 1000},
        {"second button", CleanupAlerts::Style::informational, offerButtons, Action::pressKeep, 1001},
        {"escape", CleanupAlerts::Style::informational, offerButtons, Action::pressEscape, 1001},
        {"window closed", CleanupAlerts::Style::informational, offerButtons, Action::closeWindow, 1001},
        {"default button of a notice", CleanupAlerts::Style::warning, {}, Action::pressOnlyButton, 1000},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QString windowTitle;
        QString text;
        QString informativeText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // A list tells a box without a default button apart from one whose default button has no
        // text.
        QStringList defaultButton;
        qsizetype buttonCount = 0;
        // Capturing by reference works because runAlert does not return until the box has closed,
        // while these locals are still in scope.
        whenAlertRuns([&](QMessageBox &box) {
            windowTitle = box.windowTitle();
            text = box.text();
            informativeText = box.informativeText();
            icon = box.icon();
            buttonCount = box.buttons().size();
            if (box.defaultButton() != nullptr) {
                defaultButton.append(box.defaultButton()->text());
            }
            switch (testCase.action) {
            case Action::pressMove:
                buttonWithText(box, offerButtons[0])->click();
                break;
            case Action::pressKeep:
                buttonWithText(box, offerButtons[1])->click();
                break;
            case Action::pressEscape:
                QTest::keyClick(&box, Qt::Key_Escape);
                break;
            case Action::closeWindow:
                box.close();
                break;
            case Action::pressOnlyButton:
                box.buttons().constFirst()->click();
                break;
            }
        });
        MessageBoxCleanupAlerts alerts;
        EXPECT_EQ(alerts.runAlert(testCase.style, QStringLiteral("Title"), QStringLiteral("Details"), testCase.buttons),
            testCase.response);
        EXPECT_EQ(windowTitle, QStringLiteral("Zorblin"));
        EXPECT_EQ(text, QStringLiteral("Title"));
        EXPECT_EQ(informativeText, QStringLiteral("Details"));
        EXPECT_EQ(
            icon, testCase.style == CleanupAlerts::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
        // Without any labels the box must still offer one button to close it.
        EXPECT_EQ(buttonCount, testCase.buttons.isEmpty() ? 1 : testCase.buttons.size());
        if (!testCase.buttons.isEmpty()) {
            EXPECT_EQ(defaultButton, QStringList {testCase.buttons.first()});
        }
    }
}

TEST(SystemTrash, MovesTheFileIntoTheDesktopTrashOrLeavesItWhereItIs)
{
    const struct
    {
        const char *name;
        const char *dataDirectory; // below the home directory
        bool fileExists;
        bool moved;
    } cases[] = {
        {"data directory present", ".local/share", true, true},
        {"data directory not made yet", "new/data", true, true},
        {"data directory cannot be made", "blocker/data", true, false},
        {"no such file", ".local/share", false, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir home;
        // Declared after home, so the variable is restored before the directory is deleted.
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        const QString dataDirectory = home.filePath(QString::fromUtf8(testCase.dataDirectory));
        const ScopedEnvironment dataVariable("XDG_DATA_HOME", QFile::encodeName(dataDirectory));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".local/share")));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("work")));
        // A plain file where the third row wants a parent directory: blocker/data cannot be
        // created below it, so the move must fail.
        QFile blocker(home.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = home.filePath(QStringLiteral("Downloads/Zorblin.dmg"));
        if (testCase.fileExists) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Working from an empty directory exposes anything written relative to the current one;
        // the last check expects it to be still empty.
        const QString previousDirectory = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(home.filePath(QStringLiteral("work"))));

        const bool moved = SystemTrash().moveToTrash(path);

        QDir::setCurrent(previousDirectory);
        EXPECT_EQ(moved, testCase.moved);
        // The file stays only if it existed and was not moved, so a failed move must not lose it.
        EXPECT_EQ(QFile::exists(path), testCase.fileExists && !testCase.moved);
        EXPECT_EQ(QFile::exists(dataDirectory + QStringLiteral("/Trash/files/Zorblin.dmg")), testCase.moved);
        EXPECT_TRUE(QDir(home.filePath(QStringLiteral("work"))).isEmpty());
    }
}
