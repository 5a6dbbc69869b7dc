#pragma once

#include "core/PetState.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

class PetSpriteSheetFrameCache;
class QPainter;

// One frame of a pet's sprite sheet, chosen by frame name and state, drawn with hard pixel edges
// and scaled to fit; the placeholder cat when the sheet has no such frame or is not decoded yet.
class PetSpriteSheetView : public QWidget
{
    Q_OBJECT

public:
    PetSpriteSheetView(QUrl spriteSheetURL, PetState state, QString frameName, QWidget *parent = nullptr);

    [[nodiscard]] const QUrl &spriteSheetURL() const { return m_spriteSheetURL; }
    [[nodiscard]] PetState state() const { return m_state; }
    [[nodiscard]] const QString &frameName() const { return m_frameName; }
    void setSpriteSheetURL(const QUrl &spriteSheetURL);
    void setFrame(PetState state, const QString &frameName);

    [[nodiscard]] QSize sizeHint() const override;

    // The frame name's trailing number ("run-left-5" gives 5), or 0 when it has none that reads.
    [[nodiscard]] static qint64 frameColumn(QStringView frameName);

    // Draws the frame of the sheet for this state and frame name into `bounds`, or the placeholder
    // cat; returns whether a frame of the sheet was drawn.
    static bool paint(QPainter &painter, const QRectF &bounds, const QUrl &spriteSheetURL, PetState state,
        QStringView frameName, PetSpriteSheetFrameCache &cache);
    // Scaled to fit with its aspect kept, centred, nearest-neighbour.
    static void paintFrame(QPainter &painter, const QRectF &bounds, const QImage &frame);
    // Where paintFrame puts a frame of `frameSize` inside `bounds`.
    [[nodiscard]] static QRectF frameTarget(const QRectF &bounds, const QSize &frameSize);
    // The part of `bounds` that changes when `next` is painted over `previous`: nothing when they
    // are the same pixels, all of `bounds` when their sizes differ.
    [[nodiscard]] static QRect changedArea(const QRectF &bounds, const QImage &previous, const QImage &next);

    [[nodiscard]] static QString accessibleLabel();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showAvailability(bool hasFrame);
    void refresh();

    QUrl m_spriteSheetURL;
    PetState m_state;
    QString m_frameName;
};
