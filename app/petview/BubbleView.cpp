/*
 * Draws a rounded message bubble and manages up to two child buttons below the text. setContent()
 * stores the text and titles, creates or removes the buttons, and then has the bubble measured,
 * placed and repainted. All measuring goes through layoutFor(): the size hints ask it for a
 * natural or offered width, while painting and button placement share currentLayout(), so the text
 * and the buttons agree. Changes of font or size place the buttons again, and a palette change
 * only repaints.
 */
#include "app/petview/BubbleView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The faint tone of the outline, like a separator line on either appearance.
constexpr qreal kOutlineOpacity = 0.12;
// Without a blur behind it the panel stays nearly opaque so the message stays legible.
constexpr qreal kPanelOpacity = 0.9;

const QString kAccessiblePrefix = QStringLiteral("Dismiss reminder: ");

// Measures with the font passed in, so the caller must hand over the caption font and not the
// message font.
QSizeF captionSize(const QFont &font, const QString &title)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(title) + 2 * BubbleView::kCaptionHorizontalPadding,
        metrics.height() + 2 * BubbleView::kCaptionVerticalPadding};
}

// The caption drawn plainly on a faint capsule, with no platform button chrome.
class CapsuleButton : public QAbstractButton
{
public:
    explicit CapsuleButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // Clicking the button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setFont(BubbleView::captionFont(font()));
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QSizeF size = captionSize(font(), text());
        // Rounded up, since a fraction lost here could clip the caption.
        return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the palette at each paint, so no copy has to be refreshed when
        // the palette changes.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(static_cast<float>(BubbleView::kCaptionBackgroundOpacity));
        const QRectF bounds = QRectF(rect());
        // Half the height as radius turns both ends into half circles.
        const qreal radius = bounds.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, radius, radius);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(bounds, Qt::AlignCenter, text());
    }
};

} // namespace

