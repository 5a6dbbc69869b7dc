/*
 * Shows a pet's current animation frame with a speech bubble above it and turns presses on them
 * into callbacks. Changes of state, settings or scale lead to refreshBubble or relayout, which
 * measure the stack and store its geometry for painting and hit tests. A new frame goes through
 * prepareFrame, which keeps the sheet cell now drawn and reports what differs. Both paths end in
 * announceDrawnShape, which emits only when the text key of the picture has changed. A cancellable
 * task ends the bubble's time.
 */
#include "app/petview/PetView.h"

#include "app/petview/BubbleView.h"
#include "app/petview/PetDisplayState.h"
#include "app/petview/PetSpriteSheetFrameCache.h"
#include "app/petview/PetSpriteSheetView.h"
#include "app/petview/PixelCatPlaceholderView.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "core/SpriteFrameMapping.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringBuilder>

#include <algorithm>
#include <chrono>
#include <cmath>

// The initializers rely on the declaration order in the header: m_sheetShapeKey reads m_petAsset
// after the parameter was moved into it, and m_timeline takes its clock and timer from m_timing.
// Reordering those members would read them before they are built.
PetView::PetView(SettingsStore &settings, PetStateMachine &stateMachine, PetDisplayState &displayState,
    std::function<void()> onDismissReminder, std::function<void()> onPetTap, LocalizedStrings strings,
    PetAsset petAsset, Timing timing, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_stateMachine(stateMachine)
    , m_displayState(displayState)
    , m_onDismissReminder(std::move(onDismissReminder))
    , m_onPetTap(std::move(onPetTap))
    , m_strings(std::move(strings))
    , m_petAsset(std::move(petAsset))
    , m_sheetShapeKey(m_petAsset.spriteSheetURL ? m_petAsset.spriteSheetURL->toString() : QStringLiteral("cat"))
    , m_timing(std::move(timing))
    , m_timeline(
          stateMachine.state(), settings.preferences().lowerDistractionMode(), m_timing.clock, m_timing.frameTimer)
{
    // Only the pet and the bubble are drawn; the rest of the window stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);

    m_bubble = new BubbleView(
        QString(), std::nullopt, [this] { dismissReminder(); }, this);
    // The handler is looked up at the click, not here, so one set or replaced later through
    // setOnSnoozeReminder is the one that runs.
    m_bubble->setOnSnooze([this] {
        if (m_onSnoozeReminder) {
            m_onSnoozeReminder();
        }
    });
    m_bubble->hide();

    connect(&m_stateMachine, &PetStateMachine::stateChanged, this, &PetView::handleStateChanged);
    connect(&m_stateMachine, &PetStateMachine::bubbleTextChanged, this, &PetView::scheduleBubbleAutoHide);
    connect(&m_stateMachine, &PetStateMachine::activeReminderKindChanged, this, &PetView::scheduleBubbleAutoHide);
    connect(&m_settings, &SettingsStore::preferencesChanged, this, &PetView::handlePreferencesChanged);
    connect(&m_displayState, &PetDisplayState::petScaleOverrideChanged, this, &PetView::relayout);
    connect(&m_displayState, &PetDisplayState::bubbleRecalled, this, &PetView::scheduleBubbleAutoHide);
    connect(&m_timeline, &PetAnimationTimeline::frameNameChanged, this, &PetView::handleFrameChanged);
    // The sheet is decoded in the background; the placeholder cat is drawn until it is ready.
    connect(&PetSpriteSheetFrameCache::shared(), &PetSpriteSheetFrameCache::atlasDecoded, this,
        [this](const QUrl &decodedURL) {
            // A pet without a sheet holds no URL, which equals no decoded one, so sheets decoded
            // for other views leave this one alone.
            if (m_petAsset.spriteSheetURL == decodedURL) {
                handleFrameChanged();
            }
        });

    // The cell is cut before the first layout, so the key built inside refreshBubble already tells
    // whether a sheet cell or the cat is drawn. The returned area is of no use yet: the pet square
    // is still empty.
    prepareFrame();
    refreshBubble();
    m_announcedShapeKey = drawnShapeKey();
}

PetView::~PetView()
{
    // The waiting task captures this view and would touch its members on waking.
    m_bubbleHideTask.cancel();
}

void PetView::setOnContextMenuRequested(std::function<void(QPoint)> onContextMenuRequested)
{
    m_onContextMenuRequested = std::move(onContextMenuRequested);
}

void PetView::setOnSnoozeReminder(std::function<void()> onSnoozeReminder)
{
    m_onSnoozeReminder = std::move(onSnoozeReminder);
    // The snooze button exists only while a handler is set, so a bubble already on screen has to
    // gain or lose it now.
    refreshBubble();
}

double PetView::effectivePetScale() const
{
    return m_displayState.effectivePetScale(m_settings.preferences().petScale());
}

bool PetView::shouldFaceLeft(QStringView frameName)
{
    // The word may stand anywhere in the name but only in lower case: "walk-left" faces left,
    // "walk-Left" does not.
    return frameName.contains(u"left", Qt::CaseSensitive);
}

BubbleView *PetView::shownBubble() const
{
    return shouldShowBubble() ? m_bubble : nullptr;
}

QSize PetView::sizeHint() const
{
    // Only the positions in the layout depend on the window's present size; contentSize does not,
    // so a window may size itself by this hint without going in circles.
    const QSizeF size = computeLayout().contentSize;
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

bool PetView::shouldShowBubble() const
{
    return m_stateMachine.bubbleText().has_value() && m_isBubbleVisible
        && !m_settings.preferences().lowerDistractionMode();
}

QString PetView::localizedBubbleText(const QString &fallback) const
{
    const std::optional<ReminderKind> kind = m_stateMachine.activeReminderKind();
    // Outside a reminder, or with no kind known, the state machine's own text is shown as it is.
    if (m_stateMachine.state() != PetState::reminding || !kind.has_value()) {
        return fallback;
    }
    return m_strings.text(*kind == ReminderKind::water ? LocalizedStrings::Key::waterReminderBubble
                                                       : LocalizedStrings::Key::restReminderBubble);
}

std::optional<QString> PetView::reminderBubbleButtonTitle() const
{
    // An absent kind compares unequal to rest, so it yields no title, just as a water reminder
    // does.
    if (m_stateMachine.activeReminderKind() == ReminderKind::rest) {
        return m_strings.text(LocalizedStrings::Key::restBlockingReturnButton);
    }
    return std::nullopt;
}

std::optional<QString> PetView::reminderBubbleSnoozeTitle() const
{
    if (m_onSnoozeReminder && m_stateMachine.activeReminderKind() == ReminderKind::rest) {
        return m_strings.text(LocalizedStrings::Key::snoozeReminderButton);
    }
    return std::nullopt;
}

bool PetView::drawsPlaceholderMirrored() const
{
    return !m_petAsset.spriteSheetURL.has_value() && shouldFaceLeft(frameName());
}

PetView::Layout PetView::computeLayout() const
{
    Layout layout;
    const double side = kPetSideAtScaleOne * effectivePetScale();
    std::optional<QSize> bubbleSize;
    if (shouldShowBubble()) {
        bubbleSize = m_bubble->sizeHint();
    }
    // At scale 1 without a bubble the content is 128 + 2 * 12 = 152 each way. A 200 x 40 bubble
    // makes it 200 + 24 = 224 wide and 128 + 40 + 8 + 24 = 200 high.
    const double innerWidth = std::max(side, bubbleSize ? static_cast<double>(bubbleSize->width()) : 0.0);
    const double bubbleBlock = bubbleSize ? bubbleSize->height() + kBubblePetSpacing : 0.0;
    layout.contentSize = QSizeF(innerWidth + 2 * kPadding, side + bubbleBlock + 2 * kPadding);

    // The stack keeps its ideal size, centred across the window and standing on its bottom
    // padding: the pet stays where it is when a bubble comes or goes, and the bubble takes the
    // room above it. What does not fit the window is clipped.
    const double left = (width() - layout.contentSize.width()) / 2 + kPadding;
    // Measured from the bottom edge: in a window 200 high the pet starts at 200 - 12 - 128 = 60
    // and a bubble 40 high at 60 - 8 - 40 = 12. In one only 152 high the same bubble starts at -36
    // and its top is cut off.
    const double petTop = height() - kPadding - side;
    if (bubbleSize) {
        const double bubbleLeft = left + (innerWidth - bubbleSize->width()) / 2;
        const double bubbleTop = petTop - kBubblePetSpacing - bubbleSize->height();
        layout.bubbleGeometry = QRect(
            QPoint(static_cast<int>(std::round(bubbleLeft)), static_cast<int>(std::round(bubbleTop))), *bubbleSize);
    }
    layout.petSquare = QRectF(left + (innerWidth - side) / 2, petTop, side, side);
    return layout;
}

void PetView::relayout()
{
    const Layout layout = computeLayout();
    const bool squareChanged = layout.petSquare != m_petSquare;
    const bool bubbleChanged = layout.bubbleGeometry != m_bubbleGeometry;
    const bool contentSizeChanged = layout.contentSize != m_contentSize;
    if (!squareChanged && !bubbleChanged && !contentSizeChanged) {
        return;
    }
    // Kept before the members are overwritten: the place the pet leaves must be repainted as well
    // as the one it takes. Aligning grows a fractional square to the whole pixels it touches.
    const QRect oldSquare = m_petSquare.toAlignedRect();
    m_petSquare = layout.petSquare;
    m_bubbleGeometry = layout.bubbleGeometry;
    m_contentSize = layout.contentSize;
    if (m_bubbleGeometry) {
        m_bubble->setGeometry(*m_bubbleGeometry);
    }
    if (contentSizeChanged) {
        updateGeometry();
    }
    if (squareChanged) {
        update(oldSquare);
        update(m_petSquare.toAlignedRect());
    }
    if (squareChanged || bubbleChanged) {
        emit interactiveRegionChanged();
    }
    announceDrawnShape();
}

void PetView::refreshBubble()
{
    const std::optional<QString> &text = m_stateMachine.bubbleText();
    const bool show = shouldShowBubble();
    if (show) {
        // Must come before relayout, which measures the bubble by its size hint. The text can be
        // dereferenced here because shouldShowBubble is true only when there is one.
        m_bubble->setContent(localizedBubbleText(*text), reminderBubbleButtonTitle(), reminderBubbleSnoozeTitle());
    }
    // Geometry first, so the bubble never flashes at its old place.
    relayout();
    // Asks whether the bubble would show if this view did. Plain visibility is false for every
    // child of a hidden view and would not tell a shown bubble from a hidden one.
    if (show != m_bubble->isVisibleTo(this)) {
        m_bubble->setVisible(show);
    }
    // A new text of the same size moves nothing, so relayout returns early without announcing; the
    // key holds the text and still changes.
    announceDrawnShape();
}

void PetView::announceDrawnShape()
{
    QString key = drawnShapeKey();
    if (key != m_announcedShapeKey) {
        // Stored before the signal, so a slot that leads back here finds the key unchanged and
        // does not emit it again.
        m_announcedShapeKey = std::move(key);
        emit drawnShapeChanged();
    }
}

void PetView::handleStateChanged()
{
    m_timeline.setState(m_stateMachine.state());
    // The bubble text depends on the state: localized from `reminding` on.
    refreshBubble();
}

void PetView::handlePreferencesChanged()
{
    m_timeline.setLowerDistractionMode(m_settings.preferences().lowerDistractionMode());
    // Covers the pet scale and the low-distraction switch. A countdown already running keeps the
    // duration it started with; a new one applies from the next schedule.
    refreshBubble();
}

void PetView::handleFrameChanged()
{
    // Many frames differ from the one before in a few pixels only: an eye, a tail tip.
    const QRect changed = prepareFrame();
    // The window's presenter may copy the new frame straight to the screen. A repaint is requested
    // only when it did not, and neither happens when no pixel differs.
    if (!changed.isEmpty() && !presentFramePart()) {
        update(changed);
    }
    announceDrawnShape();
}

QRect PetView::prepareFrame()
{
    // The frame is cut here, so painting only looks it up in the cache.
    std::optional<QImage> sheetFrame;
    if (m_petAsset.spriteSheetURL.has_value()) {
        const QString &name = frameName();
        sheetFrame = PetSpriteSheetFrameCache::shared().frame(*m_petAsset.spriteSheetURL,
            SpriteFrameMapping::row(name, m_timeline.state()), PetSpriteSheetView::frameColumn(name));
    }
    const bool hasSheetFrame = sheetFrame.has_value();
    // A null image stands for "no sheet cell", either because the pet has no sheet or because the
    // cache has no frame to give yet.
    QImage shown = hasSheetFrame ? *std::move(sheetFrame) : QImage();
    // Has to run before m_shownFrame is replaced, since it compares the old cell with the new one.
    const QRect changed = PetSpriteSheetView::changedArea(m_petSquare, m_shownFrame, shown);
    m_shownFrame = std::move(shown);
    // The pet square is the view's one control; it is named after what it shows.
    const QString label
        = hasSheetFrame ? PetSpriteSheetView::accessibleLabel() : PixelCatPlaceholderView::accessibleLabel();
    // Setting the name notifies assistive tools, which should not happen at every animation frame.
    if (accessibleName() != label) {
        setAccessibleName(label);
    }
    return changed;
}

void PetView::scheduleBubbleAutoHide()
{
    // Without this an older countdown would cut a newer text short: with 10 seconds each, a text
    // arriving at second 7 would vanish at second 10.
    m_bubbleHideTask.cancel();
    m_isBubbleVisible = true;
    if (!m_stateMachine.bubbleText().has_value()) {
        refreshBubble();
        return;
    }
    const qint64 seconds = m_settings.preferences().bubbleDurationSeconds();
    m_bubbleHideTask = MainThreadTask::start(
        this,
        [this, seconds](MainThreadTask::Context task) -> MainThreadTask::Coroutine {
            co_await task.sleep(std::chrono::seconds(seconds));
            // The wait can also end because the task was cancelled; hiding then would take away
            // the bubble of a newer schedule.
            if (task.isCancelled()) {
                co_return;
            }
            m_isBubbleVisible = false;
            refreshBubble();
        },
        m_timing.bubbleSleep);
    refreshBubble();
}

void PetView::dismissReminder()
{
    if (m_onDismissReminder) {
        m_onDismissReminder();
    }
}

void PetView::handlePetTap()
{
    // While a reminder is up, a tap on the pet does the same as the bubble's dismiss button, and
    // the ordinary tap callback is not called.
    if (m_stateMachine.state() == PetState::reminding) {
        dismissReminder();
    } else if (m_onPetTap) {
        m_onPetTap();
    }
}

QRegion PetView::interactiveRegion() const
{
    QRegion region(m_petSquare.toAlignedRect());
    if (m_bubbleGeometry) {
        region += *m_bubbleGeometry;
    }
    return region.intersected(rect());
}

QRegion PetView::dragRegion() const
{
    // The bubble is left out on purpose of dragging: the window holds back left presses inside
    // this region until they prove to be clicks, while presses on the bubble go through at once.
    return QRegion(m_petSquare.toAlignedRect()).intersected(rect());
}

void PetView::setCompositing(bool compositing)
{
    m_bubble->setCompositing(compositing);
}

QString PetView::drawnShapeKey() const
{
    // The state matters to a sheet only through the row it picks; the cat ignores it. Asked
    // for at every frame change, by the view and by its window: built in one pass.
    const QRect square = m_petSquare.toAlignedRect();
    const qint64 row = m_petAsset.spriteSheetURL ? SpriteFrameMapping::row(frameName(), m_timeline.state()) : 0;
    // For the cat at scale 1 in a 152 x 152 window, a frame named walk-left gives
    // "cat-|0|walk-left|1|12,12,128x128|152x152". The sign after the first part turns to plus once
    // a sheet cell is there, so the end of decoding changes the key even if the frame name stays.
    QString key = m_sheetShapeKey % (m_shownFrame.isNull() ? u'-' : u'+') % u'|' % QString::number(row) % u'|'
        % frameName() % u'|' % (drawsPlaceholderMirrored() ? u'1' : u'0') % u'|' % QString::number(square.x()) % u','
        % QString::number(square.y()) % u',' % QString::number(square.width()) % u'x' % QString::number(square.height())
        % u'|' % QString::number(width()) % u'x' % QString::number(height());
    if (m_bubbleGeometry) {
        const QRect &bubble = *m_bubbleGeometry;
        key += QStringLiteral("|bubble %1,%2,%3x%4|%5|%6")
                   .arg(bubble.x())
                   .arg(bubble.y())
                   .arg(bubble.width())
                   .arg(bubble.height())
                   .arg(m_bubble->text())
                   .arg(m_bubble->buttonTitle().value_or(QString()));
    }
    return key;
}

std::optional<PetWindowContent::FramePart> PetView::framePart() const
{
    const QRect square = m_petSquare.toAlignedRect();
    if (square.isEmpty()) {
        return std::nullopt;
    }
    // A sheet's cell is named by its pixels, which a reloaded sheet replaces; the cat is drawn
    // from its frame name alone.
    const QString picture = m_shownFrame.isNull()
        ? QString(u"cat|" % frameName() % u'|' % (drawsPlaceholderMirrored() ? u'1' : u'0'))
        : QString(u"cell|" % QString::number(m_shownFrame.cacheKey()));
    // The key carries the unrounded square, because squares at 10.2 and 10.4 share one aligned
    // rectangle yet may be drawn differently.
    return FramePart {square,
        picture % u'|' % QString::number(m_petSquare.x()) % u',' % QString::number(m_petSquare.y()) % u','
            % QString::number(m_petSquare.width())};
}

void PetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QString &name = frameName();
    if (m_petAsset.spriteSheetURL.has_value()) {
        // Sprite sheets carry rows for both running directions, so they are never mirrored.
        PetSpriteSheetView::paint(painter, m_petSquare, *m_petAsset.spriteSheetURL, m_timeline.state(), name,
            PetSpriteSheetFrameCache::shared());
    } else {
        PixelCatPlaceholderView::paint(painter, m_petSquare, name, shouldFaceLeft(name));
    }
}

void PetView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    announceDrawnShape();
}

