/*
 * Checks how command line words become a request, and what the help and usage texts contain. The
 * tables pair a list of words with the request it must give, or with text that the usage error
 * must mention. Most cases go through a helper that puts the program path in front, as a real
 * argument list has it. The last test covers which requests may start an instance at all.
 */
#include "app/desktop/CommandLine.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

// Found by gtest through the argument's namespace, so failures show the request.
void PrintTo(const CommandLineRequest &request, std::ostream *out)
{
    // The typed lookup gives a null pointer for a kind the request does not hold, so the chain
    // prints the one kind it does hold. The request itself is printed as its enum number.
    if (const auto *instance = request.as<CommandLineRequest::Instance>()) {
        *out << "instance request " << static_cast<int>(instance->request);
    } else if (request.as<CommandLineRequest::ShowHelp>() != nullptr) {
        *out << "help";
    } else if (request.as<CommandLineRequest::ShowVersion>() != nullptr) {
        *out << "version";
    } else if (const auto *error = request.as<CommandLineRequest::UsageError>()) {
        *out << "usage error: " << error->message.toStdString();
    }
}

namespace {

// The real parser takes the program path as its first word, so the tables list just what a user
// types after it.
CommandLineRequest parse(const QStringList &words)
{
    return CommandLine::parse(QStringList {QStringLiteral("/usr/bin/zorblin")} + words);
}

} // namespace

TEST(CommandLine, EachCommandBecomesItsRequest)
{
    struct Case
    {
        QStringList words;
        InstanceRequest request;
    };
    // The empty first row is a bare call, which asks for the same as "show". The argument of
    // lower-distraction selects one of three separate requests, so no argument text is left in the
    // result.
    const Case cases[] = {
        {{}, InstanceRequest::showPet},
        {{QStringLiteral("show")}, InstanceRequest::showPet},
        {{QStringLiteral("hide")}, InstanceRequest::hidePet},
        {{QStringLiteral("settings")}, InstanceRequest::openSettings},
        {{QStringLiteral("quit")}, InstanceRequest::quit},
        {{QStringLiteral("lower-distraction"), QStringLiteral("on")}, InstanceRequest::lowerDistractionOn},
        {{QStringLiteral("lower-distraction"), QStringLiteral("off")}, InstanceRequest::lowerDistractionOff},
        {{QStringLiteral("lower-distraction"), QStringLiteral("toggle")}, InstanceRequest::toggleLowerDistraction},
        {{QStringLiteral("rest-now")}, InstanceRequest::remindRestNow},
        // After "--" a word is a command even where it looks like an option.
        {{QStringLiteral("--"), QStringLiteral("hide")}, InstanceRequest::hidePet},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.words.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(parse(test.words), CommandLineRequest::instance(test.request));
    }
}

TEST(CommandLine, HelpAndVersionInTheirUsualSpellings)
{
    struct Case
    {
        QStringList words;
        CommandLineRequest expected;
    };
    // The mixed rows fix the precedence: help beats version, a command and even an unknown option,
    // and version beats a command. With "--bogus --help" the parser must therefore look for help
    // before it reports the mistake.
    const Case cases[] = {
        {{QStringLiteral("--help")}, CommandLineRequest::showHelp()},
        {{QStringLiteral("-h")}, CommandLineRequest::showHelp()},
        {{QStringLiteral("--version")}, CommandLineRequest::showVersion()},
        {{QStringLiteral("-v")}, CommandLineRequest::showVersion()},
        // Help wins over whatever else is on the line, a mistake included.
        {{QStringLiteral("hide"), QStringLiteral("--help")}, CommandLineRequest::showHelp()},
        {{QStringLiteral("--bogus"), QStringLiteral("--help")}, CommandLineRequest::showHelp()},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, CommandLineRequest::showHelp()},
        {{QStringLiteral("quit"), QStringLiteral("--version")}, CommandLineRequest::showVersion()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.words.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(parse(test.words), test.expected);
    }
}

