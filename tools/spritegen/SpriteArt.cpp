/*
 * Turns the text art source into finished images in two passes. Builder::read walks the lines once
 * and stores the palette, parts, frames and icons; Builder::renderAll then draws them, so a frame
 * may use parts and frames that stand further down. Drawing a frame paints its layers on a Canvas,
 * rings the part pixels and adds the late layers, and it recurses for layers that are frames
 * themselves. An error at any depth is thrown by fail, and SpriteArt::parse turns it into the
 * returned message.
 */
#include "SpriteArt.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace {

// Thrown to leave nested reading or drawing in one step; SpriteArt::parse catches it, so it does
// not reach callers.
struct ArtError
{
    QString message;
};

[[noreturn]] void fail(int line, const QString &message)
{
    throw ArtError {QStringLiteral("line %1: %2").arg(line).arg(message)};
}

// A rectangle of palette keys, one byte each. The length of keys is width * height once reading is
// done; line is where the grid's directive stands, for error messages.
struct Grid
{
    int width = 0;
    int height = 0;
    QByteArray keys; // row-major
    int line = 0;

    // Needs x and y inside the grid: an x of width would read the first key of the next row.
    [[nodiscard]] char at(int x, int y) const { return keys.at(y * width + x); }
};

// One layer line of a frame. The source is kept as a name and looked up when the frame is drawn,
// and x and y may be negative as long as the pixels that get drawn fall inside the cell.
struct Layer
{
    QString source;
    int x = 0;
    int y = 0;
    bool flipped = false;
    bool after = false;
    std::optional<char> edge;
    // From the key in the part to the key drawn instead; both are checked to be colours when the
    // flag is read.
    std::map<char, char> recolour;
    int line = 0;
};

struct FrameSource
{
    std::vector<Layer> layers;
    int line = 0;
};

struct Pixel
{
    int x;
    int y;
    QRgb colour;
};

// Holds all state of one parse. read must finish before renderAll or outlineColour is called,
// because it is what proves that the outline key and the keys in the grids exist in the palette.
class Builder
{
public:
    explicit Builder(const QString &source)
        : m_lines(source.split(QLatin1Char('\n')))
    { }

    void read();
    void renderAll();
    [[nodiscard]] QRgb outlineColour() const { return m_palette.at(*m_outlineKey); }

    QSize cellSize;
    QStringList frameOrder;
    QHash<QString, QImage> frames;
    QHash<QString, QImage> icons;

private:
    // Returns the next line that is neither blank nor a comment, with its number, or nothing at the end.
    std::optional<std::pair<QString, int>> nextLine();
    QStringList tokens(const QString &line) const;
    int number(const QString &text, int line) const;
    void readPalette(int line);
    Grid readGrid(int line, const QString &what);
    void readFrame(const QString &name, int line);
    void checkKeys(const Grid &grid, const QString &what) const;
    static Grid mirroredToFull(const Grid &leftHalf);

    // A frame being drawn: its pixels, and which of them came from parts and still want outlining.
    struct Canvas
    {
        // ringed has one entry per image pixel, row by row, and says whether the pixel there now
        // still asks for an outline. Every write through paint updates both, so a pixel covered by
        // a later layer takes that layer's answer.
        QImage image;
        std::vector<bool> ringed;

        [[nodiscard]] bool wantsRing(int x, int y) const
        {
            // Coordinates outside the image give false, so outline can ask about the neighbours of
            // border pixels without a test of its own.
            return image.rect().contains(x, y) && ringed[std::size_t(y * image.width() + x)];
        }
    };

    QImage render(const QString &name);
    void drawLayer(Canvas &canvas, const Layer &layer, const QString &frameName);
    void paint(Canvas &canvas, const std::vector<Pixel> &pixels, const Layer &layer, bool fromPart,
        const QString &frameName) const;
    void outline(Canvas &canvas) const;