BubbleView::BubbleView(
    QString text, std::optional<QString> buttonTitle, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_onDismiss(std::move(onDismiss))
{
    setFont(messageFont(font()));
    // An empty text without a button equals the initial members, so setContent() would return
    // early and leave the name unset; it is set here first.
    setAccessibleName(kAccessiblePrefix);
    setContent(text, buttonTitle);
}

QFont BubbleView::messageFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(kMessagePixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

QFont BubbleView::captionFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(kCaptionPixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

void BubbleView::setContent(
    const QString &text, const std::optional<QString> &buttonTitle, const std::optional<QString> &snoozeButtonTitle)
{
    // A snooze title without a dismiss title is dropped before the comparison, so the stored title
    // and the button's existence agree.
    const std::optional<QString> snoozeTitle = buttonTitle ? snoozeButtonTitle : std::nullopt;
    // Content that is already shown returns here and costs no new layout or repaint.
    if (text == m_text && buttonTitle == m_buttonTitle && (m_button != nullptr) == buttonTitle.has_value()
        && snoozeTitle == m_snoozeButtonTitle && (m_snoozeButton != nullptr) == snoozeTitle.has_value()) {
        return;
    }
    m_text = text;
    m_buttonTitle = buttonTitle;
    m_snoozeButtonTitle = snoozeTitle;
    setAccessibleName(kAccessiblePrefix + m_text);
    // The handler looks up m_onDismiss at the moment of the click, so setOnDismiss() takes effect
    // without a new connection, and an empty callback makes the click do nothing.
    setButton(m_button, m_buttonTitle, [this] {
        if (m_onDismiss) {
            m_onDismiss();
        }
    });
    setButton(m_snoozeButton, m_snoozeButtonTitle, [this] {
        if (m_onSnooze) {
            m_onSnooze();
        }
    });
    contentChanged();
}

void BubbleView::setButton(
    QAbstractButton *&button, const std::optional<QString> &title, const std::function<void()> &onClick)
{
    if (!title.has_value()) {
        delete button;
        button = nullptr;
        return;
    }
    // The click is connected only when the button is made. Retitling keeps that connection and
    // ignores the handler passed in, so one click never runs the callback twice.
    if (button == nullptr) {
        button = new CapsuleButton(this);
        connect(button, &QAbstractButton::clicked, this, onClick);
    }
    button->setText(*title);
    // A child added to a parent that is already visible stays hidden until it is shown.
    button->show();
}

void BubbleView::setOnDismiss(std::function<void()> onDismiss)
{
    m_onDismiss = std::move(onDismiss);
}

void BubbleView::setOnSnooze(std::function<void()> onSnooze)
{
    m_onSnooze = std::move(onSnooze);
}

// Wraps the message into at most kMessageLineLimit lines, then adds the button row and the
// padding. Sizes come from the buttons that exist now, so setContent() must update them before
// anything asks for a layout.
BubbleView::Layout BubbleView::layoutFor(std::optional<qreal> offeredWidth) const
{
    Layout layout;
    const QFont font = this->font();
    const QFontMetricsF metrics(font);
    layout.lineHeight = metrics.height();

    // An offered width of 100 leaves 76 for the text, and anything under 24 leaves 0 instead of a
    // negative width. Without an offer the width is huge but finite, so the message does not wrap.
    const qreal lineWidth = offeredWidth.has_value() ? std::max<qreal>(0.0, *offeredWidth - 2 * kHorizontalPadding)
                                                     : std::numeric_limits<qreal>::max() / 4;

    QTextLayout textLayout(m_text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textLayout.setTextOption(option);
    textLayout.beginLayout();
    qreal widest = 0.0;
    while (layout.lines.size() < kMessageLineLimit) {
        QTextLine line = textLayout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lineWidth);
        const bool isLastAllowed = layout.lines.size() == kMessageLineLimit - 1;
        const qsizetype end = line.textStart() + line.textLength();
        // The last line is elided from all the remaining text, not just from the piece that
        // fitted, because elidedText() adds an ellipsis only when its input is too wide.
        if (isLastAllowed && end < m_text.size()) {
            // Text beyond the last allowed line is cut, as a label with a line limit does.
            const QString rest = m_text.mid(line.textStart());
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, lineWidth);
            layout.lines.append(elided);
            widest = std::max(widest, metrics.horizontalAdvance(elided));
        } else {
            // The space at a wrap point belongs to the line before it; left in, it would shift the
            // centred text and widen the measured line.
            const QString piece = m_text.mid(line.textStart(), line.textLength()).trimmed();
            layout.lines.append(piece);
            widest = std::max(widest, metrics.horizontalAdvance(piece));
        }
    }
    textLayout.endLayout();
    // At least one line is kept, so an empty message still has the height of a line.
    if (layout.lines.isEmpty()) {
        layout.lines.append(QString());
    }

    layout.messageSize = QSizeF(widest, layout.lineHeight * static_cast<qreal>(layout.lines.size()));
    qreal contentWidth = layout.messageSize.width();
    qreal contentHeight = layout.messageSize.height();
    if (m_button != nullptr) {
        layout.buttonSize = QSizeF(m_button->sizeHint());
        if (m_snoozeButton != nullptr) {
            const QSizeF snooze(m_snoozeButton->sizeHint());
            // Buttons 60 and 50 wide make a row of 60 + 8 + 50 = 118, as tall as the taller one.
            layout.buttonSize = QSizeF(layout.buttonSize.width() + kButtonSpacing + snooze.width(),
                std::max(layout.buttonSize.height(), snooze.height()));
        }
        contentWidth = std::max(contentWidth, layout.buttonSize.width());
        contentHeight += kMessageButtonSpacing + layout.buttonSize.height();
    }
    layout.size = QSizeF(contentWidth + 2 * kHorizontalPadding, contentHeight + 2 * kVerticalPadding);
    return layout;
}

// Prefers the natural layout whenever it fits. Wrapping again at a width that only just holds the
// text could break the line through rounding.
BubbleView::Layout BubbleView::currentLayout() const
{
    const Layout natural = layoutFor(std::nullopt);
    if (static_cast<qreal>(width()) >= natural.size.width()) {
        return natural;
    }
    return layoutFor(static_cast<qreal>(width()));
}

QSize BubbleView::sizeHint() const
{
    const QSizeF size = layoutFor(std::nullopt).size;
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize BubbleView::minimumSizeHint() const
{
    // Only the padding is demanded, so a parent layout may squeeze the bubble and the message then
    // wraps or is cut.
    return {static_cast<int>(std::ceil(2 * kHorizontalPadding)), static_cast<int>(std::ceil(2 * kVerticalPadding))};
}

int BubbleView::heightForWidth(int width) const
{
    // Rounded up so that the fractional part of the content height is not lost.
    return static_cast<int>(std::ceil(layoutFor(static_cast<qreal>(width)).size.height()));
}

QStringList BubbleView::displayedMessageLines() const
{
    return currentLayout().lines;
}

QRect BubbleView::buttonGeometry() const
{
    return m_button != nullptr ? m_button->geometry() : QRect();
}

QRect BubbleView::snoozeButtonGeometry() const
{
    return m_snoozeButton != nullptr ? m_snoozeButton->geometry() : QRect();
}

// Must run after each change of content, font or size, since the position depends on the message
// height and the widget width.
void BubbleView::placeButton()
{
    if (m_button == nullptr) {
        return;
    }
    const Layout layout = currentLayout();
    // The row is centred; a lone button is the whole row.
    const qreal x = (static_cast<qreal>(width()) - layout.buttonSize.width()) / 2;
    // The same sum as in layoutFor(): top padding, message, then the gap.
    const qreal y = kVerticalPadding + layout.messageSize.height() + kMessageButtonSpacing;
    const QSize size = m_button->sizeHint();
    m_button->setGeometry(QRect(QPoint(static_cast<int>(std::round(x)), static_cast<int>(std::round(y))), size));
    if (m_snoozeButton != nullptr) {
        // In a bubble 200 wide with buttons 60 and 50, the row starts at 41 and the snooze button
        // at 41 + 60 + 8 = 109.
        const qreal snoozeX = x + static_cast<qreal>(size.width()) + kButtonSpacing;
        m_snoozeButton->setGeometry(
            QRect(QPoint(static_cast<int>(std::round(snoozeX)), static_cast<int>(std::round(y))),
                m_snoozeButton->sizeHint()));
    }
}

void BubbleView::contentChanged()
{
    updateGeometry();
    // The parent may keep the size as it is, and then no resize event comes to move the buttons.
    placeButton();
    update();
}

void BubbleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void BubbleView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes the measured sizes, so the whole layout is redone; a new palette changes
    // colours only.
    if (event->type() == QEvent::FontChange) {
        contentChanged();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

void BubbleView::setCompositing(bool compositing)
{
    // Stores the new value and compares the old one in one step; setting the same mode again does
    // not repaint.
    if (std::exchange(m_compositing, compositing) != compositing) {
        update();
    }
}

void BubbleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The panel and its outline share one rounded rectangle; the stroke sits inside the widget.
    const QRectF panel
        = QRectF(rect()).adjusted(kOutlineWidth / 2, kOutlineWidth / 2, -kOutlineWidth / 2, -kOutlineWidth / 2);
    QColor fill = palette().color(QPalette::Window);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(static_cast<float>(kOutlineOpacity));
    if (m_compositing) {
        fill.setAlphaF(static_cast<float>(kPanelOpacity));
        painter.setBrush(fill);
        painter.setPen(QPen(outline, kOutlineWidth));
        painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
    } else {
        // Every pixel of the panel fully drawn or not at all: the window's outline keeps whole
        // pixels, and a soft edge pixel it kept would show dark. The stroke is blended inside
        // that edge only, over the opaque panel.
        QPainterPath edge;
        // This path covers the whole widget, while the stroke's rectangle is inset by half the
        // outline width.
        edge.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(edge, fill);
        painter.setClipPath(edge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(outline, kOutlineWidth));
        painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
        // The clip served the stroke alone; the text below is drawn without it.
        painter.setClipping(false);
    }

    const Layout layout = currentLayout();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    qreal y = kVerticalPadding;
    for (const QString &line : layout.lines) {
        // Each line is centred over the full widget width. The side padding needs no offset here
        // because the layout already kept the lines narrower.
        painter.drawText(QRectF(0, y, width(), layout.lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
        y += layout.lineHeight;
    }
}
