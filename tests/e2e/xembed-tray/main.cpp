// e2e-xembed-tray: the smallest XEmbed system tray, as the panels of older desktops and the
// stand-alone trays are. It owns the _NET_SYSTEM_TRAY_S<screen> selection, announces itself with
// a MANAGER message, and docks every window that asks with SYSTEM_TRAY_REQUEST_DOCK: the window
// is reparented into the tray's own window and mapped there. Prints "ready" once the selection is
// owned, then "request <window>" for each dock request and "docked <window>" once the server
// has reparented that window into the tray, windows in hexadecimal.
//
//   e2e-xembed-tray [--display NAME]
//
// Exit status: 2 when the display cannot be reached or another tray owns the selection.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A request carries its opcode in data32[1]; 0 asks for docking, and handleClientMessage drops the
// others.
constexpr std::uint32_t kSystemTrayRequestDock = 0;
constexpr std::uint32_t kXembedEmbeddedNotify = 0;
constexpr std::uint32_t kXembedVersion = 0;
constexpr std::uint16_t kTrayWidth = 240;
constexpr std::uint16_t kIconSide = 24;
constexpr std::uint32_t kTrayBackground = 0xFFFFFF;

// libxcb allocates replies and events with malloc and hands them to the caller, so they are
// released with free; the default delete would not match.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};

template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for the server's answer, one round trip per name. The 0 is only_if_exists, so an atom
// nobody has used yet is created; a missing reply gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *connection, const std::string &name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// destination decides who receives the event, window is merely named inside it. With an empty mask
// the server delivers to the client that created destination.
void sendClientMessage(xcb_connection_t *connection, xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
    const std::uint32_t (&data)[5], std::uint32_t eventMask)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof(data));
    xcb_send_event(connection, 0, destination, eventMask, reinterpret_cast<const char *>(&event));
}

class Tray
{
public:
    explicit Tray(xcb_connection_t *connection, int screenNumber)
        : m_connection(connection)
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        m_screen = screens.data;
        m_selection = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        m_opcode = atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
        m_manager = atom(connection, "MANAGER");
        m_xembed = atom(connection, "_XEMBED");
        m_orientation = atom(connection, "_NET_SYSTEM_TRAY_ORIENTATION");
    }

    // Creates the tray's window and takes the selection; false when another tray has it.
    bool start()
    {
        m_window = xcb_generate_id(m_connection);
        // The values must follow the order of their mask bits: background, override-redirect,
        // event mask. Override-redirect keeps a window manager from managing the tray, and without
        // SubstructureNotify run would get no ReparentNotify to print.
        const std::uint32_t values[] = {kTrayBackground, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, kTrayWidth, kIconSide, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const std::uint32_t horizontal = 0;
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, m_window, m_orientation, XCB_ATOM_CARDINAL, 32, 1, &horizontal);
        xcb_map_window(m_connection, m_window);
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
        // Setting the owner has no reply, so the owner is read back; a missing reply counts as
        // failure too.
        const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
        if (!owner || owner->owner != m_window) {
            return false;
        }
        // Clients that started before the tray learn of it from this message to the root.
        const std::uint32_t announcement[5] = {XCB_CURRENT_TIME, m_selection, m_window, 0, 0};
        sendClientMessage(
            m_connection, m_screen->root, m_screen->root, m_manager, announcement, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // xcb buffers requests, so the announcement must be pushed out before main prints "ready".
        xcb_flush(m_connection);
        return true;
    }

    // Ends when xcb_wait_for_event returns null, which means the connection has broken. Each event
    // is freed at the end of its turn.
    void run()
    {
        while (xcb_generic_event_t *raw = xcb_wait_for_event(m_connection)) {
            const Reply<xcb_generic_event_t> event(raw);
            // The top bit marks events made with SendEvent, as dock requests are: 0xA1 & 0x7F is
            // 33, XCB_CLIENT_MESSAGE. Unmasked, they would match no case.
            switch (event->response_type & 0x7F) {
            case XCB_CLIENT_MESSAGE:
                handleClientMessage(*reinterpret_cast<const xcb_client_message_event_t *>(event.get()));
                break;
            case XCB_REPARENT_NOTIFY: {
                const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event.get());
                // A window moved out of the tray is reported too, with its new parent, and must
                // not count as docked.
                if (reparent->parent == m_window) {
                    std::printf("docked 0x%x\n", reparent->window);
                    std::fflush(stdout);
                }
                break;
            }
            default:
                break;
            }
        }
    }

private:
    void handleClientMessage(const xcb_client_message_event_t &message)
    {
        if (message.type != m_opcode || message.format != 32 || message.data.data32[1] != kSystemTrayRequestDock) {
            return;
        }
        const xcb_window_t icon = message.data.data32[2];
        std::printf("request 0x%x\n", icon);
        std::fflush(stdout);
        // Icons stand side by side: the third gets x = 2 * 24 = 48, and ten fill the 240 pixels.
        const auto x = static_cast<std::int16_t>(m_docked * kIconSide);
        ++m_docked;
        const std::uint32_t size[] = {kIconSide, kIconSide};
        xcb_configure_window(m_connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_reparent_window(m_connection, icon, m_window, x, 0);
        xcb_map_window(m_connection, icon);
        // XEmbed's words are time, message, detail, embedder and version; the client learns here
        // which window holds it.
        const std::uint32_t notice[5] = {XCB_CURRENT_TIME, kXembedEmbeddedNotify, 0, m_window, kXembedVersion};
        sendClientMessage(m_connection, icon, icon, m_xembed, notice, XCB_EVENT_MASK_NO_EVENT);
        xcb_flush(m_connection);
    }

    // Borrowed: main opens the connection and disconnects it after the tray's last use.
    xcb_connection_t *m_connection;
    xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
    xcb_atom_t m_xembed = XCB_ATOM_NONE;
    xcb_atom_t m_orientation = XCB_ATOM_NONE;
    int m_docked = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // A null name makes xcb take the display from the DISPLAY variable.
    const char *display = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--display") == 0) {
        display = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: e2e-xembed-tray [--display NAME]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display, &screenNumber);
    // xcb_connect returns a connection object even on failure, and that object still has to be
    // given to xcb_disconnect.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return 2;
    }
    Tray tray(connection, screenNumber);
    if (!tray.start()) {
        xcb_disconnect(connection);
        return 2;
    }
    // Printed after start, so a reader that waits for this line finds the selection owned; the
    // flush matters when stdout is a pipe, which is buffered in blocks.
    std::printf("ready\n");
    std::fflush(stdout);
    tray.run();
    xcb_disconnect(connection);
    return 0;
}
