#pragma once

#include "app/cleanup/DiskImageTool.h"

// The disk-image tool where the system has one: /usr/bin/hdiutil. Its images come from
// "info" "-plist", an XML property list of the attached images ("images", each with its
// "image-path" and "system-entities", whose "mount-point" says where a volume is mounted);
// a volume is detached with "detach" <mount point> "-quiet".
class HdiutilDiskImageTool : public DiskImageTool
{
public:
    static inline const QString kSystemProgramPath = QStringLiteral("/usr/bin/hdiutil");

    explicit HdiutilDiskImageTool(QString programPath = kSystemProgramPath);

    [[nodiscard]] std::optional<QList<AttachedImage>> attachedImages() override;
    [[nodiscard]] bool detach(const QString &mountPoint) override;

    // The images in the output of "info" "-plist", in listed order; absent when the output is
    // not a property list with a dictionary at its top.
    [[nodiscard]] static std::optional<QList<AttachedImage>> attachedImagesFrom(const QByteArray &info);

private:
    QString m_programPath;
};