    QStringList m_lines;
    qsizetype m_next = 0;
    std::optional<char> m_outlineKey;
    std::map<char, QRgb> m_palette;
    // Keys declared as "none". They are in m_palette too, with the value 0, so that grids using
    // them pass checkKeys.
    QSet<char> m_clearKeys;
    QHash<QString, Grid> m_parts;
    QHash<QString, FrameSource> m_frameSources;
    std::vector<std::pair<QString, Grid>> m_iconSources;
    // Names of the frames being drawn right now, from the outermost one down to the current layer;
    // render uses it to notice a frame that contains itself.
    QSet<QString> m_rendering;
};

std::optional<std::pair<QString, int>> Builder::nextLine()
{
    while (m_next < m_lines.size()) {
        const int lineNumber = int(m_next) + 1;
        // The index moves on before the line is judged, so skipped lines still count and the
        // reported number matches the source. Trimming and skipping apply inside grids as well: a
        // row that starts with '#' is taken for a comment.
        QString line = m_lines.at(m_next++).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        return std::pair {line, lineNumber};
    }
    return std::nullopt;
}

QStringList Builder::tokens(const QString &line) const
{
    QStringList result = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A word starting with '#' begins a trailing comment, except where a colour is expected.
    const auto comment = std::find_if(
        result.begin(), result.end(), [](const QString &word) { return word.startsWith(QLatin1Char('#')); });
    // Without a comment the iterator is end() and nothing is erased. "frame idle-0 # resting"
    // leaves the two words "frame" and "idle-0".
    result.erase(comment, result.end());
    return result;
}

int Builder::number(const QString &text, int line) const
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        fail(line, QStringLiteral("\"%1\" is not a whole number").arg(text));
    }
    return value;
}

// Reads directives until the lines run out. Those with a body (palette, part, frame, icon) hand
// over to a reader that consumes lines up to its "end", so the loop resumes at the next directive.
// A directive with the wrong number of words matches no branch and ends in the "cannot read"
// error.
void Builder::read()
{
    while (const auto next = nextLine()) {
        const auto &[text, line] = *next;
        const QStringList words = tokens(text);
        const QString &directive = words.value(0);
        if (directive == QLatin1String("cell") && words.size() == 3) {
            cellSize = QSize(number(words[1], line), number(words[2], line));
            if (cellSize.width() < 3 || cellSize.height() < 3 || cellSize.width() > 256 || cellSize.height() > 256) {
                fail(line, QStringLiteral("cell size must be 3 to 256 pixels a side"));
            }
        } else if (directive == QLatin1String("outline") && words.size() == 2 && words[1].size() == 1) {
            m_outlineKey = words[1].at(0).toLatin1();
        } else if (directive == QLatin1String("palette") && words.size() == 1) {
            readPalette(line);
        } else if (directive == QLatin1String("part")
            && (words.size() == 2 || (words.size() == 3 && words[2] == QLatin1String("symmetric")))) {
            if (m_parts.contains(words[1])) {
                fail(line, QStringLiteral("part \"%1\" is defined twice").arg(words[1]));
            }
            Grid grid = readGrid(line, QStringLiteral("part \"%1\"").arg(words[1]));
            m_parts.insert(words[1], words.size() == 3 ? mirroredToFull(grid) : grid);
        } else if (directive == QLatin1String("frame") && words.size() == 2) {
            readFrame(words[1], line);
        } else if (directive == QLatin1String("icon")
            && (words.size() == 3 || (words.size() == 4 && words[3] == QLatin1String("symmetric")))) {
            const int size = number(words[2], line);
            Grid grid = readGrid(line, QStringLiteral("icon \"%1\"").arg(words[1]));
            if (words.size() == 4) {
                grid = mirroredToFull(grid);
            }
            // Checked after mirroring, so a symmetric icon of 18 is written as 18 rows of 9 keys,
            // and a symmetric icon cannot have an odd size.
            if (grid.width != size || grid.height != size) {
                fail(line,
                    QStringLiteral("icon \"%1\" must be %2 x %2, not %3 x %4")
                        .arg(words[1])
                        .arg(size)
                        .arg(grid.width)
                        .arg(grid.height));
            }
            if (std::any_of(m_iconSources.begin(), m_iconSources.end(),
                    [&](const auto &icon) { return icon.first == words[1]; })) {
                fail(line, QStringLiteral("icon \"%1\" is defined twice").arg(words[1]));
            }
            m_iconSources.emplace_back(words[1], grid);
        } else {
            fail(line, QStringLiteral("cannot read \"%1\"").arg(text));
        }
    }
    // The remaining checks wait until everything is read, because the outline, parts and icons may
    // come before the palette. With no single line to blame, the first two errors name the last
    // line of the source.
    if (cellSize.isEmpty()) {
        fail(int(m_lines.size()), QStringLiteral("no \"cell\" size given"));
    }
    // A transparent outline key is refused too. From here on *m_outlineKey and its palette entry
    // can be used without a test.
    if (!m_outlineKey || !m_palette.count(*m_outlineKey) || m_clearKeys.contains(*m_outlineKey)) {
        fail(int(m_lines.size()), QStringLiteral("no \"outline\" key naming a colour of the palette"));
    }
    for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
        checkKeys(it.value(), QStringLiteral("part \"%1\"").arg(it.key()));
    }
    for (const auto &[name, grid] : m_iconSources) {
        checkKeys(grid, QStringLiteral("icon \"%1\"").arg(name));
    }
}

