#include "app/cleanup/HdiutilDiskImageTool.h"

HdiutilDiskImageTool::HdiutilDiskImageTool(QString programPath)
    : m_programPath(std::move(programPath))
{ }

std::optional<QByteArray> HdiutilDiskImageTool::run(const QStringList &arguments)
{
    return runProgram(m_programPath, arguments);
}
