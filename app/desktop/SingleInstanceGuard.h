#pragma once

#include <QObject>

#include <functional>

// Keeps one Zorblin per user session: the first instance owns a name on the session bus, and a
// later one asks it to show its pet instead of starting a second pet.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.zorblin.Zorblin")

public:
    static inline const QString serviceName = QStringLiteral("io.github.zorblin.Zorblin");
    static inline const QString objectPath = QStringLiteral("/io/github/zorblin/Zorblin");

    explicit SingleInstanceGuard(QObject *parent = nullptr);

    // True when this process may run as the one instance: it now owns the name, or there is no
    // session bus to coordinate on. False when another instance answered and was told to show
    // its pet.
    [[nodiscard]] bool claim();

    void setOnShowPetRequested(std::function<void()> handler) { m_onShowPetRequested = std::move(handler); }

public slots:
    Q_SCRIPTABLE void ShowPet();

private:
    std::function<void()> m_onShowPetRequested;
};
