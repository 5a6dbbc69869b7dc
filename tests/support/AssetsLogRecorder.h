#pragma once

#include <QStringList>
#include <QtGlobal>

#include <cstdio>

// Catches every Qt log message, and everything written to standard error (where image libraries
// print on their own), while alive, so a test can check that a silent path stays silent.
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
    std::FILE *m_capture;
    int m_savedStandardError;
};
