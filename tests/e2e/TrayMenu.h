#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// The tray as a host uses it: finds the icon the program registered with the watcher on the
// test's bus and opens its menu over com.canonical.dbusmenu, as a panel does when the icon is
// clicked, then activates an entry.
class TrayMenu
{
public:
    struct Entry
    {
        int id = 0;
        QString label;
        bool isSeparator = false;
        bool isCheckable = false;
        bool isChecked = false;
        bool isEnabled = true;
    };

    explicit TrayMenu(QDBusConnection bus);

    // The items registered with the watcher, as "service/path".
    [[nodiscard]] QStringList registeredItems() const;
    // Uses the first registered item whose service differs from `previousService`.
    [[nodiscard]] bool attach(const QString &previousService = QString());
    [[nodiscard]] QString service() const { return m_service; }

    // Announces that the menu opens, then reads its entries; absent when the item does not answer.
    [[nodiscard]] std::optional<QList<Entry>> open() const;
    // Opens the menu and activates the entry with this label.
    [[nodiscard]] bool activate(const QString &label) const;

    [[nodiscard]] static QStringList labels(const QList<Entry> &entries);

    // The attached item's icon as the host draws it (IconPixmap), one image per size.
    [[nodiscard]] QList<QImage> iconImages() const;
    // The title of the attached item's tooltip, as a host reads it when it shows the tooltip.
    [[nodiscard]] std::optional<QString> toolTipTitle() const;

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_itemPath;
    QString m_menuPath;
};