void PetView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timeline.setActive(true);
    // The first show restarts the countdown, so a text set beforehand gets its full time on
    // screen. Later shows do not bring back a bubble whose time ran out.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        scheduleBubbleAutoHide();
    }
}

void PetView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing is on screen, so nothing needs to wake up for the next frame.
    m_timeline.setActive(false);
    // The release may never reach a hidden view, and a press left open would be taken up by later
    // mouse events.
    m_press.cancel();
}

void PetView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_petSquare.contains(event->position())) {
        event->ignore();
        return;
    }
    // Global positions keep the travelled distance right even if the window moves under the
    // pointer.
    m_press.press(event->globalPosition());
    event->accept();
}

void PetView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press.isPressed()) {
        event->ignore();
        return;
    }
    m_press.move(event->globalPosition());
    if (m_press.isDragging()) {
        // Moving the pet is a drag, never a click.
        m_press.cancel();
    }
    event->accept();
}

void PetView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_press.isPressed()) {
        event->ignore();
        return;
    }
    // Counts the last stretch up to the release, which may have had no move event of its own.
    m_press.move(event->globalPosition());
    const bool isClick = m_press.release() == PressGesture::Outcome::click;
    event->accept();
    // The gesture is already closed at this point; a click that ends outside the square is
    // dropped.
    if (isClick && m_petSquare.contains(event->position())) {
        handlePetTap();
    }
}

void PetView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_onContextMenuRequested || !m_petSquare.contains(QPointF(event->pos()))) {
        event->ignore();
        return;
    }
    event->accept();
    m_onContextMenuRequested(event->globalPos());
}
