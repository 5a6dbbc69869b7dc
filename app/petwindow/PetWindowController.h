#pragma once

#include "app/petwindow/DesktopCoordinates.h"
#include "app/petwindow/FrameSaveThrottle.h"
#include "app/petwindow/PetWindowGeometry.h"
#include "app/petwindow/ScreenChangeWatcher.h"
#include "core/ClockCallback.h"
#include "core/PetMovementDirection.h"
#include "platform/MainThreadTask.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class DefaultsStore;
class PetWindow;
class ScreenLayout;
class QWidget;

// Owns the one floating pet window: creates it on first show around the content its owner
// builds, sizes it from the pet scale, places it where it was left (or at the bottom-right of
// the main screen), keeps it inside the visible area, remembers its frame, reports every move
// the user makes with its horizontal direction, steps it sideways for automatic runs and
// enlarges it for the rest-blocking overlay. The window's size always follows from the pet scale
// (or from the overlay while it is up): a size given by anyone else is neither kept nor stored,
// and a stored frame gives only its origin. The user's moves are saved at most every quarter of
// a second while they keep coming, and at once when the pointer lets go. Frames are in desktop
// coordinates (points, origin at the bottom-left of the primary screen, y upward). Everything
// runs on the main thread.
class PetWindowController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kDefaultFrameDefaultsKey = QStringLiteral("window.pet.frame");
    // A horizontal move counts as a movement when it is longer than this.
    static constexpr double kMovementThresholdPoints = 0.5;

    // Builds the content of a new window; the window takes ownership of it.
    using RootViewFactory = std::function<QWidget *()>;

    // `clock` (seconds; a steady one by default) times the saves of moves; `saveTimerTiming` maps
    // the wait for a waiting save to the real one.
    explicit PetWindowController(DefaultsStore &defaults, QString frameDefaultsKey = kDefaultFrameDefaultsKey,
        std::shared_ptr<const ScreenLayout> screenLayout = {}, ClockCallback clock = {},
        MainThreadTask::SleepTiming saveTimerTiming = {}, QObject *parent = nullptr);
    ~PetWindowController() override;

    PetWindowController(const PetWindowController &) = delete;
    PetWindowController &operator=(const PetWindowController &) = delete;

    // The pet window, or null while there is none.
    [[nodiscard]] PetWindow *window() const { return m_window.data(); }
    // The window's frame, absent while there is no window: where the window is, at the size
    // the controller gave it.
    [[nodiscard]] std::optional<QRectF> windowFrame() const;

    // Called after every move of the window that the controller did not make itself.
    std::function<void(PetMovementDirection)> onMoved;

    // Creates and shows the window if there is none (`makeRootView` is called only then);
    // otherwise brings the existing one to the front.
    void show(const RootViewFactory &makeRootView, double scale);
    // Takes the window off screen; it and its observers remain.
    void hide();
    // Saves the frame, closes the window and forgets it.
    void close();
    // Writes the current frame to the store at once, unless a frame change of the controller's
    // own or the overlay is in progress; then only a frame of the user's moves still waiting.
    void saveFrame();
    // Resizes the window for a new pet scale, keeping its bottom-left corner, and saves. While
    // the overlay is up the window keeps the overlay's frame.
    void updateScale(double scale);
    // Enlarges and centres the window; returns the pet scale that fills it (1 without window).
    double presentBlockingOverlay(int scalePercent);
    // Puts the window back at the bottom-left corner it had before the overlay, at the size of
    // `scale` (the default frame for it when no earlier frame was remembered).
    void restoreFromBlockingOverlay(double scale);
    // Forgets the stored frame and moves the window to the default frame.
    void resetPosition(double scale);
    // Moves the window sideways (negative: left), stopping at the edges of the visible frame.
    void moveHorizontally(double points);
    // After the screens changed: brings the window back inside the visible frame of its screen,
    // or of a remaining one when its screen is gone, and stores where it is now. Runs by itself
    // whenever Qt's screens change; the overlay follows through `screensChanged`.
    void followScreens();

signals:
    // The screens changed and the window followed them; an overlay that is up should be laid
    // out again on the window's screen.
    void screensChanged();

private:
    [[nodiscard]] PetWindowGeometry geometry() const;
    [[nodiscard]] std::optional<qsizetype> windowScreen(const PetWindowGeometry &geometry) const;
    // The stored frame's origin with the size of `scale`, held inside the visible area.
    [[nodiscard]] std::optional<QRectF> restoredFrame(double scale) const;
    void setWindowFrame(const QRectF &frame);
    // Every write of the frame goes through here.
    void storeFrame(const QRectF &frame);
    // Saves the frame after a move of the user's: at once, or when the throttle lets it.
    void saveMovedFrame();
    void writeWaitingFrame();
    void armFrameSaveTimer();
    void handleFrameSaveTimer();
    void place(const QRect &windowGeometry);
    void observe(PetWindow *window);
    void removeObservers();
    void handleMove();
    void handleResize();
    void handleDrag(QPoint topLeft);
    void handleDragEnd();
    [[nodiscard]] PetMovementDirection movementDirection(const std::optional<QRectF> &from, const QRectF &to);
    void performProgrammaticFrameChange(const std::function<void()> &change);
    void windowWillClose(PetWindow *closing);
    [[nodiscard]] bool isOwnWindowGeometry() const;

    QPointer<PetWindow> m_window;
    DefaultsStore &m_defaults;
    QString m_frameDefaultsKey;
    std::shared_ptr<const ScreenLayout> m_screenLayout;
    QList<QMetaObject::Connection> m_observerTokens;
    std::optional<QRectF> m_preBlockingFrame;
    bool m_isBlockingOverlayActive = false;
    bool m_isProgrammaticFrameChange = false;
    std::optional<QRectF> m_lastObservedFrame;
    PetMovementDirection m_lastMovementDirection = PetMovementDirection::right;
    // Window rectangles the controller set itself since the user last moved the window. The
    // window manager's word of such a change can come after the guard above is lifted; a
    // window that reports one of these rectangles is where the controller put it.
    QList<QRect> m_ownWindowGeometries;
    // The window's size as the controller last placed it (Qt's points): from the pet scale, or
    // from the overlay while it is up.
    QSize m_windowSize;
    // The conversion the remembered frames are in: the desktop's origin moves with the primary
    // screen.
    DesktopCoordinates m_followedCoordinates;
    ScreenChangeWatcher m_screenWatcher;
    ClockCallback m_clock;
    FrameSaveThrottle m_frameSaveThrottle;
    MainThreadTask::SleepTiming m_frameSaveTimerTiming;
    // Armed only while a frame waits to be saved.
    QTimer m_frameSaveTimer;
};
