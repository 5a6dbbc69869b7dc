#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// A small blocky Siamese cat drawn from flat shapes on a 16 x 16 grid; it stands in for a pet
// whose sprite sheet cannot be shown. The only frame-dependent detail is the swayed tail.
class PixelCatPlaceholderView : public QWidget
{
    Q_OBJECT

public:
    explicit PixelCatPlaceholderView(QString frameName = QString(), QWidget *parent = nullptr);

    [[nodiscard]] const QString &frameName() const { return m_frameName; }
    void setFrameName(const QString &frameName);

    // Left-facing frames are drawn mirrored by whoever shows the cat; the widget can do it too.
    [[nodiscard]] bool isMirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);

    [[nodiscard]] QSize sizeHint() const override;

    // Draws the cat in the largest square that fits in `bounds`, centred; mirrored flips it
    // horizontally about the centre of `bounds`.
    static void paint(QPainter &painter, const QRectF &bounds, QStringView frameName, bool mirrored = false);

    [[nodiscard]] static QString accessibleLabel();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_frameName;
    bool m_mirrored = false;
};
