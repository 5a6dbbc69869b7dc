#include "ZorblinE2eTest.h"
#include "tests/support/Eventually.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

const QRect kDefaultWindow = ZorblinE2eTest::screenRect(QRectF(1280 - 176 - 24, 24, 176, 224));
// Half of 1280 x 800 is 640 x 400; the height is the tighter fit: scale (400 - 48) / 176 = 2,
// so the window is 352 x 400, centred.
const QRect kBlockingWindow = ZorblinE2eTest::screenRect(QRectF(640 - 176, 400 - 200, 352, 400));
constexpr int kIdleRow = 0;
constexpr int kReminderRow = 6;
// Between the bubble and the pet, and inside the bubble below its button.
constexpr int kBubbleSpacing = 8;
constexpr int kBubblePadding = 8;
// Left of the centre of the button row, inside "I'm back!" whatever the font.
constexpr int kBackButtonOffset = 24;

// Whether something is drawn over the desktop in the few pixels above the pet where the bubble
// ends: its panel and the bottom of its button.
bool bubbleShownAbove(const X11Probe &x11, const QRect &square)
{
    const int x = square.center().x();
    const QRect strip(x, square.top() - kBubbleSpacing - 2 * kBubblePadding, 1, 2 * kBubblePadding);
    const QImage pixels = x11.grab(strip);
    if (pixels.isNull()) {
        return false;
    }
    for (int y = 0; y < pixels.height(); ++y) {
        if (pixels.pixel(0, y) == X11Probe::backgroundPixel(x, strip.y() + y)) {
            return false;
        }
    }
    return true;
}

// Whether the window shows nothing but the desktop above the pet.
bool onlyDesktopAbove(const X11Probe &x11, const QRect &window, const QRect &square)
{
    const QRect above(window.left(), window.top(), window.width(), square.top() - window.top());
    const QImage pixels = x11.grab(above);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (pixels.pixel(x, y) != X11Probe::backgroundPixel(above.x() + x, above.y() + y)) {
                return false;
            }
        }
    }
    return !pixels.isNull() || above.height() <= 0;
}

} // namespace

