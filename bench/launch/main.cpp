// Starts a program on the X display in DISPLAY and writes, as they happen, what the X server
// sees of it: the moment its first window (a child of the root window, so the window manager's
// frame where there is one) becomes mapped, the moment the first picture is drawn into that
// window, every later screen update of it, and when it is unmapped again. Times are
// milliseconds since just before the program was started, on the monotonic clock.
//
//     zorblin-bench-launch REPORT-FILE PROGRAM [ARGUMENT...]
//     zorblin-bench-launch --owned SELECTION
//
// The second form tells whether a client owns SELECTION on the display (exit status 0, 1 if
// not), such as _NET_WM_CM_S0 of a compositing manager: a program looks for one as it starts,
// so the runner waits for it before starting one.
//
// Report lines: "pid N", "map MS WINDOW WIDTHxHEIGHT", "frame MS", "draw MS", "unmap MS",
// "exit STATUS". The launcher ends when the program ends and exits with its status; SIGTERM
// and SIGINT are passed on to the program.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Damage notices closer together than this belong to one screen update (one flush can be
// several drawing requests).
constexpr double kUpdateMergeMilliseconds = 20.0;
constexpr int kExecFailedStatus = 127;

double nowMilliseconds()
{
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) * 1.0e3 + static_cast<double>(time.tv_nsec) / 1.0e6;
}

struct ConnectionCloser
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

class Watcher
{
public:
    Watcher(FILE *report, double startedAt)
        : m_report(report)
        , m_startedAt(startedAt)
    { }

    // Watches the root window's children; false if there is no display or no Damage extension.
    bool connect()
    {
        m_connection.reset(xcb_connect(nullptr, nullptr));
        if (xcb_connection_has_error(m_connection.get()) != 0) {
            return false;
        }
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection.get(), &xcb_damage_id);
        if (damage == nullptr || damage->present == 0) {
            return false;
        }
        m_damageEventBase = damage->first_event;
        std::free(xcb_damage_query_version_reply(m_connection.get(),
            xcb_damage_query_version(m_connection.get(), XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root;
        m_idMask = xcb_get_setup(m_connection.get())->resource_id_mask;
        findWindowManager();
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // Checked, so the selection is in force before the program starts.
        xcb_generic_error_t *error = xcb_request_check(m_connection.get(),
            xcb_change_window_attributes_checked(m_connection.get(), m_root, XCB_CW_EVENT_MASK, &mask));
        if (error != nullptr) {
            std::free(error);
            return false;
        }
        fcntl(xcb_get_file_descriptor(m_connection.get()), F_SETFD, FD_CLOEXEC);
        return true;
    }

    [[nodiscard]] int fileDescriptor() const { return m_connection ? xcb_get_file_descriptor(m_connection.get()) : -1; }

    // Handles what has arrived; false once the connection is gone. Events are handled as they
    // are read and replies only as they come, so no event waits behind a round trip of the
    // launcher's own: each time is taken when the X server's notice reaches the launcher.
    bool handleEvents()
    {
        bool progressed = true;
        while (progressed) {
            progressed = false;
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection.get())) {
                handle(event);
                std::free(event);
                progressed = true;
            }
            progressed = handleReplies() || progressed;
            xcb_flush(m_connection.get());
        }
        if (xcb_connection_has_error(m_connection.get()) != 0) {
            m_connection.reset();
            return false;
        }
        return true;
    }

private:
    void note(const char *format, double milliseconds)
    {
        std::fprintf(m_report, format, milliseconds - m_startedAt);
        std::fflush(m_report);
    }

