/*
 * Builds the starting material of a new pet package in memory: a transparent sheet image, an id
 * derived from the pet's name, and the JSON text that joins the two. sheet() draws only the cells
 * that SpriteSheetCells::used() reports, and petJson() refers to the image through
 * sheetFileName(). petJson() takes its id as given and does not pass it through idFor().
 */
#include "app/petmaker/PetTemplate.h"

#include "app/petmaker/SpriteSheetCells.h"
#include "app/petview/PetSpriteSheetFrameCache.h"
#include "core/PetAsset.h"

#include <QFont>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace {

using Cache = PetSpriteSheetFrameCache;

constexpr int kLabelFontPixels = 10;
constexpr int kLabelInsetPixels = 3;
// One hue a row, so the rows are told apart at a glance.
constexpr int kHueStepDegrees = 40;
constexpr int kOutlineSaturation = 170;
constexpr int kOutlineValue = 190;
constexpr QRgb kLabelColour = 0xff3d2924;

} // namespace

QString PetTemplate::sheetFileName()
{
    return QStringLiteral("spritesheet.png");
}

QImage PetTemplate::sheet()
{
    QImage sheet(Cache::columns * kCellSidePixels, Cache::rows * kCellSidePixels, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    // Hard edges only, so a pixel editor sees whole pixels to paint over.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QFont font;
    font.setPixelSize(kLabelFontPixels);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (const SpriteSheetCells::Cell &cell : SpriteSheetCells::used()) {
        // The result is dereferenced without a check, so used() must give only rows and columns
        // that lie inside the sheet.
        const QRect area = *Cache::cellRect(sheet.size(), cell.row, cell.column);
        // Row 2 gets hue 80 and row 8 gets 320. A hue must stay below 360, so this step suits at
        // most nine rows.
        painter.setPen(QColor::fromHsv(cell.row * kHueStepDegrees, kOutlineSaturation, kOutlineValue));
        // A one-pixel pen draws a rectangle one pixel wider and taller than its size; the shrink
        // keeps the outline out of the neighbouring cells.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        painter.setPen(QColor::fromRgba(kLabelColour));
        for (qsizetype line = 0; line < cell.frameNames.size(); ++line) {
            // drawText() takes the baseline, not the top of the text, hence the added ascent.
            const QPoint baseline(area.left() + kLabelInsetPixels,
                area.top() + kLabelInsetPixels + metrics.ascent() + int(line) * metrics.height());
            painter.drawText(baseline, cell.frameNames.at(line));
        }
    }
    return sheet;
}

QString PetTemplate::idFor(const QString &name)
{
    QString id;
    bool pendingHyphen = false;
    for (const QChar character : name.toLower()) {
        if (character.isLetterOrNumber()) {
            // A hyphen is written only once a later letter or digit needs it, so none leads,
            // trails or repeats: " Mr. Fox!" becomes "mr-fox".
            if (pendingHyphen && !id.isEmpty()) {
                id += QLatin1Char('-');
            }
            pendingHyphen = false;
            id += character;
        } else {
            pendingHyphen = true;
        }
    }
    if (id.isEmpty()) {
        return QStringLiteral("my-pet");
    }
    return id == PetAsset::builtinID() ? QStringLiteral("my-") + id : id;
}

QByteArray PetTemplate::petJson(const QString &id, const QString &name)
{
    // QJsonObject sorts its keys, so the written order differs from the order here.
    const QJsonObject object {
        {QStringLiteral("id"), id},
        {QStringLiteral("displayName"), name},
        {QStringLiteral("description"), QStringLiteral("%1, made with zorblin new-pet").arg(name)},
        {QStringLiteral("spritesheetPath"), sheetFileName()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
