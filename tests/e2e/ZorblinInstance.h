#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// One run of the real program: started with the session's environment, its output kept in files,
// ended by its process id.
class ZorblinInstance
{
public:
    ZorblinInstance(const QString &program, const QProcessEnvironment &environment, const QString &logPrefix,
        const QStringList &arguments = {});
    ~ZorblinInstance();

    ZorblinInstance(const ZorblinInstance &) = delete;
    ZorblinInstance &operator=(const ZorblinInstance &) = delete;

    [[nodiscard]] bool isStarted() const { return m_started; }
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] qint64 processId() const { return m_processId; }

    // SIGTERM, as a logout sends it.
    void terminate();
    // SIGKILL, as a power cut or the out-of-memory killer ends a program: nothing of the
    // program's runs any more. Not a crash of the program's, for `faultReport()`.
    void kill();
    [[nodiscard]] bool waitForExit(std::chrono::milliseconds bound);
    // Ends the process if it still runs: SIGTERM, then SIGKILL after a grace period.
    void stop();

    [[nodiscard]] bool exitedNormally() const;
    [[nodiscard]] int exitCode() const;
    [[nodiscard]] QString standardError() const;
    [[nodiscard]] QString standardOutput() const;
    // A sanitizer report or a crash in what the program wrote, if any.
    [[nodiscard]] QString faultReport() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_errorFile;
    QString m_outputFile;
    qint64 m_processId = 0;
    bool m_started = false;
    bool m_neededKill = false;
    bool m_killed = false;
};
