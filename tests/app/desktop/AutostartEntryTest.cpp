/*
 * Checks the desktop file that starts the program at login, using real files in a temporary home.
 * enable() writes the entry, isEnabled() reads it back and disable() removes it; some tests write
 * the file directly to imitate other programs. The fixture builds a new AutostartEntry for each
 * call, so the file is the only state carried from one call to the next. Further tests cover the
 * quoting of the Exec value and the standard directory.
 */
#include "app/desktop/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class AutostartEntryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_home.isValid()); }

    // Only the temporary home exists at first, so enable() has to create config/autostart itself.
    [[nodiscard]] QString directory() const { return m_home.filePath(QStringLiteral("config/autostart")); }
    [[nodiscard]] AutostartEntry entry() const { return AutostartEntry(directory()); }

    // Replaces the whole file, so cases in a loop do not mix. The file closes at the end of the
    // helper, and its content is written out before the caller reads it.
    void writeEntry(const QByteArray &contents) const
    {
        ASSERT_TRUE(QDir().mkpath(directory()));
        QFile file(entry().filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    [[nodiscard]] QString writtenEntry() const
    {
        QFile file(entry().filePath());
        // A file that cannot be opened reads as empty text, so the checks on its content fail
        // without a separate error.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_home;
};

} // namespace

TEST_F(AutostartEntryTest, IsOffUntilWrittenThenOnUntilRemoved)
{
    EXPECT_FALSE(entry().isEnabled());
    ASSERT_TRUE(entry().enable(QStringLiteral("/usr/bin/zorblin")));
    EXPECT_TRUE(entry().isEnabled());
    EXPECT_EQ(entry().filePath(), directory() + QStringLiteral("/zorblin.desktop"));
    const QStringList lines = writtenEntry().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    for (const QString &line : {QStringLiteral("Type=Application"), QStringLiteral("Name=Zorblin"),
             QStringLiteral("Exec=/usr/bin/zorblin"), QStringLiteral("X-GNOME-Autostart-enabled=true")}) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
    // Writing again replaces the program, never adds a second entry.
    ASSERT_TRUE(entry().enable(QStringLiteral("/opt/zorblin/bin/zorblin")));
    EXPECT_EQ(writtenEntry().count(QStringLiteral("Exec=")), 1);
    // The closing newline makes sure that nothing follows the program path.
    EXPECT_TRUE(writtenEntry().contains(QStringLiteral("Exec=/opt/zorblin/bin/zorblin\n")));

    ASSERT_TRUE(entry().disable());
    EXPECT_FALSE(QFile::exists(entry().filePath()));
    EXPECT_FALSE(entry().isEnabled());
    EXPECT_TRUE(entry().disable()) << "removing an entry that is not there";
}

// The entry is on unless Hidden is true or X-GNOME-Autostart-enabled is false in the [Desktop
// Entry] group. Spaces around the equals sign and carriage returns at line ends do not matter. A
// commented-out key and the localized key Hidden[de] are ignored, and the entry counts as on even
// without an Exec line.
TEST_F(AutostartEntryTest, FollowsTheSwitchesOtherProgramsSet)
{
    struct Case
    {
        const char *contents;
        bool enabled;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=zorblin\n", true},
        {"[Desktop Entry]\nExec=zorblin\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=zorblin\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=zorblin\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=zorblin\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=zorblin\nX-GNOME-Autostart-enabled=true\n", true},
        {"# written by hand\n\n[Desktop Entry]\r\nExec=zorblin\r\nHidden=true\r\n", false},
        // The switches count only in the main group.
        {"[Desktop Entry]\nExec=zorblin\n[Desktop Action x]\nHidden=true\n", true},
        {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=zorblin\n", true},
        {"[Desktop Entry]\n# Hidden=true\n", true},
        {"[Desktop Entry]\nHidden[de]=true\n", true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.contents);
        writeEntry(test.contents);
        EXPECT_EQ(entry().isEnabled(), test.enabled);
    }
}

TEST_F(AutostartEntryTest, AnOddOrUnreadableFileReadsAsOff)
{
    // Without a complete [Desktop Entry] header the entry is off. The null byte at the start of
    // one case needs the explicit length, or the array would be empty. The last case has a valid
    // header and is refused only for its size of more than 1 MiB.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("Exec=zorblin\n"),
        QByteArray("[Desktop Entry\nExec=zorblin\n"),
        QByteArray("[Other Group]\nExec=zorblin\n"),
        QByteArray("\x00\xff\xfe[Desktop Entr", 14),
        // Far larger than any entry.
        QByteArray("[Desktop Entry]\nExec=zorblin\n") + QByteArray(1024 * 1024, '#'),
    };
    for (const QByteArray &contents : cases) {
        SCOPED_TRACE(contents.left(40).toStdString());
        writeEntry(contents);
        EXPECT_FALSE(entry().isEnabled());
    }

    // A directory, and a pipe that would never end a read, in the entry's place.
    ASSERT_TRUE(QFile::remove(entry().filePath()));
    ASSERT_TRUE(QDir().mkpath(entry().filePath()));
    EXPECT_FALSE(entry().isEnabled());
    EXPECT_FALSE(entry().disable()) << "a directory in the entry's place stays";
    ASSERT_TRUE(QDir(entry().filePath()).removeRecursively());
    // Opening a pipe for reading normally waits for a writer, and none exists here, so a plain
    // open would hang the test. Unlike the directory, the pipe can be removed by disable().
    ASSERT_EQ(::mkfifo(QFile::encodeName(entry().filePath()).constData(), 0600), 0);
    EXPECT_FALSE(entry().isEnabled());
    EXPECT_TRUE(entry().disable());
}

TEST_F(AutostartEntryTest, AnEntryThatCannotBeReadIsOff)
{
    // Permission bits do not stop root, so the check below would fail for that user.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    ASSERT_TRUE(entry().enable(QStringLiteral("/usr/bin/zorblin")));
    // Only writing is left to the owner: the file exists with valid content, but opening it for
    // reading fails.
    ASSERT_TRUE(QFile::setPermissions(entry().filePath(), QFileDevice::WriteOwner));
    EXPECT_FALSE(entry().isEnabled());
}

TEST_F(AutostartEntryTest, AnUnwritableDirectoryFailsAndLeavesTheEntryOff)
{
    // A file where the autostart directory should be: no user can write beneath it.
    ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("config"))));
    QFile blocker(directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(entry().enable(QStringLiteral("/usr/bin/zorblin")));
    EXPECT_FALSE(entry().isEnabled());
}

