#pragma once

#include "app/petview/PetAnimationTimeline.h"
#include "app/petwindow/PetWindowContent.h"
#include "app/petwindow/PressGesture.h"
#include "core/ClockCallback.h"
#include "core/LocalizedStrings.h"
#include "core/PetAsset.h"
#include "platform/MainThreadTask.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BubbleView;
class PetDisplayState;
class PetStateMachine;
class SettingsStore;

// The whole content of the pet window: the current animation frame of the pet in its square,
// and above it the speech bubble while the state machine holds a text and its time has not run
// out. It reads the settings, the state machine and the display state and changes none of
// them; clicks leave it only through its callbacks.
class PetView : public QWidget, public PetWindowContent
{
    Q_OBJECT

public:
    static constexpr double kPetSideAtScaleOne = 128.0;
    static constexpr double kBubblePetSpacing = 8.0;
    static constexpr double kPadding = 12.0;

    // Where the view's time comes from; tests pass a fake clock and map the waits onto it.
    struct Timing
    {
        ClockCallback clock;
        MainThreadTask::SleepTiming bubbleSleep;
        PetAnimationTimeline::TimerTiming frameTimer;
    };

    PetView(SettingsStore &settings, PetStateMachine &stateMachine, PetDisplayState &displayState,
        std::function<void()> onDismissReminder, std::function<void()> onPetTap, LocalizedStrings strings,
        PetAsset petAsset, Timing timing = {}, QWidget *parent = nullptr);
    ~PetView() override;

    // A right click on the pet, with the pointer's global position, for the pet's menu.
    void setOnContextMenuRequested(std::function<void(QPoint globalPosition)> onContextMenuRequested);
    // With a handler, a rest reminder's bubble offers "Later" beside "I'm back!".
    void setOnSnoozeReminder(std::function<void()> onSnoozeReminder);

    [[nodiscard]] QRegion interactiveRegion() const override;
    [[nodiscard]] QRegion dragRegion() const override;
    [[nodiscard]] QString drawnShapeKey() const override;
    [[nodiscard]] std::optional<FramePart> framePart() const override;
    // The bubble is the part drawn translucent; the pet's pixels are opaque either way.
    void setCompositing(bool compositing) override;

    // The square the pet is drawn in (transparent pixels included), in view coordinates.
    [[nodiscard]] QRectF petSquare() const { return m_petSquare; }
    [[nodiscard]] double effectivePetScale() const;
    [[nodiscard]] const QString &frameName() const { return m_timeline.frameName(); }
    [[nodiscard]] const PetAnimationTimeline &timeline() const { return m_timeline; }

    // The bubble while it is drawn; null otherwise.
    [[nodiscard]] BubbleView *shownBubble() const;
    // False once the bubble's time ran out; true again with the next text.
    [[nodiscard]] bool isBubbleVisible() const { return m_isBubbleVisible; }

    [[nodiscard]] static bool shouldFaceLeft(QStringView frameName);

    // The padded stack at its ideal size.
    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The pet square or the bubble moved, appeared or went.
    void interactiveRegionChanged();
    // What is drawn changed shape or content, so drawnShapeKey() names something new.
    void drawnShapeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Layout
    {
        QRectF petSquare;
        std::optional<QRect> bubbleGeometry;
        QSizeF contentSize;
    };

    [[nodiscard]] Layout computeLayout() const;
    [[nodiscard]] bool shouldShowBubble() const;
    [[nodiscard]] QString localizedBubbleText(const QString &fallback) const;
    [[nodiscard]] std::optional<QString> reminderBubbleButtonTitle() const;
    [[nodiscard]] std::optional<QString> reminderBubbleSnoozeTitle() const;
    [[nodiscard]] bool drawsPlaceholderMirrored() const;

    void handleStateChanged();
    void handlePreferencesChanged();
    void handleFrameChanged();
    void scheduleBubbleAutoHide();
    void refreshBubble();
    void relayout();
    // Returns the part of the pet square the new frame changes.
    QRect prepareFrame();
    void dismissReminder();
    void handlePetTap();
    void announceDrawnShape();

    SettingsStore &m_settings;
    PetStateMachine &m_stateMachine;
    PetDisplayState &m_displayState;
    std::function<void()> m_onDismissReminder;
    std::function<void()> m_onPetTap;
    std::function<void(QPoint)> m_onContextMenuRequested;
    std::function<void()> m_onSnoozeReminder;
    LocalizedStrings m_strings;
    PetAsset m_petAsset;
    QString m_sheetShapeKey;
    Timing m_timing;
    PetAnimationTimeline m_timeline;

    bool m_isBubbleVisible = true;
    bool m_hasAppeared = false;
    MainThreadTask m_bubbleHideTask;
    BubbleView *m_bubble = nullptr;

    QRectF m_petSquare;
    std::optional<QRect> m_bubbleGeometry;
    QSizeF m_contentSize;
    QString m_announcedShapeKey;
    // The sheet cell drawn now, so a frame change repaints only the pixels that differ; null
    // while the placeholder cat is drawn.
    QImage m_shownFrame;

    // A left press on the pet that has not moved the drag distance yet.
    PressGesture m_press;
};
