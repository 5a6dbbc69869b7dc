#pragma once

#include "app/cleanup/DiskImageTool.h"

// The disk-image tool where the system has one: /usr/bin/hdiutil, run with the arguments as given.
class HdiutilDiskImageTool : public DiskImageTool
{
public:
    static inline const QString kSystemProgramPath = QStringLiteral("/usr/bin/hdiutil");

    explicit HdiutilDiskImageTool(QString programPath = kSystemProgramPath);

    [[nodiscard]] std::optional<QByteArray> run(const QStringList &arguments) override;

private:
    QString m_programPath;
};
