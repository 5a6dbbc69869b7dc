#pragma once

#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <vector>

class PetWindowX11;
class QImage;

// The pictures of the pet's frames, each drawn and uploaded to the X server once and kept
// there as a pixmap, so showing a frame again is one copy on the server instead of a repaint
// and an upload of its pixels. The least recently shown go first once they would hold more
// than kHeldBytes of the server's memory.
class PetWindowFramePixmaps
{
public:
    static constexpr std::int64_t kHeldBytes = 8 * 1024 * 1024;

    explicit PetWindowFramePixmaps(const PetWindowX11 &x11);
    ~PetWindowFramePixmaps();
    PetWindowFramePixmaps(const PetWindowFramePixmaps &) = delete;
    PetWindowFramePixmaps &operator=(const PetWindowFramePixmaps &) = delete;

    // Copies the picture named `key` into the window at `target` (window pixels); `draw` gives
    // it at the target's size when none is kept. Whether it was shown: not when the server
    // cannot keep such a picture or it alone is larger than kHeldBytes.
    bool show(const QString &key, const QRect &target, const std::function<QImage()> &draw);
    // Frees every kept picture.
    void clear();

private:
    struct Held
    {
        QString key;
        QSize size;
        xcb_pixmap_t pixmap;
        std::uint64_t lastShown;
    };

    [[nodiscard]] static std::int64_t bytesOf(QSize size);
    void makeRoomFor(std::int64_t bytes);

    const PetWindowX11 &m_x11;
    std::vector<Held> m_held;
    std::int64_t m_heldBytes = 0;
    std::uint64_t m_shows = 0;
};
