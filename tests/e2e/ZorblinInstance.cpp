/*
 * Starts the program in the constructor, ends it at the latest in the destructor, and judges
 * afterwards how the run went. Output goes to files, so it can be read during the run and after
 * it. Two flags record which kind of SIGKILL was sent, and faultReport() combines them with the
 * exit status and the error text.
 */
#include "ZorblinInstance.h"

#include "tests/support/Eventually.h"

#include <QFile>

#include <csignal>
#include <sys/prctl.h>

ZorblinInstance::ZorblinInstance(const QString &program, const QProcessEnvironment &environment,
    const QString &logPrefix, const QStringList &arguments)
    : m_process(std::make_unique<QProcess>())
    , m_errorFile(logPrefix + QStringLiteral(".stderr"))
    , m_outputFile(logPrefix + QStringLiteral(".stdout"))
{
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessEnvironment(environment);
    // Redirection has to be set before start(). With files, no pipe needs draining while the
    // program runs.
    m_process->setStandardOutputFile(m_outputFile);
    m_process->setStandardErrorFile(m_errorFile);
    // Nothing outlives the test, even when the test itself dies.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start();
    m_started = m_process->waitForStarted(10000);
    // Kept as a copy because QProcess reports 0 once the process has ended, while window lookups
    // and failure messages still need the id.
    m_processId = m_started ? m_process->processId() : 0;
}

ZorblinInstance::~ZorblinInstance()
{
    stop();
}

bool ZorblinInstance::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

void ZorblinInstance::terminate()
{
    if (isRunning()) {
        ::kill(static_cast<pid_t>(m_processId), SIGTERM);
    }
}

void ZorblinInstance::kill()
{
    if (isRunning()) {
        // Tells faultReport() that this death was asked for.
        m_killed = true;
        ::kill(static_cast<pid_t>(m_processId), SIGKILL);
    }
}

bool ZorblinInstance::waitForExit(std::chrono::milliseconds bound)
{
    return eventually(
        [this] {
            // Lets QProcess notice the exit without an event loop; otherwise the state could stay
            // at running until the bound passes.
            m_process->waitForFinished(0);
            return !isRunning();
        },
        bound);
}

void ZorblinInstance::stop()
{
    // Makes a second call harmless, as when the destructor follows a test's own stop().
    if (!isRunning()) {
        return;
    }
    terminate();
    if (!waitForExit(std::chrono::seconds(10))) {
        m_neededKill = true;
        // Goes through QProcess and not this class's kill(), so m_killed stays false and the
        // forced end is reported.
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool ZorblinInstance::exitedNormally() const
{
    // A non-zero exit code still counts as normal; death by a signal does not.
    return !isRunning() && m_process->exitStatus() == QProcess::NormalExit;
}

int ZorblinInstance::exitCode() const
{
    return m_process->exitCode();
}

QString ZorblinInstance::standardError() const
{
    QFile file(m_errorFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ZorblinInstance::standardOutput() const
{
    QFile file(m_outputFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ZorblinInstance::faultReport() const
{
    // Sanitizer text is looked for first, since it names the cause and can appear even when the
    // exit looks normal.
    const QString errors = standardError();
    for (const QLatin1String marker : {QLatin1String("ERROR: AddressSanitizer"), QLatin1String("runtime error:"),
             QLatin1String("ERROR: LeakSanitizer"), QLatin1String("Segmentation fault")}) {
        if (errors.contains(marker)) {
            return errors;
        }
    }
    if (m_neededKill) {
        return QStringLiteral("the program did not end on SIGTERM\n") + errors;
    }
    // QProcess counts death by any signal as a crash, so a program that SIGTERM simply ends is
    // reported here; it has to catch the signal and exit by itself.
    if (!isRunning() && m_process->exitStatus() == QProcess::CrashExit && !m_killed) {
        return QStringLiteral("the program crashed\n") + errors;
    }
    return {};
}
