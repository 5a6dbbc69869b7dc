#include "app/desktop/MenuBarExtra.h"

#include "app/desktop/PixelRing.h"
#include "core/ApplicationResources.h"
#include "core/ReminderTooltip.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

#include <algorithm>
#include <array>

namespace {

// The tray sizes the icon files are drawn for, in points; each comes at one and two pixels a
// point, so no panel gets a scaled, blurred copy.
constexpr std::array kIconSizesPoints {16, 22, 24, 32, 48};
constexpr std::array kPixelRatios {1, 2};
// The fallback paw: the kitten's dark brown, ringed with white, so it reads on light and dark
// panels alike; the ring is a pixel thick for every 20 pixels of the side, as the icon files'.
constexpr QRgb kPawColour = 0xff30211f;
constexpr QRgb kPawEdgeColour = 0xffffffff;
constexpr int kPawRingPixels = 20;

QString iconFileName(int points, int pixelRatio)
{
    return QStringLiteral("ZorblinMenuBarIcon-%1%2.png")
        .arg(points)
        .arg(pixelRatio == 1 ? QString() : QStringLiteral("@%1x").arg(pixelRatio));
}

QImage pawPrint(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int edge = std::max(1, pixels / kPawRingPixels);
    {
        // Hard edges: two colours only, so the ring closes around every part.
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kPawColour));
        painter.translate(edge, edge);
        const double unit = (pixels - 2 * edge) / 18.0;
        painter.drawEllipse(QRectF(4.5 * unit, 8.5 * unit, 9 * unit, 7.5 * unit));
        const QRectF toes[] = {
            {1.0 * unit, 5.0 * unit, 3.6 * unit, 4.4 * unit},
            {4.8 * unit, 1.5 * unit, 3.6 * unit, 4.6 * unit},
            {9.6 * unit, 1.5 * unit, 3.6 * unit, 4.6 * unit},
            {13.4 * unit, 5.0 * unit, 3.6 * unit, 4.4 * unit},
        };
        for (const QRectF &toe : toes) {
            painter.drawEllipse(toe);
        }
    }
    ringDrawnPixels(image, kPawEdgeColour, edge);
    return image;
}

QPixmap atPixelRatio(const QImage &image, int pixelRatio)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

QImage readImage(const QString &path, QSize expected)
{
    // A reader told the format complains on the log about a file it cannot open; a missing
    // icon falls back quietly instead.
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    // The icons are PNG files; naming the format keeps the reader from loading every image
    // plug-in first, which would delay the pet's first frame.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    // Only a PNG file is read (the decoder reports anything else on the log), and only at its
    // own size: a file of another size would be scaled, and blurred; a huge one is not read.
    if (!reader.canRead() || reader.size() != expected) {
        return {};
    }
    return reader.read();
}

} // namespace

MenuBarExtra::MenuBarExtra(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>())
{
    addReminderEntries();
    // The other item comes into use at once, even in the menu still open.
    m_showPet = m_menu->addAction(QString(), this, [this] {
        m_actions.showPet();
        enableShowOrHide();
    });
    m_showPet->setObjectName(QStringLiteral("showPetMenuItem"));
    m_hidePet = m_menu->addAction(QString(), this, [this] {
        m_actions.hidePet();
        enableShowOrHide();
    });
    m_hidePet->setObjectName(QStringLiteral("hidePetMenuItem"));
    m_menu->addSeparator();
    m_lowerDistractionMode = m_menu->addAction(QString());
    m_lowerDistractionMode->setObjectName(QStringLiteral("lowerDistractionModeMenuItem"));
    m_lowerDistractionMode->setCheckable(true);
    connect(m_lowerDistractionMode, &QAction::triggered, this,
        [this](bool checked) { m_actions.setLowerDistractionMode(checked); });
    addPauseEntries();
    m_menu->addSeparator();
    m_settings = m_menu->addAction(QString(), this, [this] { m_actions.openSettings(); });
    m_settings->setObjectName(QStringLiteral("settingsMenuItem"));
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString(), this, [this] { m_actions.quit(); });
    m_quit->setObjectName(QStringLiteral("quitMenuItem"));
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarExtra::relabel);
    relabel();
}

MenuBarExtra::~MenuBarExtra()
{
    delete m_trayIcon;
}

void MenuBarExtra::addReminderEntries()
{
    // Shown only while a reminder is open, at the top where it is seen first.
    m_openReminder = m_menu->addAction(QString());
    m_openReminder->setObjectName(QStringLiteral("openReminderMenuItem"));
    m_openReminder->setEnabled(false);
    m_backFromBreak = m_menu->addAction(QString(), this, [this] { m_actions.dismissReminder(); });
    m_backFromBreak->setObjectName(QStringLiteral("backFromBreakMenuItem"));
    m_snoozeReminder = m_menu->addAction(QString(), this, [this] { m_actions.snoozeReminder(); });
    m_snoozeReminder->setObjectName(QStringLiteral("snoozeReminderMenuItem"));
    m_openReminderSeparator = m_menu->addSeparator();
}

