/*
 * Decodes a sprite sheet through the frame cache and collects what is wrong with it. ofSheet() is
 * the only way to get a filled check: a sheet that cannot be decoded or is smaller than the grid
 * yields one error and no atlas, and the later tests are skipped. Otherwise the atlas is stored
 * and checkGrid() and checkUsedCells() add warnings only, so a present atlas means there is no
 * error.
 */
#include "app/petmaker/PetSheetCheck.h"

#include "app/petmaker/SpriteSheetCells.h"
#include "app/petview/PetSpriteSheetFrameCache.h"

#include <QImageReader>
#include <QUrl>

namespace {

using Cache = PetSpriteSheetFrameCache;

QString pixelsOf(const QSize &size)
{
    return QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height());
}

// Gives the text that follows the sheet's name in an error. The switch has no default, so
// compilers can point out a value added to the enum but not handled here.
QString decodeProblem(Cache::AtlasProblem problem, const QString &path)
{
    switch (problem) {
    case Cache::AtlasProblem::notARegularFile:
        return QStringLiteral("not a regular file — spritesheetPath must name an image file");
    case Cache::AtlasProblem::tooManyBytes:
        return QStringLiteral("over the size limit of %1 bytes (64 MiB) — save a smaller image")
            .arg(Cache::kMaximumSheetBytes);
    case Cache::AtlasProblem::unreadable:
        return QStringLiteral("cannot be read — let your user read it");
    case Cache::AtlasProblem::cutShort:
        return QStringLiteral("cannot be decoded: the image file is cut short — save it again");
    case Cache::AtlasProblem::tooManyPixels: {
        static constexpr qint64 kBytesPerPixel = 4;
        static constexpr qint64 kBytesPerMegabyte = 1024 * 1024;
        // Asks the reader for the size without decoding the image, which would run into the limit
        // again. Some files do not give a size this way, hence the wording without one below.
        const QSize size = QImageReader(path).size();
        // allocationLimit() counts megabytes, turned here into pixels of 4 bytes: a limit of 256
        // gives 67108864 pixels. The cast comes before the multiplication because a limit of 2048
        // would already overflow an int.
        return QStringLiteral("%1 is beyond the image-size limit of %2 pixels — draw smaller cells")
            .arg(size.isValid() ? pixelsOf(size) : QStringLiteral("the image"))
            .arg(qint64(QImageReader::allocationLimit()) * kBytesPerMegabyte / kBytesPerPixel);
    }
    case Cache::AtlasProblem::undecodable:
        return QStringLiteral("cannot be decoded as an image — save it as PNG");
    case Cache::AtlasProblem::none:
        break;
    }
    return QString();
}

QString cutOff(int pixels, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(pixels).arg(QLatin1String(pixels == 1 ? one : many));
}

} // namespace

PetSheetCheck PetSheetCheck::ofSheet(const QString &path, const QString &name)
{
    PetSheetCheck check;
    Cache::AtlasDecode decoded = Cache::decodeAtlas(QUrl::fromLocalFile(path));
    if (!decoded.atlas) {
        check.m_problems.append(PetPackageProblem::error(name, decodeProblem(decoded.problem, path)));
        return check;
    }
    const QSize size = decoded.atlas->size();
    if (!Cache::cellRect(size, 0, 0)) {
        check.m_problems.append(PetPackageProblem::error(name,
            QStringLiteral("%1 is smaller than %2 × %3, one pixel a cell — draw %2 columns and %3 rows of cells")
                .arg(pixelsOf(size))
                .arg(Cache::columns)
                .arg(Cache::rows)));
        return check;
    }
    // Must be stored before the two checks below, which dereference m_atlas without testing it.
    check.m_atlas = std::move(decoded.atlas);
    check.checkGrid(name);
    check.checkUsedCells(name);
    return check;
}

void PetSheetCheck::checkGrid(const QString &name)
{
    const QSize size = m_atlas->size();
    // The far edge of the last cell shows how much of the sheet the grid covers. right() is the
    // last column inside, so 1 is added: with 8 cells of 125 pixels it is 999, the used width is
    // 1000, and a sheet 1003 wide loses 3 columns.
    const QRect lastCell = *Cache::cellRect(size, Cache::rows - 1, Cache::columns - 1);
    const int usedWidth = lastCell.right() + 1;
    const int usedHeight = lastCell.bottom() + 1;
    if (usedWidth != size.width()) {
        m_problems.append(PetPackageProblem::warning(name,
            QStringLiteral("width %1 is not a multiple of %2: the rightmost %3 — make it %4 pixels wide")
                .arg(size.width())
                .arg(Cache::columns)
                .arg(cutOff(size.width() - usedWidth, "pixel column is cut off", "pixel columns are cut off"))
                .arg(usedWidth)));
    }
    if (usedHeight != size.height()) {
        m_problems.append(PetPackageProblem::warning(name,
            QStringLiteral("height %1 is not a multiple of %2: the bottom %3 — make it %4 pixels high")
                .arg(size.height())
                .arg(Cache::rows)
                .arg(cutOff(size.height() - usedHeight, "pixel row is cut off", "pixel rows are cut off"))
                .arg(usedHeight)));
    }
}

// An empty cell is a warning, not an error, because the rest of the pet can still be drawn.
void PetSheetCheck::checkUsedCells(const QString &name)
{
    for (const SpriteSheetCells::Cell &cell : SpriteSheetCells::used()) {
        const QRect area = *Cache::cellRect(m_atlas->size(), cell.row, cell.column);
        if (isEmpty(m_atlas->copy(area))) {
            m_problems.append(PetPackageProblem::warning(
                name, SpriteSheetCells::describe(cell) + QStringLiteral(": empty — the pet vanishes there")));
        }
    }
}

bool PetSheetCheck::isEmpty(const QImage &image)
{
    // The conversion lets each line be read as QRgb whatever the source format. An image without
    // an alpha channel becomes opaque and so is not empty, even if it is all one colour.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Only alpha counts: colour left under a fully transparent pixel is ignored, while an
            // alpha of 1 already makes the image non-empty. A null image has no rows and counts as
            // empty.
            if (qAlpha(line[x]) != 0) {
                return false;
            }
        }
    }
    return true;
}
