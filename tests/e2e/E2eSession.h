#pragma once

#include "TrayMenu.h"
#include "X11Client.h"
#include "ZorblinInstance.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <list>
#include <memory>
#include <optional>

// Everything one test runs the program in, and nothing shared with another test: an X server of
// its own with a window manager, a private session bus with a notification recorder and a tray,
// and a temporary home with its XDG directories. Every process it starts is ended by its
// process id when the session goes, and dies with the test process if that dies first.
class E2eSession
{
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 800;

    explicit E2eSession(QString name);
    ~E2eSession();

    E2eSession(const E2eSession &) = delete;
    E2eSession &operator=(const E2eSession &) = delete;

    // Starts the X server, the window manager, the bus, the recorder and the tray.
    [[nodiscard]] bool start();
    [[nodiscard]] const QString &error() const { return m_error; }
    // Keeps the temporary directory (logs, records) after the session, for a failed test.
    void keepFiles();
    [[nodiscard]] QString path() const { return m_directory.path(); }

    [[nodiscard]] QString homePath() const;
    [[nodiscard]] QString petsPath() const;
    [[nodiscard]] QString defaultsFilePath() const;
    [[nodiscard]] QString display() const { return m_display; }

    [[nodiscard]] X11Client &x11() const { return *m_x11; }
    [[nodiscard]] TrayMenu &tray() const { return *m_tray; }

    // A new run of the program (the one built here, or another copy of it), owned by the session.
    ZorblinInstance &launch();
    ZorblinInstance &launch(const QString &program);
    [[nodiscard]] const QList<ZorblinInstance *> instances() const;

    // Real input through the XTEST extension, as a person's pointer and keyboard give it.
    [[nodiscard]] bool xdotool(const QStringList &arguments) const;
    // Starts an ordinary program on the display (a window for the pet to float over).
    [[nodiscard]] bool startClient(const QString &program, const QStringList &arguments);

    [[nodiscard]] QJsonObject defaults() const;
    [[nodiscard]] std::optional<QString> storedString(const QString &key) const;
    [[nodiscard]] bool writeDefaults(const QJsonObject &values) const;
    [[nodiscard]] bool writeDefaultsFile(const QByteArray &contents) const;

    // Every notice the recording service received, in order.
    [[nodiscard]] QList<QJsonObject> notifications() const;

    // Writes what the screen shows to the artefacts directory as <test>-<label>.png.
    QString saveScreenshot(const QString &label) const;

private:
    QProcess *startHelper(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
        const QString &logName);
    [[nodiscard]] std::optional<QString> waitForFirstLine(const QString &file, QProcess *process) const;
    [[nodiscard]] QProcessEnvironment baseEnvironment() const;
    [[nodiscard]] QProcessEnvironment programEnvironment() const;
    bool fail(const QString &error);

    QString m_name;
    QTemporaryDir m_directory;
    QString m_error;
    QString m_display;
    QString m_busAddress;
    QString m_busConnectionName;
    // Helpers in start order; ended in reverse.
    QList<QProcess *> m_helpers;
    std::list<std::unique_ptr<ZorblinInstance>> m_instances;
    std::unique_ptr<X11Client> m_x11;
    std::unique_ptr<TrayMenu> m_tray;
};
