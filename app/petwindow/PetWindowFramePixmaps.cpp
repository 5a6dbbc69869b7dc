/*
 * Answers a request for a frame from pixmaps held on the X server and draws the picture only on a
 * miss. On a miss show() draws first, then makeRoomFor() evicts, and the upload and copy follow.
 * m_heldBytes must stay the sum over m_held, and the counter m_shows sets the order of eviction.
 */
#include "app/petwindow/PetWindowFramePixmaps.h"

#include "app/petwindow/PetWindowX11.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <optional>

namespace {

constexpr std::int64_t kBytesPerPixel = 4;

} // namespace

PetWindowFramePixmaps::PetWindowFramePixmaps(const PetWindowX11 &x11)
    : m_x11(x11)
{ }

PetWindowFramePixmaps::~PetWindowFramePixmaps()
{
    // The connection is Qt's and goes with the application, and the pixmaps with it.
    if (qGuiApp != nullptr) {
        clear();
    }
}

std::int64_t PetWindowFramePixmaps::bytesOf(QSize size)
{
    // The braces widen the width to 64 bits before multiplying, so the product is not computed in
    // int; 100 by 100 pixels give 40000.
    return std::int64_t {size.width()} * size.height() * kBytesPerPixel;
}

bool PetWindowFramePixmaps::show(const QString &key, const QRect &target, const std::function<QImage()> &draw)
{
    if (target.isEmpty()) {
        return false;
    }
    const auto held = std::find_if(m_held.begin(), m_held.end(),
        [&](const Held &entry) { return entry.size == target.size() && entry.key == key; });
    if (held != m_held.end()) {
        held->lastShown = ++m_shows;
        m_x11.copyPixmap(held->pixmap, held->size, target.topLeft());
        return true;
    }
    const std::int64_t bytes = bytesOf(target.size());
    // Tested before makeRoomFor(), which would otherwise evict every entry for a picture that
    // still exceeds the limit.
    if (bytes > kHeldBytes) {
        return false;
    }
    const QImage picture = draw();
    if (picture.size() != target.size()) {
        return false;
    }
    makeRoomFor(bytes);
    const std::optional<xcb_pixmap_t> pixmap = m_x11.createPixmap(picture);
    if (!pixmap) {
        return false;
    }
    m_held.push_back({key, target.size(), *pixmap, ++m_shows});
    m_heldBytes += bytes;
    m_x11.copyPixmap(*pixmap, target.size(), target.topLeft());
    return true;
}

void PetWindowFramePixmaps::makeRoomFor(std::int64_t bytes)
{
    while (!m_held.empty() && m_heldBytes + bytes > kHeldBytes) {
        const auto oldest = std::min_element(
            m_held.begin(), m_held.end(), [](const Held &a, const Held &b) { return a.lastShown < b.lastShown; });
        // The pixmap and size are read before the erase, which invalidates `oldest`.
        m_x11.freePixmap(oldest->pixmap);
        m_heldBytes -= bytesOf(oldest->size);
        m_held.erase(oldest);
    }
}

void PetWindowFramePixmaps::clear()
{
    for (const Held &entry : m_held) {
        m_x11.freePixmap(entry.pixmap);
    }
    m_held.clear();
    m_heldBytes = 0;
    m_x11.flush();
}
