/*
 * Keeps a desktop file in the autostart directory and treats its text as the only state: nothing
 * is cached, so isEnabled reads the disk on each call. enable replaces the whole file, with the
 * Exec value built by execValue, and disable removes it. isEnabled looks at the off switches in
 * the main group but not at Exec, so an entry naming another program path still counts as enabled.
 */
#include "app/desktop/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringView>

#include <algorithm>

namespace {

// An entry is a dozen short lines; anything far larger is not one.
constexpr qint64 kLargestEntryBytes = 64 * 1024;

const QString kMainGroup = QStringLiteral("Desktop Entry");

// The characters after which an Exec argument must be quoted.
bool isReserved(QChar character)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(character);
}

// Inside double quotes these four take a backslash.
bool needsEscapeInQuotes(QChar character)
{
    return character == QLatin1Char('"') || character == QLatin1Char('`') || character == QLatin1Char('$')
        || character == QLatin1Char('\\');
}

// The outer of the two escaping layers. It also doubles the backslashes that quoting has added, so
// it has to run last.
QString escapedAsString(const QString &text)
{
    QString escaped;
    for (const QChar character : text) {
        if (character == QLatin1Char('\\')) {
            escaped += QStringLiteral("\\\\");
        } else if (character == QLatin1Char('\n')) {
            escaped += QStringLiteral("\\n");
        } else if (character == QLatin1Char('\t')) {
            escaped += QStringLiteral("\\t");
        } else if (character == QLatin1Char('\r')) {
            escaped += QStringLiteral("\\r");
        } else {
            escaped += character;
        }
    }
    return escaped;
}

// Keys must match exactly, values in any case: Hidden=TRUE switches off, hidden=true does not.
bool isSwitchedOff(QStringView key, QStringView value)
{
    return (key == QLatin1String("Hidden") && value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        || (key == QLatin1String("X-GNOME-Autostart-enabled")
            && value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

} // namespace

AutostartEntry::AutostartEntry(QString directory)
    : m_directory(std::move(directory))
{ }

QString AutostartEntry::standardDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString AutostartEntry::filePath() const
{
    return QDir(m_directory).filePath(fileName);
}

bool AutostartEntry::isEnabled() const
{
    // Only a regular file is opened: a pipe there would never end a read.
    const QFileInfo info(filePath());
    // isFile follows links, so a link to a regular file is read as well. An empty file passes here
    // but has no main group, and so is off.
    if (!info.isFile() || info.size() > kLargestEntryBytes) {
        return false;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The read is bounded again, in case the file has grown since its size was checked.
    const QString text = QString::fromUtf8(file.read(kLargestEntryBytes));
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QStringView rawLine : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Cuts off the brackets: "[Desktop Entry]" has 15 characters, and the 13 from index 1
            // are the name. Any other group header clears inMainGroup, so a Hidden key in an
            // action group is ignored.
            inMainGroup = line.mid(1, line.size() - 2) == kMainGroup;
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype separator = line.indexOf(QLatin1Char('='));
        // Lines without "=" (-1) or with nothing before it (0) are passed over. The first off
        // switch decides; a later line cannot turn the entry on again.
        if (inMainGroup && separator > 0
            && isSwitchedOff(line.left(separator).trimmed(), line.mid(separator + 1).trimmed())) {
            return false;
        }
    }
    return sawMainGroup;
}

bool AutostartEntry::enable(const QString &program) const
{
    if (!QDir().mkpath(m_directory)) {
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader sees the
    // old entry or the new one, never half of one.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Zorblin\n"
                                         "Comment=A pixel-art kitten on your desktop that reminds you to rest\n"
                                         "Exec=%1\n"
                                         "Icon=zorblin\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(program));
    // The result needs no check here: QSaveFile remembers a failed write and commit then returns
    // false.
    file.write(entry.toUtf8());
    return file.commit();
}

bool AutostartEntry::disable() const
{
    const QString path = filePath();
    // A failed removal is not an error in itself, since a file that was never there counts as
    // disabled. What is left on disk decides.
    QFile::remove(path);
    // exists follows links and is false for a dangling one, which isSymLink still finds.
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

// The order of the steps matters. /opt/a$b contains a reserved character, so quoting gives
// "/opt/a\$b" and string escaping then "/opt/a\\$b".
QString AutostartEntry::execValue(const QString &program)
{
    QString argument = program;
    // Field codes start with "%"; a literal one is doubled.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty argument needs the quotes too, or it would vanish from the line.
    if (argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), isReserved)) {
        QString quoted = QStringLiteral("\"");
        for (const QChar character : argument) {
            if (needsEscapeInQuotes(character)) {
                quoted += QLatin1Char('\\');
            }
            quoted += character;
        }
        argument = quoted + QLatin1Char('"');
    }
    return escapedAsString(argument);
}
