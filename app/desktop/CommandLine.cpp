/*
 * Turns the program's arguments into one CommandLineRequest without carrying it out or printing
 * anything. parse settles the options first, then looks up the first remaining word in kCommands
 * and hands the words after it to that row's own parser. helpText and usageLine are built from the
 * same table, so a new row reaches the parser and both texts at once.
 */
#include "app/desktop/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <iterator>

namespace {

// The column, counted from zero and including the indentation, where the summaries start.
constexpr int kHelpColumn = 36;

// A command's own arguments (the words after its name) turned into what it asks for.
using ArgumentParser = CommandLineRequest (*)(const QString &command, const QStringList &arguments);

// The request is a template argument so that each instance is a plain function, which fits the
// ArgumentParser pointer in a constexpr table.
template<InstanceRequest request>
CommandLineRequest withoutArguments(const QString &command, const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        return CommandLineRequest::usageError(QStringLiteral("'%1' takes no arguments").arg(command));
    }
    return CommandLineRequest::instance(request);
}

CommandLineRequest lowerDistraction(const QString &command, const QStringList &arguments)
{
    // No word, several words and an unknown word all fall through to the same usage error.
    if (arguments.size() == 1) {
        const QString &mode = arguments.first();
        if (mode == QLatin1String("on")) {
            return CommandLineRequest::instance(InstanceRequest::lowerDistractionOn);
        }
        if (mode == QLatin1String("off")) {
            return CommandLineRequest::instance(InstanceRequest::lowerDistractionOff);
        }
        if (mode == QLatin1String("toggle")) {
            return CommandLineRequest::instance(InstanceRequest::toggleLowerDistraction);
        }
    }
    return CommandLineRequest::usageError(QStringLiteral("'%1' takes one of on, off, toggle").arg(command));
}

struct Command
{
    const char *name;
    // Only shown in the help and usage texts. What is accepted is decided by parse, so the two
    // have to be kept in step.
    const char *arguments;
    const char *summary;
    ArgumentParser parse;
};

// Every command, in the order --help lists them. A command that works offline (without the
// running Zorblin) gets its own CommandLineRequest case and a row here.
constexpr Command kCommands[] = {
    {"show", "", "Show the pet (starts Zorblin if needed)", withoutArguments<InstanceRequest::showPet>},
    {"hide", "", "Hide the pet", withoutArguments<InstanceRequest::hidePet>},
    {"settings", "", "Open Settings (starts Zorblin if needed)", withoutArguments<InstanceRequest::openSettings>},
    {"quit", "", "Quit the running Zorblin", withoutArguments<InstanceRequest::quit>},
    {"lower-distraction", "on|off|toggle", "Switch lower-distraction mode", lowerDistraction},
    {"rest-now", "", "Show a rest reminder now", withoutArguments<InstanceRequest::remindRestNow>},
};

// Keeps at least two spaces before the summary, or else moves it to a line of its own.
// "lower-distraction on|off|toggle" is 31 characters, 33 with the indentation, and is padded with
// 3 spaces; from 35 indented characters on, the summary wraps.
QString helpRow(const QString &left, const char *summary)
{
    const QString indented = QStringLiteral("  ") + left;
    if (indented.size() + 1 >= kHelpColumn) {
        return indented + QLatin1Char('\n') + QString(kHelpColumn, QLatin1Char(' ')) + QLatin1String(summary)
            + QLatin1Char('\n');
    }
    return indented.leftJustified(kHelpColumn) + QLatin1String(summary) + QLatin1Char('\n');
}

} // namespace

CommandLineRequest CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Declared as ordinary options and read with parse, not process, which would print its message
    // and exit the program by itself.
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList {QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // The parser takes the first entry for the program's name and expects at least that one, so an
    // empty list gets a name and ends up as showPet.
    const bool parsed = parser.parse(arguments.isEmpty() ? QStringList {QStringLiteral("zorblin")} : arguments);
    // Asking for help wins over anything else on the line, a mistake included.
    if (parser.isSet(help)) {
        return CommandLineRequest::showHelp();
    }
    // Checked before the version: "--version --bogus" is a usage error, while "--help --bogus"
    // shows the help.
    if (!parsed) {
        return CommandLineRequest::usageError(parser.errorText());
    }
    if (parser.isSet(version)) {
        return CommandLineRequest::showVersion();
    }
    QStringList words = parser.positionalArguments();
    if (words.isEmpty()) {
        return CommandLineRequest::instance(InstanceRequest::showPet);
    }
    // Takes the name off the list, so words then holds just the command's own arguments.
    const QString name = words.takeFirst();
    // Names must match exactly, case included; abbreviations are unknown commands.
    const auto *command = std::find_if(std::begin(kCommands), std::end(kCommands),
        [&name](const Command &candidate) { return name == QLatin1String(candidate.name); });
    if (command == std::end(kCommands)) {
        return CommandLineRequest::usageError(QStringLiteral("unknown command '%1'").arg(name));
    }
    // The name goes along because the row's parser quotes it in its error message.
    return command->parse(name, words);
}

QString CommandLine::helpText()
{
    QString text = QStringLiteral("Usage: zorblin [options] [command]\n"
                                  "A desktop pet and gentle break reminder. Without a command, starts Zorblin,\n"
                                  "or shows the pet of the Zorblin already running.\n"
                                  "\n"
                                  "Commands:\n");
    for (const Command &command : kCommands) {
        const QString arguments = QLatin1String(command.arguments);
        text += helpRow(QLatin1String(command.name) + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments),
            command.summary);
    }
    text += QStringLiteral("\nOptions:\n");
    text += helpRow(QStringLiteral("-h, --help"), "Show this help and exit");
    text += helpRow(QStringLiteral("-v, --version"), "Show the version and exit");
    return text;
}

QString CommandLine::usageLine()
{
    QStringList commands;
    for (const Command &command : kCommands) {
        const QString arguments = QLatin1String(command.arguments);
        // Joined with " | ", an argument's own bars stay without spaces: "quit | lower-distraction
        // on|off|toggle | rest-now".
        commands.append(QLatin1String(command.name) + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments));
    }
    return QStringLiteral("Usage: zorblin [--help] [--version] [%1]").arg(commands.join(QStringLiteral(" | ")));
}
