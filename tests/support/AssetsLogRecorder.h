#pragma once

#include <QStringList>
#include <QtGlobal>

// Catches every Qt log message while alive, so a test can check that a silent path stays silent.
class AssetsLogRecorder
{
public:
    AssetsLogRecorder();
    ~AssetsLogRecorder();
    AssetsLogRecorder(const AssetsLogRecorder &) = delete;
    AssetsLogRecorder &operator=(const AssetsLogRecorder &) = delete;

    [[nodiscard]] QStringList messages() const;

private:
    QtMessageHandler m_previous;
};