// Reads entries up to "end". A second palette block adds to the first, and a key repeated in
// either is an error.
void Builder::readPalette(int line)
{
    while (true) {
        const auto next = nextLine();
        if (!next) {
            fail(line, QStringLiteral("palette has no \"end\""));
        }
        const auto &[text, entryLine] = *next;
        if (text == QLatin1String("end")) {
            return;
        }
        // Split here rather than with tokens, which would drop the colour "#24160f" as a comment.
        // Words after the colour are the description and are not kept.
        const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2 || words[0].size() != 1 || words[0].at(0).unicode() > 126
            || words[0] == QLatin1String("#")) {
            fail(entryLine, QStringLiteral("a palette entry is a key character, a colour and a description"));
        }
        const char key = words[0].at(0).toLatin1();
        if (m_palette.count(key)) {
            fail(entryLine, QStringLiteral("palette key '%1' is defined twice").arg(QLatin1Char(key)));
        }
        if (words[1] == QLatin1String("none")) {
            m_palette[key] = 0;
            m_clearKeys.insert(key);
            continue;
        }
        bool ok = words[1].size() == 7 && words[1].startsWith(QLatin1Char('#'));
        const uint rgb = ok ? words[1].mid(1).toUInt(&ok, 16) : 0;
        if (!ok) {
            fail(entryLine, QStringLiteral("\"%1\" is not a colour (#rrggbb or none)").arg(words[1]));
        }
        // Colours are made fully opaque: "#24160f" becomes 0xff24160f. Alpha is therefore either 0
        // or 255, and the drawing code can test it against 0 to tell whether a pixel is set.
        m_palette[key] = 0xff000000u | rgb;
    }
}

Grid Builder::readGrid(int line, const QString &what)
{
    Grid grid;
    grid.line = line;
    while (true) {
        const auto next = nextLine();
        if (!next) {
            fail(line, QStringLiteral("%1 has no \"end\"").arg(what));
        }
        const auto &[text, rowLine] = *next;
        if (text == QLatin1String("end")) {
            break;
        }
        // The first row sets the width and the others must match it, since Grid::at finds a row by
        // multiplying with that width.
        if (grid.height > 0 && text.size() != grid.width) {
            fail(rowLine,
                QStringLiteral("%1: every row must be %2 wide, this one is %3")
                    .arg(what)
                    .arg(grid.width)
                    .arg(text.size()));
        }
        grid.width = int(text.size());
        grid.keys.append(text.toLatin1());
        ++grid.height;
    }
    if (grid.height == 0) {
        fail(line, QStringLiteral("%1 is empty").arg(what));
    }
    return grid;
}

