#include "app/petwindow/PetWindowX11.h"

#include "tests/support/Eventually.h"
#include "tests/support/X11Probe.h"

#include <QGuiApplication>
#include <QRegion>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own allocator, which malloc's statistics do not see; GCC ships no
// header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// The X11 requests of the pet window on the shared X server (Xvfb with openbox), through Qt's
// own connection as the program sends them.

namespace {

std::ptrdiff_t allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<std::ptrdiff_t>(mallinfo2().uordblks);
#endif
}

} // namespace

// A sleeping pet changes its outline every second for hours and hears nothing back from the
// server: what the connection keeps of those requests must not pile up.
TEST(PetWindowX11Gui, OutlineChangesWithNoAnswerFromTheServerLeaveNothingBehind)
{
    // Never shown, so the server sends no events for it at all.
    QWindow window;
    window.resize(64, 64);
    window.create();
    const std::unique_ptr<PetWindowX11> x11 = PetWindowX11::forApplication();
    ASSERT_NE(x11, nullptr);
    x11->attach(static_cast<xcb_window_t>(window.winId()));

    const auto changeOutline = [&](int times) {
        for (int i = 0; i < times; ++i) {
            x11->setBoundingShape(QRegion(0, 0, 10 + i % 2, 10), PetWindowX11::UncoveredArea::repaintedByCaller);
            x11->flush();
        }
    };
    changeOutline(100);
    QTest::qWait(100);
    const std::ptrdiff_t before = allocatedBytes();
    // Left behind, more than a megabyte.
    changeOutline(60000);
    constexpr std::ptrdiff_t kBound = 256 * 1024;
    EXPECT_TRUE(eventually([&] { return allocatedBytes() - before < kBound; }))
        << "grew by " << allocatedBytes() - before << " bytes";
}

// What a window manager reads when it maps the pet: every desktop, asked for both ways (xfwm4
// reads only the sticky state), no taskbar or pager entry, the states already there kept, and
// no demand for attention left over from an earlier show.
TEST(PetWindowX11Gui, PropertiesBeforeTheMapAskForEveryDesktopAndDropAStaleDemandForAttention)
{
    QWindow window;
    window.resize(64, 64);
    window.create();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const X11Probe probe;
    ASSERT_TRUE(probe.isConnected());
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_atom_t earlier[] = {probe.atom("_NET_WM_STATE_ABOVE"), probe.atom("_NET_WM_STATE_DEMANDS_ATTENTION")};
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, id, probe.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, earlier);

    const std::unique_ptr<PetWindowX11> x11 = PetWindowX11::forApplication();
    ASSERT_NE(x11, nullptr);
    x11->attach(id);
    x11->setDesktopAndStateProperties();

    const auto states = [&] {
        QList<QByteArray> names = probe.atomNames(id, "_NET_WM_STATE");
        std::sort(names.begin(), names.end());
        return names;
    };
    const QList<QByteArray> expected {
        "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_STICKY"};
    EXPECT_TRUE(eventually([&] { return states() == expected; })) << states().join(' ').toStdString();
    EXPECT_EQ(probe.cardinal(id, "_NET_WM_DESKTOP"), PetWindowX11::kAllDesktops);
}
