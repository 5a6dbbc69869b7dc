#include "platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString scratchDirectory()
{
    // Shared memory when there is one, so each input's file costs no disk.
    static const QTemporaryDir directory(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zorblin-fuzz-XXXXXX") : QString());
    return directory.path();
}

} // namespace

// defaults.json can be edited by hand or broken by a crash elsewhere: any contents must read as
// values or as an empty store, and a write afterwards must hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = scratchDirectory() + QStringLiteral("/defaults.json");
    QDir(scratchDirectory()).removeRecursively();
    QDir().mkpath(scratchDirectory());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return 0;
        }
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    DefaultsStore store(path);
    for (const char *key : {"a", "petScale", "lowerDistractionMode", ""}) {
        const QString name = QString::fromLatin1(key);
        (void)store.hasObjectForKey(name);
        (void)store.integerForKey(name);
        (void)store.doubleForKey(name);
        (void)store.boolForKey(name);
        (void)store.stringForKey(name);
    }
    store.setInteger(7, QStringLiteral("fuzz"));
    if (store.lastSaveSucceeded() && DefaultsStore(path).integerForKey(QStringLiteral("fuzz")) != 7) {
        __builtin_trap();
    }
    return 0;
}
