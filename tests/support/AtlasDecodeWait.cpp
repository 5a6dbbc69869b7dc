#include "tests/support/AtlasDecodeWait.h"

#include "app/petview/PetSpriteSheetFrameCache.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

namespace {

// Far longer than any test sheet takes to decode, even in a sanitizer build.
constexpr int kDecodeBoundMilliseconds = 30000;

} // namespace

bool waitForAtlas(PetSpriteSheetFrameCache &cache, const QUrl &sheet)
{
    QSignalSpy decoded(&cache, &PetSpriteSheetFrameCache::atlasDecoded);
    static_cast<void>(cache.frame(sheet, 0, 0));
    const QDeadlineTimer deadline(kDecodeBoundMilliseconds);
    while (cache.isDecoding()) {
        if (deadline.hasExpired() || !decoded.wait(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    return true;
}