    void handle(const xcb_generic_event_t *event)
    {
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *create = reinterpret_cast<const xcb_create_notify_event_t *>(event);
            if (create->parent == m_root && !isWindowManagers(create->window) && m_window == XCB_NONE) {
                track(create->window);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (map->event == m_root && m_window == XCB_NONE) {
                const double mappedAt = nowMilliseconds();
                if (isWindowManagers(map->window)) {
                    m_searches.push_back({map->window, mappedAt, {askChildren(map->window)}});
                } else {
                    watch(map->window, map->window, mappedAt);
                }
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
            if (unmap->event == m_root && m_window == unmap->window) {
                note("unmap %.1f\n", nowMilliseconds());
            }
        } else if (type == m_damageEventBase + XCB_DAMAGE_NOTIFY) {
            const auto *damage = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
            const double at = nowMilliseconds();
            if (m_window == XCB_NONE) {
                noteEarlyDamage(damage->damage, event->full_sequence, at);
                return;
            }
            if (damage->damage != m_damage || event->full_sequence < m_armedSequence) {
                return;
            }
            if (m_isMapReportPending) {
                if (m_firstDrawnAt < 0.0) {
                    m_firstDrawnAt = at;
                }
                return;
            }
            noteDrawing(at);
        }
    }

    // A drawing into the watched window at `at`; the damage is re-armed, so the next drawing
    // is announced again.
    void noteDrawing(double at)
    {
        if (!m_hasUpdate) {
            note("frame %.1f\n", at);
        }
        if (!m_hasUpdate || at - m_lastUpdateAt >= kUpdateMergeMilliseconds) {
            note("draw %.1f\n", at);
            m_lastUpdateAt = at;
            m_hasUpdate = true;
        }
        xcb_damage_subtract(m_connection.get(), m_damage, XCB_NONE, XCB_NONE);
    }

    // A window manager's frame was mapped; which window of the program it holds is found by
    // asking for the children of its windows, level by level, without waiting for the answers.
    struct FrameSearch
    {
        xcb_window_t frame;
        double mappedAt;
        std::vector<unsigned int> pendingSequences;
    };

    unsigned int askChildren(xcb_window_t window) { return xcb_query_tree(m_connection.get(), window).sequence; }

    // Takes the answers that have come; true when any did.
    bool handleReplies()
    {
        bool any = handleGeometryReply();
        for (std::size_t index = 0; index < m_searches.size();) {
            FrameSearch &search = m_searches[index];
            std::vector<unsigned int> waiting;
            xcb_window_t found = XCB_NONE;
            for (const unsigned int sequence : search.pendingSequences) {
                void *reply = nullptr;
                xcb_generic_error_t *error = nullptr;
                if (found != XCB_NONE || xcb_poll_for_reply(m_connection.get(), sequence, &reply, &error) == 0) {
                    waiting.push_back(sequence);
                    continue;
                }
                any = true;
                std::free(error);
                auto *tree = static_cast<xcb_query_tree_reply_t *>(reply);
                if (tree == nullptr) {
                    continue;
                }
                const xcb_window_t *children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
                    if (isWindowManagers(children[i])) {
                        waiting.push_back(askChildren(children[i]));
                    } else {
                        found = children[i];
                    }
                }
                std::free(tree);
            }
            search.pendingSequences = std::move(waiting);
            if (found != XCB_NONE) {
                const xcb_window_t frame = search.frame;
                const double mappedAt = search.mappedAt;
                watch(frame, found, mappedAt);
                return true;
            }
            if (search.pendingSequences.empty()) {
                m_searches.erase(m_searches.begin() + static_cast<std::ptrdiff_t>(index));
            } else {
                ++index;
            }
        }
        return any;
    }

    // Drawing that reaches a window before it is known to be the program's mapped one: the first
    // after the window's watch began is kept for it.
    void noteEarlyDamage(xcb_damage_damage_t damage, unsigned int sequence, double at)
    {
        for (Tracked &tracked : m_tracked) {
            if (tracked.damage == damage && sequence >= tracked.armedSequence && tracked.firstDamageAt < 0.0) {
                tracked.firstDamageAt = at;
            }
        }
    }