// Two layers apply in turn: one backslash in the path becomes two by quoting and four by the
// string escape, written as eight in the literal here. A line break is changed by the second layer
// alone and so gets a single backslash. Quotes appear only when needed; doubling a percent sign
// does not call for them.
TEST(AutostartEntry, QuotesTheProgramAsTheExecRulesAsk)
{
    struct Case
    {
        QString program;
        QString exec;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin/zorblin"), QStringLiteral("/usr/bin/zorblin")},
        {QStringLiteral("/home/ann/My Apps/zorblin"), QStringLiteral("\"/home/ann/My Apps/zorblin\"")},
        {QStringLiteral("/opt/it's/zorblin"), QStringLiteral("\"/opt/it's/zorblin\"")},
        // Inside quotes `"`, "`", "$" and "\" take a backslash, which the string escape doubles.
        {QStringLiteral("/opt/a$b/zorblin"), QStringLiteral("\"/opt/a\\\\$b/zorblin\"")},
        {QStringLiteral("/opt/say \"hi\"/zorblin"), QStringLiteral("\"/opt/say \\\\\"hi\\\\\"/zorblin\"")},
        {QStringLiteral("/opt/back\\slash/zorblin"), QStringLiteral("\"/opt/back\\\\\\\\slash/zorblin\"")},
        {QStringLiteral("/opt/`cmd`/zorblin"), QStringLiteral("\"/opt/\\\\`cmd\\\\`/zorblin\"")},
        // A field code would be replaced; a literal percent sign is doubled.
        {QStringLiteral("/opt/100%/zorblin"), QStringLiteral("/opt/100%%/zorblin")},
        {QStringLiteral("/opt/100% sure/zorblin"), QStringLiteral("\"/opt/100%% sure/zorblin\"")},
        {QStringLiteral("/opt/line\nbreak/zorblin"), QStringLiteral("\"/opt/line\\nbreak/zorblin\"")},
        {QStringLiteral("/opt/ünïcode/zorblin"), QStringLiteral("/opt/ünïcode/zorblin")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.program.toStdString());
        EXPECT_EQ(AutostartEntry::execValue(test.program), test.exec);
    }
}

TEST_F(AutostartEntryTest, AProgramPathWithSpacesIsWrittenQuoted)
{
    ASSERT_TRUE(entry().enable(QStringLiteral("/home/ann/My Apps/zorblin")));
    EXPECT_TRUE(writtenEntry().contains(QStringLiteral("\nExec=\"/home/ann/My Apps/zorblin\"\n")));
    EXPECT_TRUE(entry().isEnabled());
}

TEST(AutostartEntry, LivesInTheConfigurationHomesAutostartDirectory)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QTemporaryDir home;
    // The environment belongs to the whole process, so the old value is put back before the result
    // is checked and later tests do not see the temporary path.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString directory = AutostartEntry::standardDirectory();
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(directory, home.path() + QStringLiteral("/autostart"));
}