void MenuBarExtra::addPauseEntries()
{
    m_pauseMenu = std::make_unique<QMenu>();
    m_pauseThirtyMinutes = m_pauseMenu->addAction(
        QString(), this, [this] { m_actions.pauseReminders(ReminderPause::Length::thirtyMinutes); });
    m_pauseThirtyMinutes->setObjectName(QStringLiteral("pauseThirtyMinutesMenuItem"));
    m_pauseOneHour
        = m_pauseMenu->addAction(QString(), this, [this] { m_actions.pauseReminders(ReminderPause::Length::oneHour); });
    m_pauseOneHour->setObjectName(QStringLiteral("pauseOneHourMenuItem"));
    m_pauseUntilRestart = m_pauseMenu->addAction(
        QString(), this, [this] { m_actions.pauseReminders(ReminderPause::Length::untilRestart); });
    m_pauseUntilRestart->setObjectName(QStringLiteral("pauseUntilRestartMenuItem"));
    m_pauseReminders = m_menu->addMenu(m_pauseMenu.get());
    m_pauseReminders->setObjectName(QStringLiteral("pauseRemindersMenuItem"));
    // While paused the menu says until when, instead of offering another pause.
    m_pausedUntil = m_menu->addAction(QString());
    m_pausedUntil->setObjectName(QStringLiteral("remindersPausedMenuItem"));
    m_pausedUntil->setEnabled(false);
    m_resumeReminders = m_menu->addAction(QString(), this, [this] { m_actions.resumeReminders(); });
    m_resumeReminders->setObjectName(QStringLiteral("resumeRemindersMenuItem"));
}

void MenuBarExtra::install()
{
    if (m_trayWatcher == nullptr) {
        // Qt picks the tray protocol when the icon is made; a StatusNotifier host that starts
        // later (a panel coming up after the program) gets a fresh icon.
        m_trayWatcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
            QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_trayWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            delete m_trayIcon;
            install();
        });
    }
    if (m_trayIcon) {
        return;
    }
    m_trayIcon = new QSystemTrayIcon(menuBarIcon(ApplicationResources::directory()));
    m_trayIcon->setToolTip(m_toolTip);
    m_trayIcon->setContextMenu(m_menu.get());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the menu too, as a menu-bar item would.
        if (reason == QSystemTrayIcon::Trigger) {
            popUp(QCursor::pos());
        }
    });
    m_trayIcon->show();
}

void MenuBarExtra::popUp(const QPoint &globalPosition)
{
    m_menu->popup(globalPosition);
}

void MenuBarExtra::relabel()
{
    const LocalizedStrings strings = m_actions.strings();
    m_showPet->setText(strings.text(LocalizedStrings::Key::showPetMenu));
    m_hidePet->setText(strings.text(LocalizedStrings::Key::hidePetMenu));
    enableShowOrHide();
    m_lowerDistractionMode->setText(strings.text(LocalizedStrings::Key::lowerDistractionMode));
    m_lowerDistractionMode->setChecked(m_actions.lowerDistractionMode());
    m_settings->setText(strings.text(LocalizedStrings::Key::settingsTitle));
    m_quit->setText(strings.text(LocalizedStrings::Key::quitMenu));
    applyReminderStatus(m_actions.reminderStatus ? m_actions.reminderStatus() : ReminderStatus(), strings);
}

void MenuBarExtra::enableShowOrHide()
{
    const bool shown = m_actions.isPetShown && m_actions.isPetShown();
    m_showPet->setEnabled(!shown);
    m_hidePet->setEnabled(shown || !m_actions.isPetShown);
}

void MenuBarExtra::applyReminderStatus(const ReminderStatus &status, const LocalizedStrings &strings)
{
    using Key = LocalizedStrings::Key;
    const bool open = status.openReminder.has_value();
    const bool restOpen = status.openReminder == ReminderKind::rest;
    if (open) {
        m_openReminder->setText(ReminderTooltip::openReminderText(*status.openReminder, strings));
    }
    m_openReminder->setVisible(open);
    m_backFromBreak->setText(strings.text(Key::restBlockingReturnButton));
    m_backFromBreak->setVisible(restOpen);
    m_snoozeReminder->setText(strings.text(Key::snoozeReminderButton));
    m_snoozeReminder->setVisible(restOpen);
    m_openReminderSeparator->setVisible(open);

    const bool paused = status.pause != ReminderStatus::Pause::none;
    m_pauseReminders->setText(strings.text(Key::pauseRemindersMenu));
    m_pauseThirtyMinutes->setText(strings.text(Key::pauseThirtyMinutes));
    m_pauseOneHour->setText(strings.text(Key::pauseOneHour));
    m_pauseUntilRestart->setText(strings.text(Key::pauseUntilRestart));
    m_pauseReminders->setVisible(!paused);
    // With every reminder off there is nothing to pause.
    m_pauseReminders->setEnabled(open || status.restInMinutes || status.waterInMinutes);
    m_pausedUntil->setText(ReminderTooltip::pauseText(status, strings));
    m_pausedUntil->setVisible(paused);
    m_resumeReminders->setText(strings.text(Key::resumeReminders));
    m_resumeReminders->setVisible(paused);

    // Set only on a change: a StatusNotifier host is told each time, and reads it when it shows it.
    QString toolTip = ReminderTooltip::text(status, strings);
    if (toolTip != m_toolTip) {
        m_toolTip = std::move(toolTip);
        if (m_trayIcon) {
            m_trayIcon->setToolTip(m_toolTip);
        }
    }
}

QIcon MenuBarExtra::menuBarIcon(const QString &resourceDirectory)
{
    const QDir directory(resourceDirectory);
    QIcon icon;
    for (const int points : kIconSizesPoints) {
        for (const int pixelRatio : kPixelRatios) {
            const int pixels = points * pixelRatio;
            const QImage image = readImage(directory.filePath(iconFileName(points, pixelRatio)), {pixels, pixels});
            if (!image.isNull()) {
                icon.addPixmap(atPixelRatio(image, pixelRatio));
            }
        }
    }
    if (!icon.isNull()) {
        return icon;
    }
    for (const int points : kIconSizesPoints) {
        for (const int pixelRatio : kPixelRatios) {
            icon.addPixmap(atPixelRatio(pawPrint(points * pixelRatio), pixelRatio));
        }
    }
    return icon;
}
