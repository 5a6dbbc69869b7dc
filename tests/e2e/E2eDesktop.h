#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>

// A desktop an end-to-end session runs the program on: an X11 window manager on the session's
// own Xvfb, or a headless Wayland compositor that starts its own XWayland, with the settings it
// needs to run inside the session alone (two or more workspaces, nothing from the machine's user).
class E2eDesktop
{
public:
    enum class Kind
    {
        openbox,
        xfwm4,
        mutterX11,
        kwinX11,
        mutterWayland,
        kwinWayland
    };

    explicit E2eDesktop(Kind kind = Kind::openbox)
        : m_kind(kind)
    { }

    // Every desktop the first-launch scenario runs on.
    [[nodiscard]] static QList<E2eDesktop> matrix();

    [[nodiscard]] Kind kind() const { return m_kind; }
    // Letters, digits and underscores only, so it can name a test.
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString program() const;
    // Whether it runs its own XWayland instead of managing the session's Xvfb.
    [[nodiscard]] bool isWayland() const;
    // `probe` is a command a Wayland compositor starts once its XWayland is up and ends with
    // itself; an X11 window manager has no use for it.
    [[nodiscard]] QStringList arguments(const QString &configurationHome, QSize screen, const QStringList &probe) const;
    // Files under XDG_CONFIG_HOME, with their contents.
    [[nodiscard]] QList<std::pair<QString, QByteArray>> configurationFiles() const;
    [[nodiscard]] QList<std::pair<QString, QString>> environment() const;
    [[nodiscard]] quint32 desktopCount() const;

private:
    Kind m_kind;
};