// A symmetric part is written as its left half; each row continues with its own mirror image.
Grid Builder::mirroredToFull(const Grid &leftHalf)
{
    Grid full {2 * leftHalf.width, leftHalf.height, {}, leftHalf.line};
    for (int y = 0; y < leftHalf.height; ++y) {
        QByteArray row = leftHalf.keys.mid(y * leftHalf.width, leftHalf.width);
        QByteArray mirror = row;
        std::reverse(mirror.begin(), mirror.end());
        // The row ".oo" becomes ".oooo.": the innermost key appears twice, so the full width is
        // even.
        full.keys.append(row).append(mirror);
    }
    return full;
}

// Makes sure each key of the grid is in the palette, so the later m_palette.at calls for it cannot
// throw std::out_of_range, which parse does not catch. Row and column in the message count from 0.
void Builder::checkKeys(const Grid &grid, const QString &what) const
{
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            if (!m_palette.count(grid.at(x, y))) {
                fail(grid.line,
                    QStringLiteral("%1 uses '%2' (row %3, column %4), which the palette lacks")
                        .arg(what)
                        .arg(QLatin1Char(grid.at(x, y)))
                        .arg(y)
                        .arg(x));
            }
        }
    }
}

// Stores the layers without looking up their sources, so an unknown name shows up when the frame
// is drawn.
void Builder::readFrame(const QString &name, int line)
{
    if (m_frameSources.contains(name)) {
        fail(line, QStringLiteral("frame \"%1\" is defined twice").arg(name));
    }
    FrameSource frame;
    frame.line = line;
    while (true) {
        const auto next = nextLine();
        if (!next) {
            fail(line, QStringLiteral("frame \"%1\" has no \"end\"").arg(name));
        }
        const auto &[text, layerLine] = *next;
        if (text == QLatin1String("end")) {
            break;
        }
        const QStringList words = tokens(text);
        if (words.size() < 3) {
            fail(layerLine, QStringLiteral("a layer is a part or frame name, x and y, then flags"));
        }
        Layer layer {
            words[0], number(words[1], layerLine), number(words[2], layerLine), false, false, {}, {}, layerLine};
        // Looks at the palette as read so far, so the palette has to stand above frames that use
        // "edge=" or "map=". Clear keys are refused: a map can neither erase pixels nor fill
        // transparent ones.
        const auto isColour
            = [&](QChar key) { return m_palette.count(key.toLatin1()) && !m_clearKeys.contains(key.toLatin1()); };
        for (const QString &flag : words.mid(3)) {
            if (flag == QLatin1String("flip")) {
                layer.flipped = true;
            } else if (flag == QLatin1String("after")) {
                // The size of 6 leaves room for one key after "edge=", at index 5, and for two
                // after "map=", at 4 and 5: "map=ab" draws a as b.
                layer.after = true;
            } else if (flag.startsWith(QLatin1String("edge=")) && flag.size() == 6 && isColour(flag.at(5))) {
                layer.edge = flag.at(5).toLatin1();
            } else if (flag.startsWith(QLatin1String("map=")) && flag.size() == 6 && isColour(flag.at(4))
                && isColour(flag.at(5))) {
                layer.recolour[flag.at(4).toLatin1()] = flag.at(5).toLatin1();
            } else {
                fail(layerLine, QStringLiteral("unknown layer flag \"%1\"").arg(flag));
            }
        }
        frame.layers.push_back(layer);
    }
    m_frameSources.insert(name, frame);
    frameOrder.append(name);
}

