#pragma once

#include "core/PetPackageProblem.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// Whether the pet can be drawn from a sprite sheet, read with the frame cache's own decoder and
// limits, and what looks wrong in it: pixels the grid cuts off, cells the pet shows that are empty.
class PetSheetCheck
{
public:
    // `path` is the file; `name` is how the package names it, used in every problem.
    [[nodiscard]] static PetSheetCheck ofSheet(const QString &path, const QString &name);

    // The decoded sheet, when the pet can be drawn from it.
    [[nodiscard]] const std::optional<QImage> &atlas() const { return m_atlas; }
    [[nodiscard]] const QList<PetPackageProblem> &problems() const { return m_problems; }

    // Whether every pixel of `image` is fully transparent.
    [[nodiscard]] static bool isEmpty(const QImage &image);

private:
    PetSheetCheck() = default;

    void checkGrid(const QString &name);
    void checkUsedCells(const QString &name);

    std::optional<QImage> m_atlas;
    QList<PetPackageProblem> m_problems;
};
