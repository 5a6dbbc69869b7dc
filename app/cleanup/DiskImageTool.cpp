/*
 * Chooses the disk-image tool at run time by whether the hdiutil program exists, and gives the
 * tools one blocking way to run a system program. A run yields either the whole standard output or
 * nothing, so a caller cannot tell a program that did not start from one that exited with an
 * error.
 */
#include "app/cleanup/DiskImageTool.h"

#include "app/cleanup/HdiutilDiskImageTool.h"
#include "app/cleanup/LoopDeviceDiskImageTool.h"

#include <QFile>
#include <QProcess>

std::shared_ptr<DiskImageTool> DiskImageTool::forThisSystem()
{
    if (QFile::exists(HdiutilDiskImageTool::kSystemProgramPath)) {
        return std::make_shared<HdiutilDiskImageTool>();
    }
    return std::make_shared<LoopDeviceDiskImageTool>();
}

std::optional<QByteArray> DiskImageTool::runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // With null input, a program that reads an answer gets end of file instead of waiting for one.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        return std::nullopt;
    }
    // Read while it runs so a large listing never fills the pipe; waitForFinished buffers it.
    if (!process.waitForFinished(-1)) {
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}
