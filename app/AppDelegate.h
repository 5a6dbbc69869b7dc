#pragma once

#include <QObject>

#include <memory>

class DefaultsStore;
class DiskImageCleanupPrompter;

// Receives the application's launch and termination.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(DefaultsStore &defaults, QObject *parent = nullptr);
    ~AppDelegate() override;

    AppDelegate(const AppDelegate &) = delete;
    AppDelegate &operator=(const AppDelegate &) = delete;

    void applicationDidFinishLaunching();
    // Posts the termination notice the runtime stops on.
    void applicationWillTerminate();

private:
    std::unique_ptr<DiskImageCleanupPrompter> m_diskImageCleanupPrompter;
};
