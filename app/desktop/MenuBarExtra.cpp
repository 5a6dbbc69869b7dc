#include "app/desktop/MenuBarExtra.h"

#include "core/ApplicationResources.h"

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

namespace {

constexpr int kIconSizePoints = 18;

QPixmap tinted(const QImage &source, const QColor &tint)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Keep the drawing's alpha, replace its colour: the template-image look.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap pawPrint(int size, const QColor &tint)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    const double unit = size / 18.0;
    painter.drawEllipse(QRectF(4.5 * unit, 8.5 * unit, 9 * unit, 7.5 * unit));
    const QRectF toes[] = {
        {1.5 * unit, 5.5 * unit, 3.4 * unit, 4.2 * unit},
        {5.0 * unit, 2.0 * unit, 3.4 * unit, 4.4 * unit},
        {9.6 * unit, 2.0 * unit, 3.4 * unit, 4.4 * unit},
        {13.1 * unit, 5.5 * unit, 3.4 * unit, 4.2 * unit},
    };
    for (const QRectF &toe : toes) {
        painter.drawEllipse(toe);
    }
    painter.end();
    return QPixmap::fromImage(image);
}

QImage readImage(const QString &path)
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
    return reader.read();
}

} // namespace

MenuBarExtra::MenuBarExtra(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>())
{
    m_showPet = m_menu->addAction(QString(), this, [this] { m_actions.showPet(); });
    m_showPet->setObjectName(QStringLiteral("showPetMenuItem"));
    m_hidePet = m_menu->addAction(QString(), this, [this] { m_actions.hidePet(); });
    m_hidePet->setObjectName(QStringLiteral("hidePetMenuItem"));
    m_menu->addSeparator();
    m_lowerDistractionMode = m_menu->addAction(QString());
    m_lowerDistractionMode->setObjectName(QStringLiteral("lowerDistractionModeMenuItem"));
    m_lowerDistractionMode->setCheckable(true);
    connect(m_lowerDistractionMode, &QAction::triggered, this,
        [this](bool checked) { m_actions.setLowerDistractionMode(checked); });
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
    const QColor tint = QApplication::palette().color(QPalette::WindowText);
    m_trayIcon = new QSystemTrayIcon(menuBarIcon(ApplicationResources::directory(), tint));
    m_trayIcon->setToolTip(QStringLiteral("Zorblin"));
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
    m_lowerDistractionMode->setText(strings.text(LocalizedStrings::Key::lowerDistractionMode));
    m_lowerDistractionMode->setChecked(m_actions.lowerDistractionMode());
    m_settings->setText(strings.text(LocalizedStrings::Key::settingsTitle));
    m_quit->setText(strings.text(LocalizedStrings::Key::quitMenu));
}

QIcon MenuBarExtra::menuBarIcon(const QString &resourceDirectory, const QColor &tint)
{
    const QDir directory(resourceDirectory);
    const QImage normal = readImage(directory.filePath(QStringLiteral("ZorblinMenuBarIcon.png")));
    QIcon icon;
    if (normal.isNull()) {
        icon.addPixmap(pawPrint(kIconSizePoints, tint));
        icon.addPixmap(pawPrint(2 * kIconSizePoints, tint));
        return icon;
    }
    icon.addPixmap(tinted(normal.scaled(kIconSizePoints, kIconSizePoints), tint));
    const QImage large = readImage(directory.filePath(QStringLiteral("ZorblinMenuBarIcon@2x.png")));
    if (!large.isNull()) {
        icon.addPixmap(tinted(large.scaled(2 * kIconSizePoints, 2 * kIconSizePoints), tint));
    }
    return icon;
}
