/*
 * Produces the image files and the JSON description that belong to the pet from parsed art. check
 * comes first: it proves that each used cell has a drawn frame and that the menu-bar head exists,
 * which the drawing methods take for granted. These methods find frames through SheetLayout, by a
 * cell's first name, and build their pictures in memory with blit and nearest-neighbour scaling,
 * so the pixels stay crisp. writeAll calls them in turn and stores the results below a root
 * folder, stopping at the first failure.
 */
#include "SpriteGenerator.h"

#include "PixelFont.h"
#include "SheetLayout.h"
#include "app/desktop/PixelRing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>

namespace {

// The tray icon is drawn from this frame; each of its two rings is a pixel thick for every
// this many pixels of the icon's side, and at least one.
const QString kMenuBarHeadFrame = QStringLiteral("_menu-bar-head");
// An icon of 18 pixels gives 18 / 20 = 0 and is raised to 1; one of 44 gets rings 2 pixels thick.
constexpr int kMenuBarRingPixels = 20;

// Contact sheet: every cell four times enlarged on a checkerboard, its names underneath.
constexpr int kContactScale = 4;
constexpr int kContactMargin = 16;
constexpr int kContactGap = 12;
constexpr int kContactFontScale = 2;
constexpr int kContactLabelGap = 6;
constexpr int kContactLineGap = 4;
// Room for three names below a tile. A cell with more names would run into the tile below, so this
// must grow if more animations come to share a row.
constexpr int kContactLabelLines = 3;
constexpr int kCheckerSize = 8;
constexpr QRgb kPageColour = 0xfff7f3ec;
constexpr QRgb kCheckerLight = 0xffffffff;
constexpr QRgb kCheckerDark = 0xffe9e4dc;
constexpr QRgb kNameColour = 0xff3d2924;
constexpr QRgb kAliasColour = 0xff9a8478;

// The picture for the README: a few poses side by side.
constexpr int kPortraitScale = 6;
// Each name must be one that SheetLayout lists, because portrait uses the lookup's result without
// testing it.
constexpr std::array kPortraitFrames {"idle-0", "waiting-0", "run-right-1", "review-0"};

// True when no pixel is visible, which includes a null image; check tests for null separately to
// give a clearer message.
bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

QImage enlarged(const QImage &image, int scale)
{
    // Fast transformation takes the nearest pixel and does not blend, so at a whole scale each
    // pixel becomes an even square.
    return image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Draws src over dst at (x, y); the art has no partial transparency, so opaque pixels replace.
void blit(QImage &dst, const QImage &src, int x, int y)
{
    for (int row = 0; row < src.height(); ++row) {
        for (int column = 0; column < src.width(); ++column) {
            const QRgb pixel = src.pixel(column, row);
            if (qAlpha(pixel) != 0) {
                dst.setPixel(x + column, y + row, pixel);
            }
        }
    }
}

// The smallest rectangle holding all visible pixels. It starts as a null QRect, which the first
// union replaces; a blank image leaves it null.
QRect opaqueBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// The pixel of `length` source pixels that target pixel `index` of `scaledLength` shows. Counted
// from the nearer end, so the same columns are dropped or doubled on both sides.
int nearestSource(int index, int scaledLength, int length)
{
    const int fromEnd = scaledLength - 1 - index;
    // Takes the source pixel under the centre of the target pixel, in whole numbers. Shrinking 4
    // pixels to 2 shows pixels 1 and 2; counting both from the left would give 1 and 3, which is
    // lopsided.
    const auto near = [&](int fromStart) { return (2 * fromStart + 1) * length / (2 * scaledLength); };
    return index <= fromEnd ? near(index) : length - 1 - near(fromEnd);
}

// Scaled by nearest neighbour: every pixel stays one of the art's colours, so the result is
// crisp, and a drawing symmetric left to right stays symmetric.
QImage nearestMirrored(const QImage &image, QSize size)
{
    QImage scaled(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Rows use the same centre rule counted from the top alone, as only left and right need to
        // match.
        const int sourceY = (2 * y + 1) * image.height() / (2 * size.height());
        for (int x = 0; x < size.width(); ++x) {
            scaled.setPixel(x, y, image.pixel(nearestSource(x, size.width(), image.width()), sourceY));
        }
    }
    return scaled;
}

// Returns nullopt on success and a message on failure, as check and writeAll do.
std::optional<QString> writeImage(const QImage &image, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("cannot create the folder of %1").arg(path);
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves an existing picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        return QStringLiteral("cannot write %1").arg(path);
    }
    return std::nullopt;
}

} // namespace