void Builder::renderAll()
{
    // A frame already drawn as a layer of an earlier one comes straight from the store in render.
    for (const QString &name : std::as_const(frameOrder)) {
        render(name);
    }
    // Icons get no outline and no layers; each key becomes one pixel, and clear keys give 0, which
    // is transparent.
    for (const auto &[name, grid] : m_iconSources) {
        QImage image(grid.width, grid.height, QImage::Format_ARGB32);
        for (int y = 0; y < grid.height; ++y) {
            for (int x = 0; x < grid.width; ++x) {
                image.setPixel(x, y, m_palette.at(grid.at(x, y)));
            }
        }
        icons.insert(name, image);
    }
}

// Draws a frame once and keeps it in frames, so using it in several others costs nothing more. The
// name must be a known frame. The order is fixed: normal layers, the edge check, the outline, then
// the "after" layers, which would be ringed if they were drawn sooner.
QImage Builder::render(const QString &name)
{
    if (frames.contains(name)) {
        return frames.value(name);
    }
    const FrameSource &source = m_frameSources[name];
    // Reached when drawing the frame has led back to it before it was stored, as when a uses b and
    // b uses a; without this test the recursion would not end.
    if (m_rendering.contains(name)) {
        fail(source.line, QStringLiteral("frame \"%1\" contains itself").arg(name));
    }
    m_rendering.insert(name);

    Canvas canvas {
        QImage(cellSize, QImage::Format_ARGB32), std::vector<bool>(std::size_t(cellSize.width() * cellSize.height()))};
    canvas.image.fill(0);
    for (const Layer &layer : source.layers) {
        if (!layer.after) {
            drawLayer(canvas, layer, name);
        }
    }
    for (int y = 0; y < cellSize.height(); ++y) {
        for (int x = 0; x < cellSize.width(); ++x) {
            // Pixels that want a ring need a free neighbour inside the cell, so in a 32 x 32 cell
            // they must stay within 1 to 30. Outline pixels and layers of finished frames may
            // touch the border.
            const bool onEdge = x == 0 || y == 0 || x == cellSize.width() - 1 || y == cellSize.height() - 1;
            if (onEdge && canvas.wantsRing(x, y)) {
                fail(source.line,
                    QStringLiteral("frame \"%1\" touches the cell edge at (%2, %3), where its outline "
                                   "would be cut off")
                        .arg(name)
                        .arg(x)
                        .arg(y));
            }
        }
    }
    outline(canvas);
    for (const Layer &layer : source.layers) {
        if (layer.after) {
            drawLayer(canvas, layer, name);
        }
    }

    m_rendering.remove(name);
    frames.insert(name, canvas.image);
    return canvas.image;
}

// Collects the layer's visible pixels in cell coordinates and passes them to paint. A part wins
// over a frame of the same name.
void Builder::drawLayer(Canvas &canvas, const Layer &layer, const QString &frameName)
{
    std::vector<Pixel> pixels;
    if (m_parts.contains(layer.source)) {
        const Grid &grid = m_parts[layer.source];
        for (int y = 0; y < grid.height; ++y) {
            for (int x = 0; x < grid.width; ++x) {
                // Flipping reads the row from its far end while the target stays put, so the layer
                // keeps its box and only its content turns.
                char key = grid.at(layer.flipped ? grid.width - 1 - x : x, y);
                // One lookup per key: with "map=ab" and "map=bc", a turns into b and not on into
                // c.
                if (const auto mapped = layer.recolour.find(key); mapped != layer.recolour.end()) {
                    key = mapped->second;
                }
                if (!m_clearKeys.contains(key)) {
                    pixels.push_back(Pixel {layer.x + x, layer.y + y, m_palette.at(key)});
                }
            }
        }
        paint(canvas, pixels, layer, true, frameName);
    } else if (m_frameSources.contains(layer.source)) {
        if (!layer.recolour.empty()) {
            fail(layer.line, QStringLiteral("\"map\" applies to parts only"));
        }
        // The layer is the whole cell of the other frame, ring included, so x and y are an offset
        // from its usual place; 0 0 leaves it where it was. Flipping mirrors the whole cell too.
        const QImage image = render(layer.source).mirrored(layer.flipped, false);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) != 0) {
                    pixels.push_back(Pixel {layer.x + x, layer.y + y, image.pixel(x, y)});
                }
            }
        }
        paint(canvas, pixels, layer, false, frameName);
    } else {
        fail(layer.line, QStringLiteral("\"%1\" is neither a part nor a frame").arg(layer.source));
    }
}