    // Windows are told apart by the creating client's part of their identifier: the window
    // manager's own (frames, decorations) share the identifier base of its check window.
    void findWindowManager()
    {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection.get(), xcb_intern_atom(m_connection.get(), 1, sizeof name - 1, name), nullptr);
        if (atom == nullptr || atom->atom == XCB_NONE) {
            std::free(atom);
            return;
        }
        xcb_get_property_reply_t *property = xcb_get_property_reply(m_connection.get(),
            xcb_get_property(m_connection.get(), 0, m_root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::free(atom);
        if (property != nullptr && xcb_get_property_value_length(property) >= static_cast<int>(sizeof(xcb_window_t))) {
            m_windowManagerBase = *static_cast<const xcb_window_t *>(xcb_get_property_value(property)) & ~m_idMask;
            m_hasWindowManager = true;
        }
        std::free(property);
    }

    [[nodiscard]] bool isWindowManagers(xcb_window_t window) const
    {
        return m_hasWindowManager && (window & ~m_idMask) == m_windowManagerBase;
    }

    // Every top-level window of the program is watched from its creation: a program may draw
    // into its window within a fraction of a millisecond of the map, before a watch started
    // then would be in force.
    void track(xcb_window_t window)
    {
        Tracked tracked {window, xcb_generate_id(m_connection.get()), 0, -1.0};
        xcb_damage_create(m_connection.get(), tracked.damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        tracked.armedSequence = xcb_damage_subtract(m_connection.get(), tracked.damage, XCB_NONE, XCB_NONE).sequence;
        m_tracked.push_back(tracked);
    }

    void watch(xcb_window_t mapped, xcb_window_t drawn, double mappedAt)
    {
        m_window = mapped;
        m_mappedAt = mappedAt;
        m_firstDrawnAt = -1.0;
        const auto found = std::find_if(
            m_tracked.begin(), m_tracked.end(), [drawn](const Tracked &tracked) { return tracked.window == drawn; });
        if (found == m_tracked.end()) {
            track(drawn);
            m_damage = m_tracked.back().damage;
            m_armedSequence = m_tracked.back().armedSequence;
        } else {
            m_damage = found->damage;
            m_armedSequence = found->armedSequence;
            m_firstDrawnAt = found->firstDamageAt;
        }
        // The program's other windows are no longer of interest.
        for (const Tracked &tracked : m_tracked) {
            if (tracked.damage != m_damage) {
                xcb_damage_destroy(m_connection.get(), tracked.damage);
            }
        }
        m_tracked.clear();
        // So are the other frames being searched; answers still to come are dropped unread.
        for (const FrameSearch &search : m_searches) {
            for (const unsigned int sequence : search.pendingSequences) {
                xcb_discard_reply(m_connection.get(), sequence);
            }
        }
        m_searches.clear();
        // The report's map line waits for the window's size; its time is the notice's.
        m_drawnWindow = drawn;
        m_geometrySequence = xcb_get_geometry(m_connection.get(), drawn).sequence;
        m_isMapReportPending = true;
    }

    bool handleGeometryReply()
    {
        if (!m_isMapReportPending) {
            return false;
        }
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(m_connection.get(), m_geometrySequence, &reply, &error) == 0) {
            return false;
        }
        std::free(error);
        const auto *geometry = static_cast<const xcb_get_geometry_reply_t *>(reply);
        std::fprintf(m_report, "map %.1f 0x%x %dx%d\n", m_mappedAt - m_startedAt, m_drawnWindow,
            geometry != nullptr ? geometry->width : 0, geometry != nullptr ? geometry->height : 0);
        std::fflush(m_report);
        std::free(reply);
        m_isMapReportPending = false;
        if (m_firstDrawnAt >= m_mappedAt) {
            noteDrawing(m_firstDrawnAt);
        } else {
            // Re-armed, so the first drawing after the map is announced.
            xcb_damage_subtract(m_connection.get(), m_damage, XCB_NONE, XCB_NONE);
        }
        return true;
    }

    struct Tracked
    {
        xcb_window_t window;
        xcb_damage_damage_t damage;
        // The server reports a new damage object's whole window at once; notices older than
        // the subtraction that armed it are no drawing.
        unsigned int armedSequence;
        double firstDamageAt;
    };

    FILE *m_report;
    double m_startedAt;
    std::vector<Tracked> m_tracked;
    std::vector<FrameSearch> m_searches;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> m_connection;
    uint8_t m_damageEventBase = 0;
    xcb_window_t m_root = XCB_NONE;
    uint32_t m_idMask = 0;
    bool m_hasWindowManager = false;
    uint32_t m_windowManagerBase = 0;
    xcb_window_t m_window = XCB_NONE;
    xcb_damage_damage_t m_damage = XCB_NONE;
    unsigned int m_armedSequence = 0;
    xcb_window_t m_drawnWindow = XCB_NONE;
    double m_mappedAt = 0.0;
    double m_firstDrawnAt = -1.0;
    unsigned int m_geometrySequence = 0;
    bool m_isMapReportPending = false;
    bool m_hasUpdate = false;
    double m_lastUpdateAt = 0.0;
};

int usageError()
{
    std::fprintf(stderr,
        "usage: zorblin-bench-launch REPORT-FILE PROGRAM [ARGUMENT...]\n"
        "       zorblin-bench-launch --owned SELECTION\n");
    return 2;
}

// 0 when a client owns the selection on the display in DISPLAY, 1 when none does or there is
// no display.
int selectionOwned(const char *selection)
{
    const std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return 1;
    }
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection.get(),
        xcb_intern_atom(connection.get(), 1, static_cast<uint16_t>(std::strlen(selection)), selection), nullptr);
    const xcb_atom_t name = atom != nullptr ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(atom);
    if (name == XCB_ATOM_NONE) {
        return 1;
    }
    xcb_get_selection_owner_reply_t *owner
        = xcb_get_selection_owner_reply(connection.get(), xcb_get_selection_owner(connection.get(), name), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    return owned ? 0 : 1;
}

int exitStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--owned") == 0) {
        return selectionOwned(argv[2]);
    }
    if (argc < 3) {
        return usageError();
    }
    FILE *report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        std::perror("zorblin-bench-launch: report file");
        return 1;
    }

    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGCHLD);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
    if (signals < 0) {
        std::perror("zorblin-bench-launch: signalfd");
        return 1;
    }

    const double startedAt = nowMilliseconds();
    Watcher watcher(report, startedAt);
    if (!watcher.connect()) {
        std::fprintf(stderr, "zorblin-bench-launch: no X display with the Damage extension in DISPLAY\n");
        return 1;
    }

    const pid_t child = fork();
    if (child < 0) {
        std::perror("zorblin-bench-launch: fork");
        return 1;
    }
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        execvp(argv[2], argv + 2);
        std::perror("zorblin-bench-launch: exec");
        _exit(kExecFailedStatus);
    }
    std::fprintf(report, "pid %d\n", static_cast<int>(child));
    std::fflush(report);

    bool watching = true;
    for (;;) {
        pollfd descriptors[2] = {{signals, POLLIN, 0}, {watching ? watcher.fileDescriptor() : -1, POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watching && descriptors[1].revents != 0) {
            watching = watcher.handleEvents();
        }
        if (descriptors[0].revents == 0) {
            continue;
        }
        signalfd_siginfo info {};
        if (read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            continue;
        }
        if (info.ssi_signo != SIGCHLD) {
            kill(child, static_cast<int>(info.ssi_signo));
            continue;
        }
        int waitStatus = 0;
        if (waitpid(child, &waitStatus, WNOHANG) == child) {
            std::fprintf(report, "exit %d\n", exitStatus(waitStatus));
            std::fclose(report);
            return exitStatus(waitStatus);
        }
    }
    return 1;
}
