/*
 * Feeds presses, moves, releases and cancels straight into a PressGesture, with no window or event
 * involved, and checks what it reports. The table's cases run press, moves, release; the other
 * tests leave steps out or repeat them. Distances are derived from the platform's start-drag
 * distance instead of fixed pixels, so the cases hold under whatever value the platform sets.
 */
#include "app/petwindow/PressGesture.h"

#include <QGuiApplication>
#include <QList>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <optional>

// The rule that tells a click from a drag, against the platform's start-drag distance.

namespace {

int dragDistance()
{
    return QGuiApplication::styleHints()->startDragDistance();
}

TEST(PressGesture, ReleasedBeforeThePointerMovesTheDragDistanceIsAClickAndAfterADrag)
{
    const int d = dragDistance();
    // With a distance of 1, the path of d - 1 would not move at all and the near misses would test
    // nothing.
    ASSERT_GE(d, 2) << "the cases need room below the distance";
    const QPointF start(500, 300);
    // The path holds the moves between press and release. For a distance of 10 the diagonal moves
    // 5 and 5, which adds up to 10 though the straight line is about 7.1. A drag also stays a drag
    // when the pointer comes back to its start.
    const struct
    {
        const char *name;
        QList<QPointF> path;
        PressGesture::Outcome expected;
    } cases[] = {
        {"still", {}, PressGesture::Outcome::click},
        {"just short of it", {start + QPointF(d - 1, 0)}, PressGesture::Outcome::click},
        {"to and fro within it", {start + QPointF(0, d - 1), start + QPointF(0, 1 - d)}, PressGesture::Outcome::click},
        {"exactly the distance", {start + QPointF(-d, 0)}, PressGesture::Outcome::drag},
        // Measured along the axes, not as the crow flies.
        {"diagonally", {start + QPointF(d / 2.0, d / 2.0)}, PressGesture::Outcome::drag},
        {"there and back", {start + QPointF(0, 3 * d), start}, PressGesture::Outcome::drag},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PressGesture gesture;
        gesture.press(start);
        for (const QPointF &point : testCase.path) {
            gesture.move(point);
        }
        EXPECT_EQ(gesture.isDragging(), testCase.expected == PressGesture::Outcome::drag);
        EXPECT_EQ(gesture.release(), testCase.expected);
        EXPECT_FALSE(gesture.isPressed()) << "a release ends the press";
        // The first release used up the press, so a second one has no outcome to give.
        EXPECT_EQ(gesture.release(), std::nullopt);
    }
}

TEST(PressGesture, TravelIsMeasuredFromThePress)
{
    PressGesture gesture;
    EXPECT_EQ(gesture.travel(QPointF(40, 40)), QPointF()) << "nothing pressed";
    gesture.press(QPointF(100, 50));
    gesture.move(QPointF(100 - 3 * dragDistance(), 60));
    // Travel depends on the press and the point passed in, not on the last move: (70, 20) minus
    // (100, 50).
    EXPECT_EQ(gesture.travel(QPointF(70, 20)), QPointF(-30, -30));
}

TEST(PressGesture, MovesWithoutAPressAndCancelledPressesAreNothing)
{
    PressGesture gesture;
    gesture.move(QPointF(0, 0));
    gesture.move(QPointF(900, 900));
    EXPECT_FALSE(gesture.isPressed());
    EXPECT_FALSE(gesture.isDragging());
    EXPECT_EQ(gesture.release(), std::nullopt);

    gesture.press(QPointF(10, 10));
    gesture.move(QPointF(10 + 2 * dragDistance(), 10));
    ASSERT_TRUE(gesture.isDragging());
    gesture.cancel();
    EXPECT_FALSE(gesture.isDragging());
    EXPECT_EQ(gesture.release(), std::nullopt);

    // A new press starts from nothing: the drag of an earlier one does not carry over.
    gesture.press(QPointF(10, 10));
    gesture.move(QPointF(10 + 2 * dragDistance(), 10));
    // Pressed again with no release or cancel in between.
    gesture.press(QPointF(400, 400));
    EXPECT_FALSE(gesture.isDragging());
    EXPECT_EQ(gesture.release(), PressGesture::Outcome::click);
}

} // namespace