// Pixels of a part want an outline unless they are outline already or drawn late; pixels of a
// finished frame brought in as a layer have theirs.
void Builder::paint(
    Canvas &canvas, const std::vector<Pixel> &pixels, const Layer &layer, bool fromPart, const QString &frameName) const
{
    const QRect cell = canvas.image.rect();
    // All pixels are checked before the first is written. Transparent ones were left out earlier,
    // so a part's empty margin may reach past the cell.
    for (const Pixel &pixel : pixels) {
        if (!cell.contains(pixel.x, pixel.y)) {
            fail(layer.line,
                QStringLiteral("in frame \"%1\", \"%2\" reaches outside the cell at (%3, %4)")
                    .arg(frameName, layer.source)
                    .arg(pixel.x)
                    .arg(pixel.y));
        }
    }
    const QRgb outlineColour = m_palette.at(*m_outlineKey);
    const auto put = [&](int x, int y, QRgb colour) {
        canvas.image.setPixel(x, y, colour);
        // Compares colours rather than keys, so a second key with the outline's colour counts as
        // outline as well.
        canvas.ringed[std::size_t(y * cell.width() + x)] = fromPart && !layer.after && colour != outlineColour;
    };
    if (layer.edge) {
        QSet<QPair<int, int>> covered;
        for (const Pixel &pixel : pixels) {
            covered.insert({pixel.x, pixel.y});
        }
        const QRgb edgeColour = m_palette.at(*layer.edge);
        constexpr int kNeighbours[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const Pixel &pixel : pixels) {
            for (const auto &offset : kNeighbours) {
                const int x = pixel.x + offset[0];
                const int y = pixel.y + offset[1];
                // The edge falls on art that is already there. Transparent neighbours stay clear,
                // so that outline can put the ring there instead of finding an extra band of edge
                // colour.
                if (cell.contains(x, y) && !covered.contains({x, y}) && qAlpha(canvas.image.pixel(x, y)) != 0) {
                    put(x, y, edgeColour);
                }
            }
        }
    }
    // The layer itself goes on last, over its own edge.
    for (const Pixel &pixel : pixels) {
        put(pixel.x, pixel.y, pixel.colour);
    }
}

// Fills each transparent pixel that has a ring-wanting pixel left, right, above or below. One such
// pixel at (5, 5) colours (4, 5), (6, 5), (5, 4) and (5, 6) and leaves the diagonal (4, 4) clear.
void Builder::outline(Canvas &canvas) const
{
    const QRgb outlineColour = m_palette.at(*m_outlineKey);
    const Canvas before = canvas;
    for (int y = 0; y < canvas.image.height(); ++y) {
        for (int x = 0; x < canvas.image.width(); ++x) {
            if (qAlpha(before.image.pixel(x, y)) == 0
                && (before.wantsRing(x - 1, y) || before.wantsRing(x + 1, y) || before.wantsRing(x, y - 1)
                    || before.wantsRing(x, y + 1))) {
                canvas.image.setPixel(x, y, outlineColour);
            }
        }
    }
}

} // namespace

// Returns the art or the message of the first error met. Results are copied out after both passes
// have succeeded, and the Builder with its working state goes away on either path.
std::variant<SpriteArt, QString> SpriteArt::parse(const QString &source)
{
    try {
        Builder builder(source);
        builder.read();
        builder.renderAll();
        SpriteArt art;
        art.m_cellSize = builder.cellSize;
        art.m_frameOrder = builder.frameOrder;
        art.m_frames = builder.frames;
        art.m_icons = builder.icons;
        art.m_outlineColour = builder.outlineColour();
        return art;
    } catch (const ArtError &error) {
        return error.message;
    }
}
