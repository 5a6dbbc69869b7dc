#pragma once

#include "app/desktop/InstanceRequest.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <functional>

// Keeps one Zorblin per user session: the first instance owns a name on the session bus and
// takes the requests of later command lines there; a later start hands its request over
// instead of starting a second pet. Only callers of the same user are served.
class SingleInstanceGuard : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.zorblin.Zorblin")

public:
    static inline const QString defaultServiceName = QStringLiteral("io.github.zorblin.Zorblin");
    static inline const QString objectPath = QStringLiteral("/io/github/zorblin/Zorblin");
    static inline const QString interfaceName = QStringLiteral("io.github.zorblin.Zorblin");

    explicit SingleInstanceGuard(QDBusConnection bus = QDBusConnection::sessionBus(),
        QString serviceName = defaultServiceName, QObject *parent = nullptr);

    // True when this process may run as the one instance: it now owns the name, or there is no
    // session bus to coordinate on. False when another instance answered and took `request`.
    [[nodiscard]] bool claim(InstanceRequest request = InstanceRequest::showPet);

    void setOnRequest(std::function<void(InstanceRequest)> handler) { m_onRequest = std::move(handler); }

public slots:
    Q_SCRIPTABLE void ShowPet();
    Q_SCRIPTABLE void HidePet();
    Q_SCRIPTABLE void OpenSettings();
    Q_SCRIPTABLE void Quit();
    Q_SCRIPTABLE void SetLowerDistractionMode(bool enabled);
    Q_SCRIPTABLE void ToggleLowerDistractionMode();
    Q_SCRIPTABLE void RemindRestNow();

private:
    void handle(InstanceRequest request);
    [[nodiscard]] bool callerIsThisUser();

    QDBusConnection m_bus;
    QString m_serviceName;
    std::function<void(InstanceRequest)> m_onRequest;
};