std::variant<SpriteArt, QString> SpriteGenerator::loadVizaArt()
{
    QFile file(QStringLiteral(":/spritegen/viza.art"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("the art source is missing from the generator");
    }
    return SpriteArt::parse(QString::fromUtf8(file.readAll()));
}

// Finds the first reason why the art cannot fill the sheet, or nullopt. The first loop looks for
// frames the sheet has no use for, the second for cells the art leaves undrawn.
std::optional<QString> SpriteGenerator::check(const SpriteArt &art)
{
    for (const QString &name : art.frameNames()) {
        const auto cell = SheetLayout::cellNamed(name);
        if (!cell && !name.startsWith(QLatin1Char('_'))) {
            return QStringLiteral("frame \"%1\" has no cell on the sheet (helper frames begin with '_')").arg(name);
        }
        // A frame drawn under a later name of a shared cell would be ignored, as the pictures use
        // the first name, so it is reported instead.
        if (cell && cell->names.first() != name) {
            return QStringLiteral("frame \"%1\" shares its cell; draw it as \"%2\"").arg(name, cell->names.first());
        }
    }
    for (const SheetLayout::Cell &cell : SheetLayout::usedCells()) {
        const QImage frame = art.frame(cell.names.first());
        if (frame.isNull()) {
            return QStringLiteral("no frame \"%1\"").arg(cell.names.first());
        }
        if (isBlank(frame)) {
            return QStringLiteral("frame \"%1\" is empty").arg(cell.names.first());
        }
    }
    const QImage head = art.frame(kMenuBarHeadFrame);
    if (head.isNull() || isBlank(head)) {
        return QStringLiteral("no frame \"%1\" to draw the menu-bar icon from").arg(kMenuBarHeadFrame);
    }
    return std::nullopt;
}

// With 32 x 32 cells the sheet is 256 x 288. Cells that are not listed keep the transparent fill.
QImage SpriteGenerator::spriteSheet(const SpriteArt &art)
{
    const QSize cell = art.cellSize();
    QImage sheet(cell.width() * SheetLayout::kColumns, cell.height() * SheetLayout::kRows, QImage::Format_ARGB32);
    sheet.fill(0);
    for (const SheetLayout::Cell &used : SheetLayout::usedCells()) {
        blit(sheet, art.frame(used.names.first()), used.column * cell.width(), used.row * cell.height());
    }
    return sheet;
}

QImage SpriteGenerator::menuBarIcon(const SpriteArt &art, int pixels)
{
    const QImage frame = art.frame(kMenuBarHeadFrame).convertToFormat(QImage::Format_ARGB32);
    // Cropping to the visible pixels lets the head fill the icon, whatever empty space surrounds
    // it in its frame.
    const QImage head = frame.copy(opaqueBounds(frame));
    // Two rings go around the head: the outline for light panels, the edge for dark ones.
    const int ring = std::max(1, pixels / kMenuBarRingPixels);
    // Leaves two ring widths free on each side. For 40 pixels the ring is 2 and the box 32, so a
    // head that fills the box has 4 pixels around it.
    const int box = pixels - 4 * ring;
    const QImage scaled = nearestMirrored(head, head.size().scaled(box, box, Qt::KeepAspectRatio));
    QImage icon(pixels, pixels, QImage::Format_ARGB32);
    icon.fill(0);
    blit(icon, scaled, (pixels - scaled.width()) / 2, (pixels - scaled.height()) / 2);
    // The order matters: the edge is added to an icon that already carries the outline ring.
    for (const QRgb colour : {art.outlineColour(), kMenuBarIconEdge}) {
        ringDrawnPixels(icon, colour, ring);
    }
    return icon;
}

QString SpriteGenerator::menuBarIconPath(int size, int pixelRatio)
{
    return QStringLiteral("resources/ZorblinMenuBarIcon-%1%2.png")
        .arg(size)
        .arg(pixelRatio == 1 ? QString() : QStringLiteral("@%1x").arg(pixelRatio));
}

QImage SpriteGenerator::contactSheet(const SpriteArt &art)
{
    const QSize tile = art.cellSize() * kContactScale;
    const int lineHeight = PixelFont::kGlyphHeight * kContactFontScale;
    const int pitchX = tile.width() + kContactGap;
    // A pitch runs from one tile's start to the next. With 32 x 32 cells it is 128 + 12 = 140
    // across and 128 + 6 + 3 * (18 + 4) + 12 = 212 down.
    const int pitchY
        = tile.height() + kContactLabelGap + kContactLabelLines * (lineHeight + kContactLineGap) + kContactGap;
    // The last column and row need no gap after them, so one is taken off: 32 + 8 * 140 - 12 =
    // 1140 pixels wide for that cell size.
    QImage sheet(2 * kContactMargin + SheetLayout::kColumns * pitchX - kContactGap,
        2 * kContactMargin + SheetLayout::kRows * pitchY - kContactGap, QImage::Format_ARGB32);
    sheet.fill(kPageColour);
    for (const SheetLayout::Cell &cell : SheetLayout::usedCells()) {
        const int left = kContactMargin + cell.column * pitchX;
        const int top = kContactMargin + cell.row * pitchY;
        for (int y = 0; y < tile.height(); ++y) {
            for (int x = 0; x < tile.width(); ++x) {
                // Squares alternate when the sum of their column and row is odd, starting light at
                // the tile's top left. The board is painted before the frame, so it shows through
                // the transparent pixels.
                const bool dark = ((x / kCheckerSize) + (y / kCheckerSize)) % 2 == 1;
                sheet.setPixel(left + x, top + y, dark ? kCheckerDark : kCheckerLight);
            }
        }
        blit(sheet, enlarged(art.frame(cell.names.first()), kContactScale), left, top);
        // The cell's own name, then the names of the shorter animations that share it, one a line.
        for (qsizetype line = 0; line < cell.names.size(); ++line) {
            const int labelTop = top + tile.height() + kContactLabelGap + int(line) * (lineHeight + kContactLineGap);
            PixelFont::draw(sheet, {left, labelTop}, cell.names.at(line), line == 0 ? kNameColour : kAliasColour,
                kContactFontScale);
        }
    }
    return sheet;
}

// Sets the frames of kPortraitFrames side by side on a transparent ground; 32 x 32 cells make a
// picture of 768 x 192.
QImage SpriteGenerator::portrait(const SpriteArt &art)
{
    const QSize tile = art.cellSize() * kPortraitScale;
    QImage picture(tile.width() * int(kPortraitFrames.size()), tile.height(), QImage::Format_ARGB32);
    picture.fill(0);
    for (std::size_t index = 0; index < kPortraitFrames.size(); ++index) {
        // The lookup leads to the cell's first name, so a pose may be listed under a shared name
        // and still be found in the art.
        const auto cell = SheetLayout::cellNamed(QString::fromLatin1(kPortraitFrames[index]));
        blit(picture, enlarged(art.frame(cell->names.first()), kPortraitScale), int(index) * tile.width(), 0);
    }
    return picture;
}

QImage SpriteGenerator::applicationIcon(const SpriteArt &art)
{
    constexpr int kApplicationIconScale = 4;
    const auto cell = SheetLayout::cellNamed(QStringLiteral("idle-0"));
    return enlarged(art.frame(cell->names.first()), kApplicationIconScale);
}

// Scales straight to size x size. A size that is no multiple of the cell makes some pixels wider
// than others, and a cell that is not square is stretched.
QImage SpriteGenerator::applicationIcon(const SpriteArt &art, int size)
{
    const auto cell = SheetLayout::cellNamed(QStringLiteral("idle-0"));
    return art.frame(cell->names.first()).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QString SpriteGenerator::applicationIconPath(int size)
{
    // One arg fills both places of %1, so 64 gives a folder named 64x64.
    return QStringLiteral("data/icons/%1x%1/zorblin.png").arg(size);
}

QByteArray SpriteGenerator::petJson()
{
    return QByteArrayLiteral("{\n"
                             "    \"id\": \"viza\",\n"
                             "    \"displayName\": \"ViZa\",\n"
                             "    \"description\": \"Built-in pixel-art Siamese kitten\",\n"
                             "    \"spritesheetPath\": \"spritesheet.png\"\n"
                             "}\n");
}

std::optional<QString> SpriteGenerator::writeAll(const SpriteArt &art, const QString &root)
{
    const QDir base(root);
    // These four pictures are all drawn before the first is written.
    const std::array<std::pair<const char *, QImage>, 4> images {{
        {kSpriteSheetPath, spriteSheet(art)},
        {kContactSheetPath, contactSheet(art)},
        {kPortraitPath, portrait(art)},
        {kApplicationIconPath, applicationIcon(art)},
    }};
    for (const auto &[path, image] : images) {
        // A filled optional means failure. Files written before it stay in place, and the rest are
        // not attempted.
        if (auto error = writeImage(image, base.filePath(QLatin1String(path)))) {
            return error;
        }
    }
    for (const int size : kApplicationIconSizes) {
        if (auto error = writeImage(applicationIcon(art, size), base.filePath(applicationIconPath(size)))) {
            return error;
        }
    }
    for (const int size : kMenuBarIconSizes) {
        for (const int pixelRatio : {1, 2}) {
            const QString path = base.filePath(menuBarIconPath(size, pixelRatio));
            // The icon is drawn at its real pixel count, 36 for size 18 at ratio 2, rather than
            // enlarged from the small one, so its rings are worked out for that size.
            if (auto error = writeImage(menuBarIcon(art, size * pixelRatio), path)) {
                return error;
            }
        }
    }
    const QString jsonPath = base.filePath(QLatin1String(kPetJsonPath));
    QSaveFile json(jsonPath);
    // The steps run left to right and stop at the first that fails, so commit is reached only
    // after a complete write and an older file otherwise remains.
    if (!QDir().mkpath(QFileInfo(jsonPath).absolutePath()) || !json.open(QIODevice::WriteOnly)
        || json.write(petJson()) < 0 || !json.commit()) {
        return QStringLiteral("cannot write %1").arg(jsonPath);
    }
    return std::nullopt;
}
