#pragma once

#include <QString>

// One thing wrong with a pet package, said so that its maker knows what to change. An error
// keeps the package out of the pet list (or keeps it from being drawn); a warning does not.
struct PetPackageProblem
{
    enum class Severity
    {
        error,
        warning,
    };

    Severity severity = Severity::error;
    // The file of the package it is about, as the package names it ("pet.json", "sheet.png"),
    // or the package directory itself.
    QString file;
    // What is wrong, then what to change, on one line.
    QString text;

    [[nodiscard]] static PetPackageProblem error(QString file, QString text)
    {
        return {Severity::error, std::move(file), std::move(text)};
    }
    [[nodiscard]] static PetPackageProblem warning(QString file, QString text)
    {
        return {Severity::warning, std::move(file), std::move(text)};
    }

    // "error: pet.json: …" or "warning: sheet.png: …".
    [[nodiscard]] QString line() const
    {
        return (severity == Severity::error ? QStringLiteral("error: ") : QStringLiteral("warning: ")) + file
            + QStringLiteral(": ") + text;
    }

    bool operator==(const PetPackageProblem &) const = default;
};
