#include "app/petwindow/PetWindowX11.h"

#include <QRegion>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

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

constexpr int kWaitMilliseconds = 5000;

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return allocatedBytes() - before < kBound; }, kWaitMilliseconds))
        << "grew by " << allocatedBytes() - before << " bytes";
}
