#pragma once

#include "E2eSession.h"
#include "PetSheet.h"

#include <gtest/gtest.h>

#include <QJsonValue>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What every scenario needs: a session of its own, the pet's window found by the program's
// process id, its frame in both coordinate systems, the frame of the pet that is drawn, and real
// clicks and keys.
class ZorblinE2eTest : public ::testing::Test
{
public:
    // Desktop frames (origin bottom-left, y up) as the X server places windows, and back.
    [[nodiscard]] static QRect screenRect(const QRectF &desktopFrame);
    [[nodiscard]] static QString frameText(const QRect &screenRect);
    [[nodiscard]] static std::optional<QRectF> rectFromFrameText(const QString &text);
    // Where the pet's square lies in its window while no bubble is shown.
    [[nodiscard]] static QRect petSquare(const QRect &window, double scale);

protected:
    static constexpr auto kStartBound = std::chrono::seconds(60);
    static constexpr auto kReactionBound = std::chrono::seconds(10);
    static constexpr int kCodedCellSide = 16;

    void SetUp() override;
    // The desktop the session runs; openbox unless a test asks for another.
    [[nodiscard]] virtual E2eDesktop desktop() const { return E2eDesktop(); }
    // The session's screens; one of the default size unless a test asks for others.
    [[nodiscard]] virtual E2eScreens screens() const
    {
        return E2eScreens(QSize(E2eSession::kScreenWidth, E2eSession::kScreenHeight));
    }
    // What offers a tray when the session starts; a StatusNotifier host unless a test asks otherwise.
    [[nodiscard]] virtual E2eSession::Tray sessionTray() const { return E2eSession::Tray::statusNotifier; }
    void TearDown() override;

    [[nodiscard]] E2eSession &session() const { return *m_session; }

    // The viewable window of `instance` with this title.
    [[nodiscard]] std::optional<xcb_window_t> viewableWindow(
        const ZorblinInstance &instance, const QString &title) const;
    [[nodiscard]] std::optional<xcb_window_t> waitForWindow(
        const ZorblinInstance &instance, const QString &title, std::chrono::milliseconds bound = kStartBound) const;
    [[nodiscard]] std::optional<xcb_window_t> waitForPetWindow(
        const ZorblinInstance &instance, std::chrono::milliseconds bound = kStartBound) const;
    [[nodiscard]] QRect geometryOf(xcb_window_t window) const;
    [[nodiscard]] bool waitForGeometry(
        xcb_window_t window, const QRect &expected, std::chrono::milliseconds bound) const;
    // The pet window of `instance` once it stands at `frame` and shows an idle frame of the coded
    // pet; each step that does not come is a failure of its own.
    [[nodiscard]] std::optional<xcb_window_t> waitForIdleCodedPet(
        const ZorblinInstance &instance, const QRect &frame) const;
    // An ordinary program's window with its top-left corner at `topLeft`, focused by a click, for
    // the pet to float over.
    [[nodiscard]] std::optional<xcb_window_t> openFocusedWindow(const QPoint &topLeft) const;

    // The coded pet `id` named `displayName` in the user's pets directory.
    void installCodedPet(const QString &id, const QString &displayName) const;
    [[nodiscard]] std::optional<PetSheet::Cell> shownCell(const QRect &square) const;
    // Waits until the pet in `square` shows a cell `accept` takes; every cell seen goes to `seen`.
    [[nodiscard]] std::optional<PetSheet::Cell> waitForCell(const std::function<QRect()> &square,
        const std::function<bool(const PetSheet::Cell &)> &accept, std::chrono::milliseconds bound,
        QList<PetSheet::Cell> *seen = nullptr) const;

    // Moves the pointer and waits until the server has it there.
    [[nodiscard]] bool movePointer(const QPoint &point) const { return session().input().moveTo(point); }
    [[nodiscard]] bool clickAt(const QPoint &point, int button = X11Input::kLeftButton) const
    {
        return session().input().click(point, button);
    }
    [[nodiscard]] bool pressKeys(const QStringList &keys) const { return session().input().pressKeys(keys); }

    // Opens the pet's own menu with a right click and waits for it to show; its window.
    [[nodiscard]] std::optional<xcb_window_t> openPetMenu(const QPoint &onPet) const;
    [[nodiscard]] bool waitForStored(
        const QString &key, const QJsonValue &value, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    [[nodiscard]] bool waitForTray(const QString &previousService = QString()) const;
    // Opens Settings from the tray menu and waits until its window has the focus.
    [[nodiscard]] std::optional<xcb_window_t> openSettingsFromTray(const ZorblinInstance &instance) const;

    // A fault once seen: the program took a freshly shown window to be at the top-left corner
    // of the screen, stored that frame and moved or resized from there.
    [[nodiscard]] static bool atFaultCorner(const QRect &screenRect) { return screenRect.topLeft() == QPoint(0, 0); }
    // A stored frame that is not where the window is shown: the fault when it is that corner,
    // a failure otherwise.
    void noteStoredFrameFault(const QRect &shown);
    // The fault is fixed; seeing its signature again is a regression, so it fails the test.
    void noteFault(const QString &what)
    {
        ADD_FAILURE() << "the window was taken to be at the top-left corner: " << what.toStdString();
        m_knownFaults.append(what);
    }
    [[nodiscard]] bool hasKnownFault() const { return !m_knownFaults.isEmpty(); }
    [[nodiscard]] QString knownFaults() const;

private:
    std::unique_ptr<E2eSession> m_session;
    QStringList m_knownFaults;
};

// Ends a scenario whose other checks all ran: reported program faults turn it into a skip.
#define ZORBLIN_E2E_FINISH()                                                                                           \
    do {                                                                                                               \
        if (hasKnownFault()) {                                                                                         \
            GTEST_SKIP() << knownFaults().toStdString();                                                               \
        }                                                                                                              \
    } while (false)
