/*
 * Finds the visible settings windows among the application's top-level widgets and lifts each
 * above the others. A lifted window gets the stays-on-top hint, is un-minimised, raised and
 * activated through Qt, and on X11 the window manager is then also asked over xcb to bring it to
 * the current desktop. A delayed task on the main thread later writes the hint again from the
 * value read at the start. The xcb helpers treat a missing reply as "unknown", so a failed query
 * skips a step instead of stopping the raise.
 */
#include "app/settings/SettingsWindowRaiser.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// The source indication of a pager: the user asked for this window, so the window manager
// lets it take the focus and leave the desktop it was on.
constexpr quint32 kSourcePager = 2;
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

// xcb allocates replies with malloc and leaves them to the caller, so they must be released with
// free, not delete.
template<typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply> ReplyPointer<Reply> owned(Reply *reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 has the server create the atom if it does not exist yet. The name goes out by length,
    // without its terminating null.
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<quint16>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
}

std::optional<quint32> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // An unset property still yields a reply, but with format 0. The length is in bytes, so 4 is
    // one 32-bit value.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

// A request to the window manager about `window`, the way EWMH has clients ask for it.
void sendToWindowManager(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    const std::array<quint32, 5> &data)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    // The event goes to the root window with both substructure masks, because that is where a
    // window manager listens; sent to the window itself it would not be noticed.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&message));
}

// On X11: moves the window to the desktop the user looks at, when it is on another one, and
// asks for it to be activated there. Raising alone leaves a window on another desktop unseen.
void bringToCurrentDesktop(const QWidget &window)
{
    const auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The handle is checked before winId() below, which would otherwise create a native window as
    // a side effect.
    if (x11 == nullptr || x11->connection() == nullptr || window.windowHandle() == nullptr) {
        return;
    }
    xcb_connection_t *connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry) {
        return;
    }
    const xcb_window_t root = geometry->root;
    const xcb_atom_t desktopAtom = internAtom(connection, "_NET_WM_DESKTOP");
    const std::optional<quint32> current = cardinal(connection, root, internAtom(connection, "_NET_CURRENT_DESKTOP"));
    const std::optional<quint32> windowDesktop = cardinal(connection, id, desktopAtom);
    // With the user on desktop 2 and the window on 0, the data sent is {2, 2, 0, 0, 0}: target
    // desktop, then source. A window on all desktops is left so, and if either value is unknown
    // only the activation is sent.
    if (current && windowDesktop && *windowDesktop != kAllDesktops && *windowDesktop != *current) {
        sendToWindowManager(connection, root, id, desktopAtom, {*current, kSourcePager, 0, 0, 0});
    }
    sendToWindowManager(connection, root, id, internAtom(connection, "_NET_ACTIVE_WINDOW"),
        {kSourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});
    // xcb only queues the events; without the flush they could sit in the buffer.
    xcb_flush(connection);
}

} // namespace

SettingsWindowRaiser::SettingsWindowRaiser(MainThreadTask::SleepTiming sleepTiming, QObject *parent)
    : QObject(parent)
    , m_sleepTiming(std::move(sleepTiming))
{ }

bool SettingsWindowRaiser::isSettingsWindow(const QWidget &window, const QString &settingsTitle)
{
    // The class name does not depend on the interface language, so a SettingsView matches even
    // when its title differs from the one given.
    return window.windowTitle() == settingsTitle
        || QString::fromLatin1(window.metaObject()->className()).contains(QLatin1String("Settings"));
}

void SettingsWindowRaiser::bringSettingsWindowToFront(const QString &settingsTitle, const QWidget *skipped)
{
    // There is no stop at the first match: every visible match except `skipped` is raised. A null
    // `skipped` excludes nothing.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == skipped || !window->isVisible() || !isSettingsWindow(*window, settingsTitle)) {
            continue;
        }
        bringToFront(*window);
    }
}

void SettingsWindowRaiser::bringToFront(QWidget &window)
{
    QWindow *handle = window.windowHandle();
    // Read before the hint is set below, as afterwards it would always be true.
    const bool wasStaysOnTop = handle != nullptr && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
    if (handle != nullptr) {
        handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
    }
    if (window.isMinimized()) {
        // Un-minimised only: a maximised window stays maximised.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.raise();
    window.activateWindow();
    bringToCurrentDesktop(window);
    restoreSettingsWindowLevel(window, wasStaysOnTop);
}

void SettingsWindowRaiser::restoreSettingsWindowLevel(QWidget &window, bool wasStaysOnTop)
{
    // Never cancelled: a window closed in the meantime is simply skipped.
    const QPointer<QWidget> weakWindow(&window);
    MainThreadTask::start(
        this,
        [weakWindow, wasStaysOnTop](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
            co_await task.sleep(kSettingsFloatDuration);
            if (!weakWindow || weakWindow->windowHandle() == nullptr) {
                co_return;
            }
            QWindow *handle = weakWindow->windowHandle();
            // Starts from the flags as they are after the sleep, so changes made to the other
            // flags meanwhile are kept.
            handle->setFlags(handle->flags().setFlag(Qt::WindowStaysOnTopHint, wasStaysOnTop));
        },
        m_sleepTiming);
}
