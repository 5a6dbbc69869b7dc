#pragma once

#include "app/desktop/CommandLineRequest.h"

#include <QString>
#include <QStringList>

// The program's command line: `zorblin [command]` with the commands that reach the running
// Zorblin, plus --help and --version. Parsing looks at nothing but its arguments.
class CommandLine
{
public:
    // `arguments` as the program got them, its own name first.
    [[nodiscard]] static CommandLineRequest parse(const QStringList &arguments);

    // What --help prints: the usage, every command and the options.
    [[nodiscard]] static QString helpText();
    // The one line shown under a usage error.
    [[nodiscard]] static QString usageLine();
};
