#include "AssetsLogRecorder.h"

#include <QMutex>

namespace {

QMutex recordedMutex;
QStringList recorded;

void record(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    const QMutexLocker lock(&recordedMutex);
    recorded << (context.category ? QString::fromLatin1(context.category) + QStringLiteral(": ") : QString()) + message;
}

} // namespace

AssetsLogRecorder::AssetsLogRecorder()
{
    {
        const QMutexLocker lock(&recordedMutex);
        recorded.clear();
    }
    m_previous = qInstallMessageHandler(record);
}

AssetsLogRecorder::~AssetsLogRecorder()
{
    qInstallMessageHandler(m_previous);
}

QStringList AssetsLogRecorder::messages() const
{
    const QMutexLocker lock(&recordedMutex);
    return recorded;
}
