#pragma once

#include "app/cleanup/DiskImageTool.h"

#include <QHash>
#include <QList>
#include <QMutex>

#include <functional>

// A disk-image tool that answers from a script and records every run. The "info" run comes
// from a background thread, so everything is guarded.
class FakeDiskImageTool : public DiskImageTool
{
public:
    // The answer of "info" "-plist"; absent makes the run fail.
    void setInfoOutput(std::optional<QByteArray> output);
    // Makes "detach" of this mount point fail; every other detach succeeds.
    void failDetach(const QString &mountPoint);
    // Called at each run, before it answers (on the thread of the run).
    void setOnRun(std::function<void(const QStringList &arguments)> onRun);

    [[nodiscard]] QList<QStringList> runs() const;

    [[nodiscard]] std::optional<QByteArray> run(const QStringList &arguments) override;

private:
    mutable QMutex m_mutex;
    std::optional<QByteArray> m_infoOutput;
    QStringList m_failingDetaches;
    std::function<void(const QStringList &)> m_onRun;
    QList<QStringList> m_runs;
};
