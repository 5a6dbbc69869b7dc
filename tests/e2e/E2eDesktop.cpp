#include "E2eDesktop.h"

namespace {

// Focus on new windows, as a person's openbox has it, and two desktops to switch between.
const QByteArray kOpenboxConfiguration = QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <desktops><number>2</number></desktops>
</openbox_config>
)");

const QByteArray kKwinConfiguration = QByteArrayLiteral("[Desktops]\nNumber=2\nRows=1\n");

// GNOME's workspaces are dynamic by default: an empty desktop has one, and the pet, on all of
// them, adds none.
const QByteArray kMutterConfiguration = QByteArrayLiteral("[org/gnome/mutter]\ndynamic-workspaces=false\n\n"
                                                          "[org/gnome/desktop/wm/preferences]\nnum-workspaces=2\n");

} // namespace

QList<E2eDesktop> E2eDesktop::matrix()
{
    return {E2eDesktop(Kind::openbox), E2eDesktop(Kind::xfwm4), E2eDesktop(Kind::mutterX11), E2eDesktop(Kind::kwinX11),
        E2eDesktop(Kind::mutterWayland), E2eDesktop(Kind::kwinWayland)};
}

QString E2eDesktop::name() const
{
    switch (m_kind) {
    case Kind::openbox:
        return QStringLiteral("openbox");
    case Kind::xfwm4:
        return QStringLiteral("xfwm4");
    case Kind::mutterX11:
        return QStringLiteral("mutter_x11");
    case Kind::kwinX11:
        return QStringLiteral("kwin_x11");
    case Kind::mutterWayland:
        return QStringLiteral("mutter_wayland");
    case Kind::kwinWayland:
        return QStringLiteral("kwin_wayland");
    }
    return {};
}

QString E2eDesktop::program() const
{
    switch (m_kind) {
    case Kind::openbox:
        return QStringLiteral("openbox");
    case Kind::xfwm4:
        return QStringLiteral("xfwm4");
    case Kind::mutterX11:
    case Kind::mutterWayland:
        return QStringLiteral("mutter");
    case Kind::kwinX11:
        return QStringLiteral("kwin_x11");
    case Kind::kwinWayland:
        return QStringLiteral("kwin_wayland");
    }
    return {};
}

bool E2eDesktop::isWayland() const
{
    return m_kind == Kind::mutterWayland || m_kind == Kind::kwinWayland;
}

QStringList E2eDesktop::arguments(const QString &configurationHome, QSize screen, const QStringList &probe) const
{
    switch (m_kind) {
    case Kind::openbox:
        return {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
            configurationHome + QStringLiteral("/openbox/rc.xml")};
    case Kind::xfwm4:
        // Without its compositor, as XFCE runs on many machines: the pet then takes its shape.
        return {QStringLiteral("--compositor=off")};
    case Kind::mutterX11:
        return {QStringLiteral("--x11"), QStringLiteral("--sm-disable")};
    case Kind::kwinX11:
        return {};
    case Kind::mutterWayland:
        return QStringList {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                   QStringLiteral("--virtual-monitor"),
                   QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), QStringLiteral("--")}
        + probe;
    case Kind::kwinWayland:
        // The session command is one line that kwin splits like a shell.
        return {QStringLiteral("--virtual"), QStringLiteral("--xwayland"), QStringLiteral("--width"),
            QString::number(screen.width()), QStringLiteral("--height"), QString::number(screen.height()),
            QStringLiteral("--no-lockscreen"), QStringLiteral("--no-global-shortcuts"),
            QStringLiteral("--no-kactivities"), QStringLiteral("--exit-with-session"), probe.join(QLatin1Char(' '))};
    }
    return {};
}

QList<std::pair<QString, QByteArray>> E2eDesktop::configurationFiles() const
{
    switch (m_kind) {
    case Kind::openbox:
        return {{QStringLiteral("openbox/rc.xml"), kOpenboxConfiguration}};
    case Kind::kwinX11:
    case Kind::kwinWayland:
        return {{QStringLiteral("kwinrc"), kKwinConfiguration}};
    case Kind::mutterX11:
    case Kind::mutterWayland:
        return {{QStringLiteral("glib-2.0/settings/keyfile"), kMutterConfiguration}};
    case Kind::xfwm4:
        // Its defaults (four workspaces) stand when no settings daemon answers on the bus.
        return {};
    }
    return {};
}

QList<std::pair<QString, QString>> E2eDesktop::environment() const
{
    switch (m_kind) {
    case Kind::mutterX11:
    case Kind::mutterWayland:
        // Settings from the file above instead of the machine's settings daemon.
        return {{QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile")}};
    case Kind::kwinWayland:
        // Software painting, lighter than OpenGL on a machine without a GPU.
        return {{QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q")}};
    case Kind::openbox:
    case Kind::xfwm4:
    case Kind::kwinX11:
        return {};
    }
    return {};
}

quint32 E2eDesktop::desktopCount() const
{
    return m_kind == Kind::xfwm4 ? 4 : 2;
}
