/*
 * Runs the program's command line as separate processes and checks exit codes, printed text and
 * the effect on a Zorblin already running in the same session. A command is either run to its end
 * with its results collected, or launched and left running when it is expected to become the pet
 * itself. Effects on the running instance are polled for through its windows, the stored defaults
 * and the recorded notifications. The tests cover commands with a running Zorblin, commands
 * without one, the two commands that start one, and help, version and wrong arguments.
 */
#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

// A well-formed command that needs a running Zorblin and finds none ends with 1; arguments that
// are not understood end with 2.
constexpr int kExitNotDone = 1;
constexpr int kExitUsage = 2;
const QString kLowerDistractionKey = QStringLiteral("settings.lowerDistractionMode");
constexpr const char *kNotRunning = "zorblin: Zorblin is not running\n";

// What a finished command left behind.
struct Finished
{
    // False when the command outlasted the wait in run(). Callers assert this first, since the
    // exit code of a process that has not ended says nothing.
    bool ended = false;
    bool normally = false;
    int exitCode = -1;
    QString output;
    QString errors;
};

} // namespace

class CommandLineE2eTest : public ZorblinE2eTest
{
protected:
    // Runs `zorblin <arguments>` to its end, as a user does from a terminal.
    Finished run(const QStringList &arguments) const
    {
        // The session also lists this process among its instances, which is how later loops can
        // check that no command stayed behind as a running pet.
        ZorblinInstance &command = session().launchWith(arguments);
        Finished finished;
        // A timeout is not reported here but returned in the result, so the caller can fail with
        // its own message and trace.
        finished.ended = command.waitForExit(kStartBound);
        finished.normally = command.exitedNormally();
        finished.exitCode = command.exitCode();
        finished.output = command.standardOutput();
        finished.errors = command.standardError();
        return finished;
    }

    // A command that reaches the running Zorblin: it ends at once with 0 and says nothing.
    void expectDelivered(const QStringList &arguments) const
    {
        // The trace names the command in failures. A failed ASSERT in this helper leaves only the
        // helper, and the calling test goes on.
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Finished finished = run(arguments);
        ASSERT_TRUE(finished.ended) << "the command keeps running";
        EXPECT_TRUE(finished.normally);
        EXPECT_EQ(finished.exitCode, 0) << finished.errors.toStdString();
        EXPECT_EQ(finished.errors.toStdString(), "");
    }

    // A single look at the current state without waiting; callers wrap it in eventually(). The
    // title tells the pet window from the Settings window of the same process.
    [[nodiscard]] bool petShown(const ZorblinInstance &zorblin) const
    {
        return viewableWindow(zorblin, QStringLiteral("Zorblin")).has_value();
    }
};

TEST_F(CommandLineE2eTest, EachCommandActsOnTheRunningZorblinAndQuitEndsIt)
{
    // Notifications are on so that the rest notice can be counted. The bubble lasts 60 seconds so
    // that the reminder is still open when the second rest-now arrives.
    ASSERT_TRUE(session().writeDefaults({
        {QStringLiteral("settings.systemNotificationsEnabled"), true},
        {QStringLiteral("settings.restBlockingEnabled"), false},
        {QStringLiteral("settings.bubbleDurationSeconds"), 60},
    }));
    ZorblinInstance &zorblin = session().launch();
    ASSERT_TRUE(waitForPetWindow(zorblin)) << "no pet window";

    expectDelivered({QStringLiteral("hide")});
    // The command's exit shows only that it was delivered, so the effect is waited for separately.
    EXPECT_TRUE(eventually([&] { return !petShown(zorblin); }, kReactionBound)) << "the pet is still shown";
    expectDelivered({QStringLiteral("show")});
    EXPECT_TRUE(eventually([&] { return petShown(zorblin); }, kReactionBound)) << "the pet did not come back";

    expectDelivered({QStringLiteral("settings")});
    EXPECT_TRUE(waitForWindow(zorblin, QStringLiteral("Settings"), kReactionBound)) << "Settings did not open";

    struct Step
    {
        QStringList arguments;
        bool stored;
    };
    // The order matters, as each step starts from the value the one before left. The second "on"
    // meets a mode already on and must keep it: if it flipped the value to false, the toggle after
    // it would store true instead of false.
    const Step steps[] = {
        {{QStringLiteral("lower-distraction"), QStringLiteral("on")}, true},
        {{QStringLiteral("lower-distraction"), QStringLiteral("off")}, false},
        {{QStringLiteral("lower-distraction"), QStringLiteral("toggle")}, true},
        {{QStringLiteral("lower-distraction"), QStringLiteral("on")}, true},
        {{QStringLiteral("lower-distraction"), QStringLiteral("toggle")}, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.arguments.join(QLatin1Char(' ')).toStdString());
        expectDelivered(step.arguments);
        EXPECT_TRUE(waitForStored(kLowerDistractionKey, step.stored))
            << "stored " << session().defaults().value(kLowerDistractionKey).toVariant().toString().toStdString();
    }

    // With no notice before the command, the one that follows can be put down to rest-now.
    EXPECT_TRUE(session().notifications().isEmpty());
    expectDelivered({QStringLiteral("rest-now")});
    EXPECT_TRUE(eventually([&] { return !session().notifications().isEmpty(); }, kReactionBound)) << "no rest notice";
    const QList<QJsonObject> notices = session().notifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().value(QStringLiteral("summary")).toString(), QStringLiteral("Zorblin"));
    EXPECT_FALSE(notices.first().value(QStringLiteral("body")).toString().isEmpty());
    // An open reminder is not opened a second time.
    expectDelivered({QStringLiteral("rest-now")});

    expectDelivered({QStringLiteral("quit")});
    // The command returns once the running Zorblin has ended.
    EXPECT_TRUE(zorblin.waitForExit(5s)) << "Zorblin still runs after quit returned";
    EXPECT_TRUE(zorblin.exitedNormally());
    EXPECT_EQ(zorblin.exitCode(), 0);
    // Counted after the process has ended, when a second notice from the repeated rest-now would
    // have had its time to arrive.
    EXPECT_EQ(session().notifications().size(), 1);
    EXPECT_TRUE(zorblin.faultReport().isEmpty()) << zorblin.faultReport().toStdString();
}

