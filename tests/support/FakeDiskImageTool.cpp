#include "tests/support/FakeDiskImageTool.h"

#include <QMutexLocker>

void FakeDiskImageTool::setInfoOutput(std::optional<QByteArray> output)
{
    const QMutexLocker lock(&m_mutex);
    m_infoOutput = std::move(output);
}

void FakeDiskImageTool::failDetach(const QString &mountPoint)
{
    const QMutexLocker lock(&m_mutex);
    m_failingDetaches.append(mountPoint);
}

void FakeDiskImageTool::setOnRun(std::function<void(const QStringList &)> onRun)
{
    const QMutexLocker lock(&m_mutex);
    m_onRun = std::move(onRun);
}

QList<QStringList> FakeDiskImageTool::runs() const
{
    const QMutexLocker lock(&m_mutex);
    return m_runs;
}

std::optional<QByteArray> FakeDiskImageTool::run(const QStringList &arguments)
{
    std::function<void(const QStringList &)> onRun;
    {
        const QMutexLocker lock(&m_mutex);
        m_runs.append(arguments);
        onRun = m_onRun;
    }
    if (onRun) {
        onRun(arguments);
    }
    const QMutexLocker lock(&m_mutex);
    if (arguments == QStringList {QStringLiteral("info"), QStringLiteral("-plist")}) {
        return m_infoOutput;
    }
    if (arguments.size() == 3 && arguments[0] == QLatin1String("detach") && arguments[2] == QLatin1String("-quiet")) {
        if (m_failingDetaches.contains(arguments[1])) {
            return std::nullopt;
        }
        return QByteArray();
    }
    return std::nullopt;
}
