/*
 * Turns hdiutil's property list into attached images and detaches volumes through the same
 * program. attachedImages() runs the program and hands its output to attachedImagesFrom(), which
 * needs neither a process nor member state. Malformed data is handled by level: an unreadable root
 * makes the whole listing absent, an unusable "images" value gives an empty list, and a bad entry
 * costs only itself or its mount points.
 */
#include "app/cleanup/HdiutilDiskImageTool.h"

#include "app/cleanup/PropertyListReader.h"

#include <QVariant>

namespace {

bool isDictionary(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// A list whose every element is a dictionary; anything else is not one.
std::optional<QList<QVariantMap>> dictionaryList(const QVariant &value)
{
    // A missing key arrives here as an invalid QVariant and fails this test, so it is treated like
    // a value of the wrong type.
    if (value.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QList<QVariantMap> dictionaries;
    for (const QVariant &element : value.toList()) {
        if (!isDictionary(element)) {
            return std::nullopt;
        }
        dictionaries.append(element.toMap());
    }
    return dictionaries;
}

} // namespace

HdiutilDiskImageTool::HdiutilDiskImageTool(QString programPath)
    : m_programPath(std::move(programPath))
{ }

std::optional<QList<DiskImageTool::AttachedImage>> HdiutilDiskImageTool::attachedImages()
{
    const std::optional<QByteArray> output
        = runProgram(m_programPath, {QStringLiteral("info"), QStringLiteral("-plist")});
    if (!output) {
        return std::nullopt;
    }
    return attachedImagesFrom(*output);
}

bool HdiutilDiskImageTool::detach(const QString &mountPoint)
{
    // Success is the presence of a value, not its content: a run that prints nothing still returns
    // an empty byte array.
    return runProgram(m_programPath, {QStringLiteral("detach"), mountPoint, QStringLiteral("-quiet")}).has_value();
}

std::optional<QList<DiskImageTool::AttachedImage>> HdiutilDiskImageTool::attachedImagesFrom(const QByteArray &info)
{
    const std::optional<QVariant> root = PropertyListReader::read(info);
    if (!root || !isDictionary(*root)) {
        return std::nullopt;
    }
    const std::optional<QList<QVariantMap>> entries = dictionaryList(root->toMap().value(QStringLiteral("images")));
    if (!entries) {
        return QList<AttachedImage>();
    }
    QList<AttachedImage> images;
    for (const QVariantMap &entry : *entries) {
        const QVariant path = entry.value(QStringLiteral("image-path"));
        if (!isString(path)) {
            continue;
        }
        // Entities that are not all dictionaries are read as none; a whole-disk entity has no mount point.
        const QList<QVariantMap> entities
            = dictionaryList(entry.value(QStringLiteral("system-entities"))).value_or(QList<QVariantMap>());
        QStringList mountPoints;
        for (const QVariantMap &entity : entities) {
            const QVariant mountPoint = entity.value(QStringLiteral("mount-point"));
            // The type is tested first because toString() would also turn a number or a date into
            // text.
            if (isString(mountPoint)) {
                mountPoints.append(mountPoint.toString());
            }
        }
        // An image without mounted volumes is kept, with an empty list of mount points.
        images.append(AttachedImage {path.toString(), mountPoints});
    }
    return images;
}
