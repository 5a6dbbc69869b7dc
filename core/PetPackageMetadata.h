#pragma once

#include "core/PetPackageProblem.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The contents of a pet package's pet.json.
struct PetPackageMetadata
{
    QString id;
    QString displayName;
    QString description;
    QString spritesheetPath;

    // UTF-8 JSON whose top level is an object with the four string members; other members are
    // ignored. Anything else (bad UTF-8 or JSON, a missing, null or non-string member) gives nothing.
    [[nodiscard]] static std::optional<PetPackageMetadata> decode(QByteArrayView json);

    struct Decoding;
    // The same decoding, saying what is wrong with the file: every member is looked at, so one
    // pass names all of them.
    [[nodiscard]] static Decoding decodeWithProblems(QByteArrayView json, const QString &fileName);

    bool operator==(const PetPackageMetadata &) const = default;
};

struct PetPackageMetadata::Decoding
{
    // Absent exactly when `problems` holds an error.
    std::optional<PetPackageMetadata> metadata;
    // Every reason the file is refused, for the file named `fileName`.
    QList<PetPackageProblem> problems;
    // These members when they are strings, even when others are not, so that what they say
    // can be checked in the same pass.
    std::optional<QString> id;
    std::optional<QString> spritesheetPath;
};
