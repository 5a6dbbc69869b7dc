#include "app/petview/PetSpriteSheetFrameCache.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

QString scratchFile()
{
    // Shared memory when there is one, so each input's file costs no disk.
    static const QTemporaryDir directory(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zorblin-fuzz-XXXXXX") : QString());
    return directory.filePath(QStringLiteral("spritesheet.png"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Image plug-ins are found through the application object.
    static QGuiApplication application(*argc, *argv);
    return 0;
}

// A sheet comes from whoever made the pet: any bytes must decode to an image or to nothing, never
// crash, hang or take more memory than the reader's limit allows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = scratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const std::optional<QImage> atlas = PetSpriteSheetFrameCache::loadAtlas(QUrl::fromLocalFile(path));
    if (atlas && atlas->isNull()) {
        __builtin_trap();
    }
    return 0;
}
