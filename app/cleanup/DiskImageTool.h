#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The program that lists attached disk images and detaches their volumes. It is called with
// "info" "-plist" (the answer is an XML property list of the attached images) and with
// "detach" <mount point> "-quiet". The "info" run happens off the main thread, so an
// implementation must not rely on the thread it is called on.
class DiskImageTool
{
public:
    virtual ~DiskImageTool() = default;

    // The tool's standard output when it ran and exited with status 0, nothing otherwise.
    [[nodiscard]] virtual std::optional<QByteArray> run(const QStringList &arguments) = 0;

    // The tool of this system: hdiutil where it is installed, the loop-device lister otherwise.
    [[nodiscard]] static std::shared_ptr<DiskImageTool> forThisSystem();

    // Runs `program` with `arguments` (never through a shell), discards its standard error and
    // waits for it to exit; its standard output when it exited normally with status 0.
    [[nodiscard]] static std::optional<QByteArray> runProgram(const QString &program, const QStringList &arguments);
};
