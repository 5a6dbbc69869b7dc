#pragma once

#include <QString>

// Zorblin's entry in the user's XDG autostart directory ($XDG_CONFIG_HOME/autostart). The file
// is the only record of whether Zorblin starts at login: whatever edits it, its contents count.
class AutostartEntry
{
public:
    static inline const QString fileName = QStringLiteral("zorblin.desktop");

    explicit AutostartEntry(QString directory = standardDirectory());

    [[nodiscard]] static QString standardDirectory();
    [[nodiscard]] QString filePath() const;

    // Whether the entry is there and starts Zorblin at login: a desktop entry not switched off
    // with Hidden=true or X-GNOME-Autostart-enabled=false. Anything unreadable or odd is off.
    [[nodiscard]] bool isEnabled() const;
    // Writes an entry that starts `program`; false when it could not be written.
    [[nodiscard]] bool enable(const QString &program) const;
    // Removes the entry; false when it is still there.
    [[nodiscard]] bool disable() const;

    // `program` as the whole value of an Exec key: quoted where the Desktop Entry rules ask for
    // it, then escaped as a string value.
    [[nodiscard]] static QString execValue(const QString &program);

private:
    QString m_directory;
};
