#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

// The speech bubble above the pet: one or two centred lines on a translucent rounded panel
// that follows the desktop palette, and for rest reminders a row of capsule buttons: one that
// ends the break and one that puts the reminder off. It keeps no state of its own beyond what
// it is given.
class BubbleView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kMessageButtonSpacing = 8.0;
    static constexpr qreal kButtonSpacing = 8.0;
    static constexpr qreal kHorizontalPadding = 12.0;
    static constexpr qreal kVerticalPadding = 8.0;
    static constexpr qreal kCornerRadius = 12.0;
    static constexpr qreal kOutlineWidth = 1.0;
    static constexpr int kMessageLineLimit = 2;
    static constexpr qreal kCaptionHorizontalPadding = 10.0;
    static constexpr qreal kCaptionVerticalPadding = 5.0;
    static constexpr qreal kCaptionBackgroundOpacity = 0.1;
    static constexpr int kMessagePixelSize = 12;
    static constexpr int kCaptionPixelSize = 10;

    BubbleView(
        QString text, std::optional<QString> buttonTitle, std::function<void()> onDismiss, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const std::optional<QString> &buttonTitle() const { return m_buttonTitle; }
    [[nodiscard]] const std::optional<QString> &snoozeButtonTitle() const { return m_snoozeButtonTitle; }

    // The snooze button sits to the right of the dismiss button, and only beside it.
    void setContent(const QString &text, const std::optional<QString> &buttonTitle,
        const std::optional<QString> &snoozeButtonTitle = std::nullopt);
    void setOnDismiss(std::function<void()> onDismiss);
    void setOnSnooze(std::function<void()> onSnooze);

    // Whether a compositing manager blends the bubble's translucent pixels with what lies
    // beneath (the default). Without one the window shows only the pixels its outline keeps,
    // each as drawn over black, so the bubble then draws its panel opaque up to a hard edge.
    void setCompositing(bool compositing);
    [[nodiscard]] bool isCompositing() const { return m_compositing; }

    // The natural size: the message on one line at its full width.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

    // The message as it is laid out at the current width: at most two lines, the second cut
    // with an ellipsis when the text does not fit.
    [[nodiscard]] QStringList displayedMessageLines() const;

    // Where the buttons sit, in this widget's coordinates; empty without that button.
    [[nodiscard]] QRect buttonGeometry() const;
    [[nodiscard]] QRect snoozeButtonGeometry() const;

    [[nodiscard]] static QFont messageFont(const QFont &base);
    [[nodiscard]] static QFont captionFont(const QFont &base);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout
    {
        QStringList lines;
        qreal lineHeight = 0.0;
        QSizeF messageSize;
        // The row of buttons.
        QSizeF buttonSize;
        QSizeF size;
    };

    // The layout for an offered width; absent means unlimited.
    [[nodiscard]] Layout layoutFor(std::optional<qreal> offeredWidth) const;
    [[nodiscard]] Layout currentLayout() const;
    void placeButton();
    void contentChanged();
    // Makes, retitles or removes one of the buttons as its title says.
    void setButton(QAbstractButton *&button, const std::optional<QString> &title, const std::function<void()> &onClick);

    QString m_text;
    std::optional<QString> m_buttonTitle;
    std::optional<QString> m_snoozeButtonTitle;
    std::function<void()> m_onDismiss;
    std::function<void()> m_onSnooze;
    QAbstractButton *m_button = nullptr;
    QAbstractButton *m_snoozeButton = nullptr;
    bool m_compositing = true;
};
