/*
 * Collects Qt messages through a message handler and raw standard error through a temporary file
 * put in place of its descriptor, and undoes both on destruction. The handler is a plain function,
 * so the list is shared by the whole process and only one recorder should live at a time.
 */
#include "tests/support/AssetsLogRecorder.h"

#include <QMutex>

#include <unistd.h>

namespace {

QMutex recordedMutex;
QStringList recorded;

void record(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Qt calls the handler on whichever thread logs.
    const QMutexLocker lock(&recordedMutex);
    recorded << (context.category ? QString::fromLatin1(context.category) + QStringLiteral(": ") : QString()) + message;
}

} // namespace

AssetsLogRecorder::AssetsLogRecorder()
    : m_capture(std::tmpfile())
    , m_savedStandardError(-1)
{
    {
        const QMutexLocker lock(&recordedMutex);
        recorded.clear();
    }
    m_previous = qInstallMessageHandler(record);
    // Sends text buffered earlier to the old target, not into the capture.
    std::fflush(stderr);
    if (m_capture != nullptr) {
        m_savedStandardError = dup(STDERR_FILENO);
        dup2(fileno(m_capture), STDERR_FILENO);
    }
}

AssetsLogRecorder::~AssetsLogRecorder()
{
    qInstallMessageHandler(m_previous);
    std::fflush(stderr);
    if (m_savedStandardError >= 0) {
        dup2(m_savedStandardError, STDERR_FILENO);
        close(m_savedStandardError);
    }
    if (m_capture != nullptr) {
        std::fclose(m_capture);
    }
}

QStringList AssetsLogRecorder::messages() const
{
    QStringList result;
    {
        const QMutexLocker lock(&recordedMutex);
        result = recorded;
    }
    if (m_capture != nullptr) {
        std::fflush(stderr);
        QByteArray written;
        char buffer[4096];
        for (off_t offset = 0;;) {
            // Reads at an explicit offset because standard error shares this file's position;
            // moving it would make later output overwrite earlier text.
            const ssize_t count = pread(fileno(m_capture), buffer, sizeof buffer, offset);
            if (count <= 0) {
                break;
            }
            written.append(buffer, count);
            offset += count;
        }
        if (!written.isEmpty()) {
            result << QStringLiteral("stderr: ") + QString::fromLocal8Bit(written);
        }
    }
    return result;
}
