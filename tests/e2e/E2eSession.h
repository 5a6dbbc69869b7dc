#pragma once

#include "E2eDesktop.h"
#include "E2eScreens.h"
#include "TrayMenu.h"
#include "ZorblinInstance.h"
#include "tests/support/X11Input.h"
#include "tests/support/X11Probe.h"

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
// its own with a window manager (Xvfb, or the XWayland of a headless Wayland compositor), a
// private session bus with a notification recorder and a tray,
// and a temporary home with its XDG directories. Every process it starts is ended by its
// process id when the session goes, and dies with the test process if that dies first.
class E2eSession
{
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 800;

    // What offers the program a tray when the session starts.
    enum class Tray
    {
        // A StatusNotifier watcher and host on the bus.
        statusNotifier,
        // Nothing; an XEmbed tray may be started later.
        none
    };

    explicit E2eSession(QString name, E2eDesktop desktop = E2eDesktop(),
        E2eScreens screens = E2eScreens(QSize(kScreenWidth, kScreenHeight)), Tray tray = Tray::statusNotifier);
    ~E2eSession();

    E2eSession(const E2eSession &) = delete;
    E2eSession &operator=(const E2eSession &) = delete;

    // Starts the bus, the X server and the window manager (or the compositor and its XWayland),
    // the recorder and the tray.
    [[nodiscard]] bool start();
    [[nodiscard]] const QString &error() const { return m_error; }
    // Whether start() failed because the desktop cannot run here (not installed, or it does
    // not come up), not because of the session's own parts.
    [[nodiscard]] bool isDesktopUnavailable() const { return m_desktopUnavailable; }
    [[nodiscard]] const E2eDesktop &desktop() const { return m_desktop; }
    [[nodiscard]] const E2eScreens &screens() const { return m_screens; }
    // Keeps the temporary directory (logs, records) after the session, for a failed test.
    void keepFiles();
    [[nodiscard]] QString path() const { return m_directory.path(); }

    [[nodiscard]] QString homePath() const;
    [[nodiscard]] QString petsPath() const;
    [[nodiscard]] QString defaultsFilePath() const;
    [[nodiscard]] QString display() const { return m_display; }

    [[nodiscard]] X11Probe &x11() const { return *m_x11; }
    // Real input through the XTEST extension, as a person's pointer and keyboard give it.
    [[nodiscard]] const X11Input &input() const { return *m_input; }
    [[nodiscard]] TrayMenu &tray() const { return *m_tray; }

    // Starts an XEmbed system tray (it owns _NET_SYSTEM_TRAY_S0 and docks what asks).
    [[nodiscard]] bool startXembedTray();
    // The windows the XEmbed tray has docked (reparented into itself), in order.
    [[nodiscard]] QList<xcb_window_t> xembedDockedWindows() const;
    // Runs xrandr on the display to its end, as a user changing the monitors would.
    [[nodiscard]] bool xrandr(const QStringList &arguments) const;

    // A new run of the program (the one built here, or another copy of it), owned by the session.
    ZorblinInstance &launch();
    ZorblinInstance &launch(const QString &program);
    // The program built here with a command line, as a user types `zorblin <arguments>`.
    ZorblinInstance &launchWith(const QStringList &arguments);
    [[nodiscard]] const QList<ZorblinInstance *> instances() const;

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
    bool failUnavailable(const QString &error);
    [[nodiscard]] bool connectX11(const QString &display);
    [[nodiscard]] bool startXvfb();
    [[nodiscard]] bool setUpScreens();
    [[nodiscard]] bool startWindowManager();
    [[nodiscard]] bool startCompositor();
    [[nodiscard]] QString configurationHome() const;
    [[nodiscard]] QProcessEnvironment desktopEnvironment() const;

    QString m_name;
    E2eDesktop m_desktop;
    E2eScreens m_screens;
    Tray m_trayKind;
    bool m_desktopUnavailable = false;
    QTemporaryDir m_directory;
    QString m_error;
    QString m_display;
    QString m_waylandDisplay;
    QString m_busAddress;
    QString m_busConnectionName;
    // Helpers in start order; ended in reverse.
    QList<QProcess *> m_helpers;
    std::list<std::unique_ptr<ZorblinInstance>> m_instances;
    std::unique_ptr<X11Probe> m_x11;
    std::unique_ptr<X11Input> m_input;
    std::unique_ptr<TrayMenu> m_tray;
};
