#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <variant>

// The pet's art, read from a small text source of palettes, character grids and frames:
//
//   cell 32 32                 size of one frame
//   outline o                  the key of the outline colour
//   palette                    one key per line: a character, #rrggbb or "none", a description
//     . none  transparent
//     o #24160f  outline
//   end
//   part head                  a character grid; '.' (any "none" key) leaves pixels untouched
//     .oo.
//   end
//   part face symmetric        only the left half is written; each row goes on mirrored
//   frame idle-0               layers, bottom first: <part or frame> <x> <y> [flags]
//     head 4 2 flip edge=s
//   end
//   icon tray 18               a grid of exactly that size, drawn as it stands ("symmetric" too)
//
// A frame draws its layers in order, then rings every coloured pixel that a part left (and that is
// not outline itself) with the outline colour, four-neighbour so corners stay soft, then draws
// the layers flagged "after" on top. Flags: "flip" mirrors the layer left to right within its own box;
// "edge=<key>" first draws that colour around the layer, over art already drawn, so overlapping
// parts stay apart; "map=<key><key>" draws the first colour of a part as the second (a far leg
// in shade); "after" keeps the layer out of the outline. A frame used as a layer brings
// its finished image. Anything malformed is an error naming the line.
class SpriteArt
{
public:
    [[nodiscard]] static std::variant<SpriteArt, QString> parse(const QString &source);

    [[nodiscard]] QSize cellSize() const { return m_cellSize; }
    [[nodiscard]] QStringList frameNames() const { return m_frameOrder; }
    [[nodiscard]] QImage frame(const QString &name) const { return m_frames.value(name); }
    [[nodiscard]] QImage icon(const QString &name) const { return m_icons.value(name); }
    // The colour the frames are ringed with.
    [[nodiscard]] QRgb outlineColour() const { return m_outlineColour; }

private:
    SpriteArt() = default;

    QSize m_cellSize;
    QStringList m_frameOrder;
    QHash<QString, QImage> m_frames;
    QHash<QString, QImage> m_icons;
    QRgb m_outlineColour = 0;
};
