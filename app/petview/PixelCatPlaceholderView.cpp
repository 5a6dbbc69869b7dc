/*
 * Draws a cat out of flat filled paths whose measurements are given in grid units. Small builder
 * functions return path and colour pairs, which are gathered in drawing order and filled by one
 * static paint routine. That routine works out the unit from the bounds it gets, so the cat scales
 * with them, and it keeps no state between calls. The widget part holds a frame name and a mirror
 * flag, asks for a repaint when either changes, and paints through the same routine.
 */
#include "app/petview/PixelCatPlaceholderView.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <vector>

namespace {

constexpr double kGridUnits = 16.0;
constexpr int kPreferredSidePixels = 128;

// Negative angles lean the tip to the left, positive ones to the right, because the tail turns
// about its lower end.
constexpr double kTailRestingDegrees = -8.0;
constexpr double kTailSwayingDegrees = 22.0;
constexpr double kTailSwayShiftRightUnits = 0.7;
constexpr double kTailSwayShiftUpUnits = 0.2;

const QColor &darkPoint()
{
    static const QColor colour = QColor::fromRgbF(0.19f, 0.13f, 0.12f);
    return colour;
}

struct Shape
{
    QPainterPath path;
    QColor colour;
};

// A rectangle of the grid given by its size and centre, in units.
QRectF gridRect(double unit, double width, double height, double centreX, double centreY)
{
    return QRectF((centreX - width / 2.0) * unit, (centreY - height / 2.0) * unit, width * unit, height * unit);
}

Shape rectangle(const QRectF &rect, const QColor &colour)
{
    QPainterPath path;
    path.addRect(rect);
    return {path, colour};
}

// Apex at the middle of the top edge, base along the bottom edge.
Shape triangle(const QRectF &rect, const QColor &colour)
{
    QPainterPath path;
    path.moveTo(rect.center().x(), rect.top());
    path.lineTo(rect.bottomRight());
    path.lineTo(rect.bottomLeft());
    path.closeSubpath();
    return {path, colour};
}

Shape tail(double unit, bool isSwaying)
{
    const QRectF rect = gridRect(unit, 2, 7, 12.5, 8.5);
    // Turned about the middle of its bottom edge; positive angles turn clockwise on screen.
    const QPointF pivot(rect.center().x(), rect.bottom());
    // QTransform applies the call made last to a point first: the pivot goes to the origin, the
    // tail turns, the pivot goes back, and the sway shift comes at the end, unrotated. The shift
    // is negative in y because y grows downward.
    QTransform transform;
    if (isSwaying) {
        transform.translate(kTailSwayShiftRightUnits * unit, -kTailSwayShiftUpUnits * unit);
    }
    transform.translate(pivot.x(), pivot.y());
    transform.rotate(isSwaying ? kTailSwayingDegrees : kTailRestingDegrees);
    transform.translate(-pivot.x(), -pivot.y());
    Shape shape = rectangle(rect, darkPoint());
    shape.path = transform.map(shape.path);
    return shape;
}

std::vector<Shape> ears(double unit)
{
    return {
        triangle(gridRect(unit, 3, 3, 5.5, 3.5), darkPoint()), triangle(gridRect(unit, 3, 3, 9.5, 3.5), darkPoint())};
}

std::vector<Shape> face(double unit)
{
    const QColor maskBrown = QColor::fromRgbF(0.24f, 0.16f, 0.14f);
    const QColor eyeBlue = QColor::fromRgbF(0.32f, 0.78f, 1.0f);
    const QColor nose = QColor::fromRgbF(0.08f, 0.05f, 0.05f);
    return {
        rectangle(gridRect(unit, 4, 3, 7.5, 6.8), maskBrown),
        rectangle(gridRect(unit, 0.8, 0.8, 6.4, 6.2), eyeBlue),
        rectangle(gridRect(unit, 0.8, 0.8, 8.6, 6.2), eyeBlue),
        rectangle(gridRect(unit, 1.2, 0.6, 7.5, 7.6), nose),
    };
}

std::vector<Shape> paws(double unit)
{
    return {rectangle(gridRect(unit, 2, 1.5, 5.5, 12.2), darkPoint()),
        rectangle(gridRect(unit, 2, 1.5, 10.5, 12.2), darkPoint())};
}

// The eleven shapes in drawing order, each later one over the earlier ones.
std::vector<Shape> catShapes(double unit, bool isSwaying)
{
    const QColor bodyCream = QColor::fromRgbF(0.89f, 0.78f, 0.58f);
    const QColor headCream = QColor::fromRgbF(0.94f, 0.84f, 0.64f);
    std::vector<Shape> shapes;
    shapes.reserve(11);
    shapes.push_back(tail(unit, isSwaying));
    // Covers the strip of the tail between 11.5 and 12 units, so the tail seems to come from
    // behind the body.
    shapes.push_back(rectangle(gridRect(unit, 8, 6, 8, 10), bodyCream));
    shapes.push_back(rectangle(gridRect(unit, 6, 5, 7.5, 6.5), headCream));
    // The elements of an initializer list are const, so each group is taken by value; its shapes
    // can then be moved out.
    for (std::vector<Shape> group : {ears(unit), face(unit), paws(unit)}) {
        std::move(group.begin(), group.end(), std::back_inserter(shapes));
    }
    return shapes;
}

} // namespace

PixelCatPlaceholderView::PixelCatPlaceholderView(QString frameName, QWidget *parent)
    : QWidget(parent)
    , m_frameName(std::move(frameName))
{
    setAccessibleName(accessibleLabel());
}

void PixelCatPlaceholderView::setFrameName(const QString &frameName)
{
    if (frameName == m_frameName) {
        return;
    }
    m_frameName = frameName;
    update();
}

void PixelCatPlaceholderView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored) {
        return;
    }
    m_mirrored = mirrored;
    update();
}

QSize PixelCatPlaceholderView::sizeHint() const
{
    return {kPreferredSidePixels, kPreferredSidePixels};
}

QString PixelCatPlaceholderView::accessibleLabel()
{
    return QStringLiteral("Pixel Siamese cat");
}

void PixelCatPlaceholderView::paint(QPainter &painter, const QRectF &bounds, QStringView frameName, bool mirrored)
{
    const double side = std::min(bounds.width(), bounds.height());
    // Written as a negation so that a NaN side is turned away along with zero and negative ones.
    if (!(side > 0.0)) {
        return;
    }
    const double unit = side / kGridUnits;
    // In bounds of 200 x 128 at the origin, the side is 128, a unit is 8 and the cat starts at x =
    // 36.
    const QPointF origin(bounds.center().x() - side / 2.0, bounds.center().y() - side / 2.0);
    const bool isSwaying = frameName.contains(u"tail-sway-1", Qt::CaseSensitive);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Must come before the move to the origin, so the flip acts on final positions: x becomes
    // twice the centre minus x. Around a centre of 64, 100 goes to 28, and the cat stays in its
    // square.
    if (mirrored) {
        painter.translate(bounds.center().x(), 0.0);
        painter.scale(-1.0, 1.0);
        painter.translate(-bounds.center().x(), 0.0);
    }
    painter.translate(origin);
    for (const Shape &shape : catShapes(unit, isSwaying)) {
        painter.fillPath(shape.path, shape.colour);
    }
    // Hands the caller's painter back with the transform, pen and render hint it came with.
    painter.restore();
}

void PixelCatPlaceholderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_frameName, m_mirrored);
}
