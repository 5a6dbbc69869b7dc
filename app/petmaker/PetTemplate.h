#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A new pet package to paint over: a sheet whose cells the pet shows are outlined and labelled
// with their frame names, and the pet.json that names it. Drawing needs a QGuiApplication.
class PetTemplate
{
public:
    PetTemplate() = delete;

    static constexpr int kCellSidePixels = 64;

    [[nodiscard]] static QString sheetFileName();
    [[nodiscard]] static QImage sheet();
    // The id made from a name: lower case, every run of other characters than letters and digits
    // one "-"; never empty, never the built-in pet's id.
    [[nodiscard]] static QString idFor(const QString &name);
    // pet.json for the pet named `name`, written by a JSON encoder so that any name is kept whole.
    [[nodiscard]] static QByteArray petJson(const QString &id, const QString &name);
};