TEST_F(ZorblinE2eTest, ARestReminderEnlargesThePetPostsOneNoticeAndItsButtonEndsIt)
{
    installCodedPet(QStringLiteral("coded"), QStringLiteral("Coded"));
    ASSERT_TRUE(session().writeDefaults({
        {QStringLiteral("settings.selectedPetID"), QStringLiteral("coded")},
        {QStringLiteral("settings.reminderIntervalMinutes"), 1},
        {QStringLiteral("settings.restRemindersEnabled"), true},
        {QStringLiteral("settings.systemNotificationsEnabled"), true},
        {QStringLiteral("settings.restBlockingEnabled"), true},
        {QStringLiteral("settings.restBlockingDurationSeconds"), 5},
        {QStringLiteral("settings.restBlockingScalePercent"), 50},
        {QStringLiteral("settings.bubbleDurationSeconds"), 60},
    }));
    ZorblinInstance &zorblin = session().launch();
    const std::optional<xcb_window_t> pet = waitForIdleCodedPet(zorblin, kDefaultWindow);
    ASSERT_TRUE(pet);
    const auto square = [&] { return petSquare(geometryOf(*pet), 1.0); };
    noteStoredFrameFault(kDefaultWindow);
    EXPECT_TRUE(session().notifications().isEmpty());

    // A minute after the start the reminder comes: the window grows and centres.
    ASSERT_TRUE(waitForGeometry(*pet, kBlockingWindow, 100s))
        << "no overlay; the window is at " << geometryOf(*pet).x() << "," << geometryOf(*pet).y() << " "
        << geometryOf(*pet).width() << "x" << geometryOf(*pet).height();
    QElapsedTimer overlay;
    overlay.start();

    EXPECT_TRUE(eventually([&] { return !session().notifications().isEmpty(); }, 10s)) << "no notification";
    const QList<QJsonObject> notices = session().notifications();
    ASSERT_EQ(notices.size(), 1);
    const QJsonObject &notice = notices.first();
    EXPECT_EQ(notice.value(QStringLiteral("summary")).toString(), QStringLiteral("Zorblin"));
    // The session's language is English.
    EXPECT_EQ(notice.value(QStringLiteral("body")).toString(), QStringLiteral("Time for a break"));
    EXPECT_EQ(notice.value(QStringLiteral("replaces_id")).toInt(), 0);
    const QJsonObject hints = notice.value(QStringLiteral("hints")).toObject();
    EXPECT_TRUE(hints.contains(QStringLiteral("sound-name")));
    static const QRegularExpression identifier(
        QStringLiteral("^ziz-ive-rest-reminder-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(identifier.match(hints.value(QStringLiteral("x-zorblin-identifier")).toString()).hasMatch())
        << QJsonDocument(hints).toJson().toStdString();

    // The pet is drawn larger, reminding, with the bubble above it.
    const auto enlargedSquare = [&] {
        const QRect window = geometryOf(*pet);
        return PetSheet::codedSquare(session().x11().grab(window), QRect(QPoint(0, 0), window.size()))
            .value_or(QRect())
            .translated(window.topLeft());
    };
    EXPECT_TRUE(eventually([&] { return enlargedSquare().width() == 256; }, 5s))
        << "the pet is drawn " << enlargedSquare().width() << " wide during the overlay";
    EXPECT_TRUE(waitForCell(
        enlargedSquare, [](const PetSheet::Cell &cell) { return cell.row == kReminderRow; }, 5s))
        << "the pet does not remind";
    EXPECT_TRUE(eventually([&] { return bubbleShownAbove(session().x11(), enlargedSquare()); }, 5s))
        << "no bubble over the enlarged pet";
    session().saveScreenshot(QStringLiteral("overlay"));

    // Five seconds on, the window is back; the reminder and its bubble stay.
    ASSERT_TRUE(eventually([&] { return geometryOf(*pet).size() == kDefaultWindow.size(); }, 20s))
        << "not restored; the window is " << geometryOf(*pet).width() << "x" << geometryOf(*pet).height();
    EXPECT_GE(overlay.elapsed(), 2500) << "the overlay ended early";
    const QRect restoredWindow = geometryOf(*pet);
    if (atFaultCorner(restoredWindow)) {
        noteFault(QStringLiteral("the overlay ended at the top-left corner"));
    } else {
        EXPECT_EQ(restoredWindow, kDefaultWindow) << "restored to " << frameText(restoredWindow).toStdString();
    }
    const auto restoredSquare = [&] {
        const QRect window = geometryOf(*pet);
        return PetSheet::codedSquare(session().x11().grab(window), QRect(QPoint(0, 0), window.size()))
            .value_or(QRect())
            .translated(window.topLeft());
    };
    EXPECT_TRUE(eventually([&] { return restoredSquare().width() == 128; }, 5s));
    ASSERT_TRUE(eventually([&] { return bubbleShownAbove(session().x11(), restoredSquare()); }, 5s))
        << "the bubble went with the overlay";
    EXPECT_TRUE(waitForCell(
        restoredSquare, [](const PetSheet::Cell &cell) { return cell.row == kReminderRow; }, 5s));
    session().saveScreenshot(QStringLiteral("bubble"));

    // The buttons sit in a centred row at the bottom of the bubble, "I'm back!" on the left of
    // "Later": a click left of the centre ends the reminder.
    const QRect petAtClick = restoredSquare();
    ASSERT_TRUE(clickAt(
        QPoint(petAtClick.center().x() - kBackButtonOffset, petAtClick.top() - kBubbleSpacing - kBubblePadding - 4)));
    EXPECT_TRUE(waitForCell(
        square, [](const PetSheet::Cell &cell) { return cell.row == kIdleRow; }, kReactionBound))
        << "the pet still reminds";
    EXPECT_TRUE(
        eventually([&] { return onlyDesktopAbove(session().x11(), geometryOf(*pet), square()); }, kReactionBound))
        << "the bubble stays after its button was pressed";
    EXPECT_EQ(geometryOf(*pet), restoredWindow);
    EXPECT_EQ(session().notifications().size(), 1);
    EXPECT_TRUE(zorblin.isRunning());
    ZORBLIN_E2E_FINISH();
}
