#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The commands for making pets: `check-pet DIR [--contact-sheet FILE.png]` reads a package as
// Zorblin does and says what is wrong, `new-pet DIR [--name NAME]` writes one to paint over.
// They need no window, no display and no session bus, and never reach a running Zorblin.
class PetMakerCommands
{
public:
    PetMakerCommands() = delete;

    static constexpr int kExitReady = 0;
    // check-pet: the package is left out or cannot be drawn; new-pet: nothing was written.
    static constexpr int kExitNotDone = 1;
    static constexpr int kExitUsage = 2;

    // Whether `arguments` (the program's name first) ask for one of these commands.
    [[nodiscard]] static bool handles(const QStringList &arguments);
    // Runs the command `arguments` ask for and gives the exit status. Sheets are drawn with
    // QPainter, so a QGuiApplication must exist (the offscreen platform does).
    [[nodiscard]] static int run(const QStringList &arguments, QTextStream &out, QTextStream &err);
    // The whole program for these commands: an offscreen application, standard output and error.
    [[nodiscard]] static int runAsProgram(int argc, char *argv[]);

    // The rows the program's --help gives these commands.
    [[nodiscard]] static QString helpSection();
};