TEST(CommandLine, UnknownCommandsAndBadArgumentsAreUsageErrorsThatNameTheWord)
{
    struct Case
    {
        QStringList words;
        // Text the error message must contain. For lower-distraction it is the list of accepted
        // arguments rather than the word that was typed.
        QString named;
    };
    // Matching is case-sensitive, so "Show" and "ON" are refused. An empty word must appear as a
    // pair of quotes, since it would otherwise leave nothing to see in the message. Surplus words
    // are errors too, even when they repeat the command, as in "quit quit".
    const Case cases[] = {
        {{QStringLiteral("feed")}, QStringLiteral("feed")},
        {{QStringLiteral("Show")}, QStringLiteral("Show")},
        {{QStringLiteral("")}, QStringLiteral("''")},
        {{QStringLiteral("hide"), QStringLiteral("now")}, QStringLiteral("hide")},
        {{QStringLiteral("quit"), QStringLiteral("quit")}, QStringLiteral("quit")},
        {{QStringLiteral("lower-distraction")}, QStringLiteral("on, off, toggle")},
        {{QStringLiteral("lower-distraction"), QStringLiteral("maybe")}, QStringLiteral("on, off, toggle")},
        {{QStringLiteral("lower-distraction"), QStringLiteral("ON")}, QStringLiteral("on, off, toggle")},
        {{QStringLiteral("lower-distraction"), QStringLiteral("on"), QStringLiteral("off")},
            QStringLiteral("on, off, toggle")},
        {{QStringLiteral("--bogus")}, QStringLiteral("bogus")},
        {{QStringLiteral("-x"), QStringLiteral("show")}, QStringLiteral("x")},
        // Qt's own options are not taken: the environment chooses the platform.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, QStringLiteral("platform")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.words.join(QLatin1Char(' ')).toStdString());
        const CommandLineRequest request = parse(test.words);
        const auto *error = request.as<CommandLineRequest::UsageError>();
        // This has to be an assertion that stops the test, because the next line dereferences the
        // pointer. The remaining rows are then not run.
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->message.contains(test.named)) << error->message.toStdString();
    }
}

// Calls the parser directly, because the helper would add the program path and the list would no
// longer be empty. The parser must cope without a first word.
TEST(CommandLine, AnEmptyArgumentListStartsLikeABareCall)
{
    EXPECT_EQ(CommandLine::parse({}), CommandLineRequest::instance(InstanceRequest::showPet));
}

TEST(CommandLine, HelpListsEveryCommandAndOptionOnItsOwnLine)
{
    // The text is cut at line breaks so that both the layout of an entry and the width of a line
    // can be checked.
    const QStringList lines = CommandLine::helpText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("Usage: zorblin"))) << lines.first().toStdString();
    for (const QString &entry : {QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("settings"),
             QStringLiteral("quit"), QStringLiteral("lower-distraction on|off|toggle"), QStringLiteral("rest-now"),
             QStringLiteral("-h, --help"), QStringLiteral("-v, --version")}) {
        SCOPED_TRACE(entry.toStdString());
        // The two spaces after the entry matter as much as the indent: they mark where the entry
        // ends and its description column begins, so a longer entry that merely starts with "show"
        // does not pass for it.
        const bool listed = std::any_of(lines.begin(), lines.end(), [&entry](const QString &line) {
            return line.startsWith(QStringLiteral("  ") + entry + QStringLiteral("  "));
        });
        EXPECT_TRUE(listed) << CommandLine::helpText().toStdString();
    }
    // Every line of the help has to fit into 80 characters, so a longer description must be
    // wrapped or shortened.
    for (const QString &line : lines) {
        EXPECT_LE(line.size(), 80) << line.toStdString();
    }
}

TEST(CommandLine, TheUsageLineNamesEveryCommand)
{
    const QString usage = CommandLine::usageLine();
    // A line break would make it more than the one line that is promised, so new commands have to
    // be added without one.
    EXPECT_FALSE(usage.contains(QLatin1Char('\n')));
    for (const QString &command : {QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("settings"),
             QStringLiteral("quit"), QStringLiteral("lower-distraction on|off|toggle"), QStringLiteral("rest-now")}) {
        EXPECT_TRUE(usage.contains(command)) << usage.toStdString();
    }
}

// The two lists together cover the requests used in the command table above. A new request belongs
// in one of them, depending on whether it may start an instance when it is made.
TEST(InstanceRequest, OnlyShowingThePetAndOpeningSettingsStartAZorblin)
{
    for (const InstanceRequest request : {InstanceRequest::hidePet, InstanceRequest::quit,
             InstanceRequest::lowerDistractionOn, InstanceRequest::lowerDistractionOff,
             InstanceRequest::toggleLowerDistraction, InstanceRequest::remindRestNow}) {
        EXPECT_FALSE(startsInstance(request)) << static_cast<int>(request);
    }
    EXPECT_TRUE(startsInstance(InstanceRequest::showPet));
    EXPECT_TRUE(startsInstance(InstanceRequest::openSettings));
}
