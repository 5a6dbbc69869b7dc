#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Lists the attached disk images with where their volumes are mounted, and detaches a mounted
// volume. The listing happens off the main thread, so an implementation must not rely on the
// thread it is called on.
class DiskImageTool
{
public:
    struct AttachedImage
    {
        // The image file.
        QString imagePath;
        // Where volumes of the image are mounted, in the tool's order; empty when none is.
        QStringList mountPoints;
        bool operator==(const AttachedImage &) const = default;
    };

    virtual ~DiskImageTool() = default;

    // Every attached image; absent when the images cannot be listed.
    [[nodiscard]] virtual std::optional<QList<AttachedImage>> attachedImages() = 0;
    // Unmounts the volume at `mountPoint` and frees the image's device once nothing of it is
    // mounted; false when the volume could not be unmounted.
    [[nodiscard]] virtual bool detach(const QString &mountPoint) = 0;

    // The tool of this system: hdiutil where it is installed, the loop-device lister otherwise.
    [[nodiscard]] static std::shared_ptr<DiskImageTool> forThisSystem();

    // Runs `program` with `arguments` (never through a shell), discards its standard error and
    // waits for it to exit; its standard output when it exited normally with status 0.
    [[nodiscard]] static std::optional<QByteArray> runProgram(const QString &program, const QStringList &arguments);
};
