/*
 * Talks to a tray icon over D-Bus in the host's role, with blocking calls. attach() picks an item
 * from the watcher's list and stores its service, item path and menu path; the menu, icon and
 * tooltip readers depend on those, so it has to come first. open() turns the menu's nested layout
 * into a flat list, and activate() starts from a new open() to find the id to click. Failures come
 * back as empty values, nullopt or false.
 */
#include "TrayMenu.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMilliseconds = 5000;

// Reads one property through the standard Get call, which wraps its result in a variant that is
// unpacked here. An error, a timeout or an empty reply gives an invalid QVariant, which callers
// detect with canConvert() or see as an empty list.
QVariant property(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
    const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kPropertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// An a(iiay) list of pixmaps: width, height, ARGB32 pixels in network byte order. One whose pixels
// do not fill its size is passed over.
QList<QImage> readPixmaps(const QDBusArgument &argument)
{
    QList<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // Tested only after endStructure(), so that skipping an image leaves the reader at the
        // start of the next one. The product is widened first, since int could overflow on a huge
        // claimed size.
        if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4) {
            continue;
        }
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Bytes lie as alpha, red, green, blue whatever the machine's byte order, so they
                // are picked one by one. In an image 22 wide, the pixel at x = 2, y = 1 starts at
                // (22 + 2) * 4 = 96.
                const auto *pixel = reinterpret_cast<const uchar *>(bytes.constData()) + (qsizetype(y) * width + x) * 4;
                image.setPixel(x, y, qRgba(pixel[1], pixel[2], pixel[3], pixel[0]));
            }
        }
        images.append(image);
    }
    argument.endArray();
    return images;
}

// One (ia{sv}av) layout node: the entry itself, then its children in order.
void readLayout(const QDBusArgument &argument, QList<TrayMenu::Entry> &entries, bool isRoot)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    // The menu protocol lets a sender omit properties that hold their default, so a missing
    // "visible" or "enabled" has to read as true.
    if (!isRoot && properties.value(QStringLiteral("visible"), true).toBool()) {
        TrayMenu::Entry entry;
        entry.id = id;
        // An underscore marks the access key, so "_Quit" becomes "Quit". activate() compares
        // against this stripped form.
        entry.label = properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'));
        entry.isSeparator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        entry.isCheckable = properties.contains(QStringLiteral("toggle-type"));
        entry.isChecked = properties.value(QStringLiteral("toggle-state")).toInt() == 1;
        entry.isEnabled = properties.value(QStringLiteral("enabled"), true).toBool();
        entries.append(entry);
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Children arrive wrapped in variants, so each is unwrapped into an argument of its own
        // before the recursion.
        readLayout(child.variant().value<QDBusArgument>(), entries, false);
    }
    argument.endArray();
    argument.endStructure();
}

} // namespace

TrayMenu::TrayMenu(QDBusConnection bus)
    : m_bus(std::move(bus))
{ }

QStringList TrayMenu::registeredItems() const
{
    return property(
        m_bus, kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

// Settles on the first eligible item whose Menu property is an object path. If none is found, the
// earlier attachment stays in place; if the path found is empty, the members are already replaced
// and the result is false.
bool TrayMenu::attach(const QString &previousService)
{
    for (const QString &item : registeredItems()) {
        const qsizetype slash = item.indexOf(QLatin1Char('/'));
        // ":1.42/StatusNotifierItem" splits at index 5 into ":1.42" and "/StatusNotifierItem". An
        // entry with no slash, or with nothing before it, names no service. The default empty
        // `previousService` matches nothing, so it excludes nothing.
        if (slash <= 0 || item.left(slash) == previousService) {
            continue;
        }
        const QString service = item.left(slash);
        const QString itemPath = item.mid(slash);
        const QVariant menu = property(m_bus, service, itemPath, kItemInterface, QStringLiteral("Menu"));
        if (!menu.canConvert<QDBusObjectPath>()) {
            continue;
        }
        m_service = service;
        m_itemPath = itemPath;
        m_menuPath = menu.value<QDBusObjectPath>().path();
        return !m_menuPath.isEmpty();
    }
    return false;
}

std::optional<QList<TrayMenu::Entry>> TrayMenu::open() const
{
    if (m_menuPath.isEmpty()) {
        return std::nullopt;
    }
    QDBusMessage aboutToShow
        = QDBusMessage::createMethodCall(m_service, m_menuPath, kMenuInterface, QStringLiteral("AboutToShow"));
    // Id 0 is the menu's root. The item may update its entries on this call, so it goes before
    // GetLayout; what it answers is not looked at, only that it answers.
    aboutToShow << 0;
    if (m_bus.call(aboutToShow, QDBus::Block, kCallTimeoutMilliseconds).type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    QDBusMessage getLayout
        = QDBusMessage::createMethodCall(m_service, m_menuPath, kMenuInterface, QStringLiteral("GetLayout"));
    // Parent 0, depth -1 for unlimited levels, and an empty name list for all properties.
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage reply = m_bus.call(getLayout, QDBus::Block, kCallTimeoutMilliseconds);
    // The reply holds a revision number and then the layout, which is why two arguments are needed
    // and the second is read.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return std::nullopt;
    }
    QList<Entry> entries;
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries, true);
    return entries;
}

// Opens the menu again so that the id sent belongs to the current layout. The first entry with the
// label wins. True means that the item answered the event, not that the action has finished.
bool TrayMenu::activate(const QString &label) const
{
    const std::optional<QList<Entry>> entries = open();
    if (!entries) {
        return false;
    }
    for (const Entry &entry : *entries) {
        if (entry.label != label || entry.isSeparator) {
            continue;
        }
        QDBusMessage event
            = QDBusMessage::createMethodCall(m_service, m_menuPath, kMenuInterface, QStringLiteral("Event"));
        // The arguments are id, event type, a data variant and a timestamp; a click needs no data,
        // so an empty string fills the variant.
        event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0U;
        return m_bus.call(event, QDBus::Block, kCallTimeoutMilliseconds).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

QStringList TrayMenu::labels(const QList<Entry> &entries)
{
    QStringList labels;
    for (const Entry &entry : entries) {
        // A separator becomes "-", so an expected list can check where the separators fall as well
        // as the texts.
        labels.append(entry.isSeparator ? QStringLiteral("-") : entry.label);
    }
    return labels;
}

QList<QImage> TrayMenu::iconImages() const
{
    const QVariant pixmaps = property(m_bus, m_service, m_itemPath, kItemInterface, QStringLiteral("IconPixmap"));
    if (!pixmaps.canConvert<QDBusArgument>()) {
        return {};
    }
    return readPixmaps(pixmaps.value<QDBusArgument>());
}

std::optional<QString> TrayMenu::toolTipTitle() const
{
    const QVariant toolTip = property(m_bus, m_service, m_itemPath, kItemInterface, QStringLiteral("ToolTip"));
    // An unreadable tooltip gives nullopt, while a tooltip without a title gives an empty string.
    if (!toolTip.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    // (sa(iiay)ss): icon name, icon pixmaps, title, description.
    const QDBusArgument argument = toolTip.value<QDBusArgument>();
    QString iconName;
    QString title;
    QString description;
    argument.beginStructure();
    argument >> iconName;
    // Its pixmaps are read only to reach the title.
    readPixmaps(argument);
    argument >> title >> description;
    argument.endStructure();
    return title;
}