TEST_F(CommandLineE2eTest, WithoutARunningZorblinCommandsThatNeedOneSaySoAndEndWithOne)
{
    // "show" and "settings" are left out because they start a Zorblin instead of failing. Nothing
    // is launched beforehand, so each command finds none running.
    for (const QStringList &arguments : {QStringList {QStringLiteral("hide")}, QStringList {QStringLiteral("quit")},
             QStringList {QStringLiteral("lower-distraction"), QStringLiteral("on")},
             QStringList {QStringLiteral("lower-distraction"), QStringLiteral("toggle")},
             QStringList {QStringLiteral("rest-now")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Finished finished = run(arguments);
        ASSERT_TRUE(finished.ended) << "the command keeps running";
        EXPECT_TRUE(finished.normally);
        EXPECT_EQ(finished.exitCode, kExitNotDone);
        EXPECT_EQ(finished.errors.toStdString(), kNotRunning);
        EXPECT_EQ(finished.output.toStdString(), "");
    }
    // None of them started one or stored anything.
    for (ZorblinInstance *instance : session().instances()) {
        // The instances here are the command processes themselves; none may have stayed on as a
        // pet.
        EXPECT_FALSE(instance->isRunning());
    }
    // Looks for the key and not its value, since a stored false would also mean that a command had
    // written something.
    EXPECT_FALSE(session().defaults().contains(kLowerDistractionKey));
}

TEST_F(CommandLineE2eTest, ShowAndSettingsStartAZorblinWhenNoneRuns)
{
    // Launched directly and not through run(), because this process becomes the pet and run()
    // would wait for an end that does not come.
    ZorblinInstance &shown = session().launchWith({QStringLiteral("show")});
    ASSERT_TRUE(waitForPetWindow(shown)) << "show started no pet";
    EXPECT_TRUE(shown.isRunning());
    // The first pet has to be gone before the next part, or "settings" would be delivered to it
    // instead of starting a new one.
    expectDelivered({QStringLiteral("quit")});
    ASSERT_TRUE(shown.waitForExit(5s));
    EXPECT_EQ(shown.exitCode(), 0);

    ZorblinInstance &settings = session().launchWith({QStringLiteral("settings")});
    EXPECT_TRUE(waitForPetWindow(settings)) << "settings started no pet";
    // Settings opens as part of a start here, so it gets the longer start bound and not the
    // reaction bound used for a running Zorblin.
    EXPECT_TRUE(waitForWindow(settings, QStringLiteral("Settings"), kStartBound))
        << "the started Zorblin did not open Settings";
    EXPECT_TRUE(settings.isRunning());
    // A second "settings" goes to the one now running and ends.
    expectDelivered({QStringLiteral("settings")});
    EXPECT_TRUE(settings.isRunning());
}

TEST_F(CommandLineE2eTest, HelpAndVersionPrintAndEndWhileMistakesShowTheUsage)
{
    const Finished help = run({QStringLiteral("--help")});
    ASSERT_TRUE(help.ended);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith(QStringLiteral("Usage: zorblin"))) << help.output.toStdString();
    for (const QString &command : {QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("settings"),
             QStringLiteral("quit"), QStringLiteral("lower-distraction on|off|toggle"), QStringLiteral("rest-now"),
             QStringLiteral("--help"), QStringLiteral("--version")}) {
        EXPECT_TRUE(help.output.contains(command)) << command.toStdString();
    }
    EXPECT_EQ(help.errors.toStdString(), "");

    const Finished version = run({QStringLiteral("--version")});
    ASSERT_TRUE(version.ended);
    EXPECT_EQ(version.exitCode, 0);
    // The version macro is a string literal joined to its neighbours at compile time, so the whole
    // output is compared, with its single newline.
    EXPECT_EQ(version.output.toStdString(), "zorblin " ZORBLIN_VERSION "\n");

    // One mistake of each kind: an unknown command, a wrong value, a surplus word and an unknown
    // option. No Zorblin runs, so a "hide now" taken as plain "hide" would end with 1 and not 2.
    for (const QStringList &arguments :
        {QStringList {QStringLiteral("feed")}, QStringList {QStringLiteral("lower-distraction"), QStringLiteral("up")},
            QStringList {QStringLiteral("hide"), QStringLiteral("now")}, QStringList {QStringLiteral("--bogus")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Finished mistake = run(arguments);
        ASSERT_TRUE(mistake.ended);
        EXPECT_EQ(mistake.exitCode, kExitUsage);
        // Without SkipEmptyParts the newline at the end would add an empty third part. The size is
        // asserted before lines[0] and lines[1] are read.
        const QStringList lines = mistake.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << mistake.errors.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("zorblin: "))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Usage: zorblin"))) << lines[1].toStdString();
        // The usage goes to standard error after a mistake, while --help prints it to standard
        // output.
        EXPECT_EQ(mistake.output.toStdString(), "");
    }
    // None of these started a pet.
    for (ZorblinInstance *instance : session().instances()) {
        EXPECT_FALSE(instance->isRunning());
    }
}
