#pragma once

#include <QUrl>

class PetSpriteSheetFrameCache;

// Asks `cache` for a frame of `sheet`, which starts its decode in the background, and runs the
// event loop until the decode has ended; false when it did not end within a generous bound.
[[nodiscard]] bool waitForAtlas(PetSpriteSheetFrameCache &cache, const QUrl &sheet);
