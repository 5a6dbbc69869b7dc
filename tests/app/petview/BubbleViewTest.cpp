/*
 * Builds speech bubbles on their own, without the pet window, and compares size hint, line breaks,
 * button row, painted pixels and callbacks with values worked out from the bubble's own fonts, so
 * no expected size depends on which font is installed. Lines and pixels are read only after the
 * bubble has been given a size, because both follow from its width. The tests that click also show
 * the bubble and wait until it is exposed. Colours are read from an off-screen image with a
 * transparent ground, which keeps the panel's own alpha visible.
 */
#include "app/petview/BubbleView.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kRestText = QStringLiteral("Time for a break");
const QString kButtonTitle = QStringLiteral("I'm back!");

// Widget sizes are whole pixels while text measures are fractional. Rounding up keeps the last
// fraction of a glyph inside: 83.2 becomes 84, not 83.
int ceiled(qreal value)
{
    return static_cast<int>(std::ceil(value));
}

// Works on a bubble that was never shown. DrawChildren is passed without DrawWindowBackground, so
// the palette's window colour is not painted underneath and each alpha read is what the bubble and
// its button painted themselves.
QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; the check for a clear corner needs a known
    // transparent start.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The bubble derives its message font from the widget font, so measuring with bubble.font()
// directly could give other widths than the ones it lays out with.
QFontMetricsF messageMetrics(const BubbleView &bubble)
{
    return QFontMetricsF(BubbleView::messageFont(bubble.font()));
}

QFontMetricsF captionMetrics(const BubbleView &bubble)
{
    return QFontMetricsF(BubbleView::captionFont(bubble.font()));
}

} // namespace

TEST(BubbleView, MessageAloneIsOneLineInsideTheTwelveAndEightPointPadding)
{
    BubbleView bubble(kRestText, std::nullopt, [] {});
    const QFontMetricsF metrics = messageMetrics(bubble);

    // 24 is the 12 on the left and right, 16 the 8 above and below. The sum is rounded once, at
    // the end: an advance of 100.4 gives 124.4 and so 125.
    EXPECT_EQ(
        bubble.sizeHint(), QSize(ceiled(metrics.horizontalAdvance(kRestText) + 24), ceiled(metrics.height() + 16)));
    bubble.resize(bubble.sizeHint());
    EXPECT_EQ(bubble.displayedMessageLines(), QStringList {kRestText});
    EXPECT_TRUE(bubble.buttonGeometry().isNull());
    EXPECT_TRUE(bubble.findChildren<QAbstractButton *>().isEmpty());
    // The accessible name carries the dismiss wording even though this bubble has no button.
    EXPECT_EQ(bubble.accessibleName(), QStringLiteral("Dismiss reminder: Time for a break"));
}

TEST(BubbleView, ButtonSitsEightPointsBelowTheMessageCentredAndDismissesOncePerPress)
{
    int dismissals = 0;
    BubbleView bubble(kRestText, kButtonTitle, [&] { ++dismissals; });
    const QFontMetricsF metrics = messageMetrics(bubble);
    const QFontMetricsF caption = captionMetrics(bubble);
    // The caption has 10 on either side and 5 above and below.
    const QSizeF button(caption.horizontalAdvance(kButtonTitle) + 20, caption.height() + 10);

    // The button's height is rounded up before it joins the sum, and the sum is rounded again.
    // With a message of 17.5 and a button of 25.2 that is 17.5 + 8 + 26 + 16 = 67.5, so 68;
    // rounding only once would give 67.
    EXPECT_EQ(bubble.sizeHint().height(), ceiled(metrics.height() + 8 + ceiled(button.height()) + 16));
    EXPECT_EQ(bubble.sizeHint().width(),
        ceiled(std::max(metrics.horizontalAdvance(kRestText), static_cast<qreal>(ceiled(button.width()))) + 24));
    bubble.resize(bubble.sizeHint());
    bubble.show();

    const QRect geometry = bubble.buttonGeometry();
    EXPECT_EQ(geometry.size(), QSize(ceiled(button.width()), ceiled(button.height())));
    // Top padding, message line, then the gap. The message height may be fractional and the button
    // lies on whole pixels, hence the tolerance of one.
    EXPECT_NEAR(geometry.top(), 8 + metrics.height() + 8, 1.0);
    // QRect::center() drops the half pixel of an even width, so the centre is taken from a QRectF.
    EXPECT_NEAR(QRectF(geometry).center().x(), bubble.width() / 2.0, 1.0);
    EXPECT_EQ(bubble.findChild<QAbstractButton *>()->text(), kButtonTitle);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));

    // Looking the widget up by position proves that the reported geometry is where the button
    // really lies; a null result would mean the two disagree.
    QWidget *buttonWidget = bubble.childAt(geometry.center());
    ASSERT_NE(buttonWidget, nullptr);
    QTest::mouseClick(buttonWidget, Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
    // The bubble neither hides nor disables its button after a press. Each press calls the
    // callback once, and taking the bubble away is left to whoever supplied it.
    QTest::mouseClick(buttonWidget, Qt::LeftButton);
    EXPECT_EQ(dismissals, 2);
    // Nothing but the button reacts.
    QTest::mouseClick(&bubble, Qt::LeftButton, {}, QPoint(bubble.width() / 2, 10));
    // The click went to the bubble itself at y 10, inside the message line and well above the
    // button, which starts 16 below the top plus the height of the message.
    EXPECT_EQ(dismissals, 2);

    // Taking the button away leaves the message alone.
    bubble.setContent(QStringLiteral("Time to drink water"), std::nullopt);
    // The same bubble is reused with new content, so height and accessible name must be worked out
    // afresh; a kept height would still include the gap and the button.
    EXPECT_TRUE(bubble.buttonGeometry().isNull());
    EXPECT_EQ(bubble.sizeHint().height(), ceiled(metrics.height() + 16));
    EXPECT_EQ(bubble.accessibleName(), QStringLiteral("Dismiss reminder: Time to drink water"));
}

TEST(BubbleView, NarrowOffersWrapToAtMostTwoLinesAndCutTheRest)
{
    BubbleView probe(kRestText, std::nullopt, [] {});
    const QFontMetricsF metrics = messageMetrics(probe);
    // Room for the first three words and the padding, plus 2 pixels so that rounding cannot push
    // "a" to the next line. The word "break" needs more than those 2 pixels and has to wrap.
    const int firstLineFits = ceiled(metrics.horizontalAdvance(QStringLiteral("Time for a")) + 24 + 2);
    const QString longText = QStringLiteral("Time for a break, stand up and rest your eyes for a little while");

    struct Case
    {
        QString text;
        int width;
        // Left empty for the cut case: where the second line ends depends on the font, so only its
        // ellipsis and its width are checked there.
        QStringList expectedLines;
        bool cut;
    };
    const Case cases[] = {
        {kRestText, probe.sizeHint().width(), {kRestText}, false},
        {kRestText, firstLineFits, {QStringLiteral("Time for a"), QStringLiteral("break")}, false},
        {longText, firstLineFits, {}, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString() + " at " + std::to_string(testCase.width));
        BubbleView bubble(testCase.text, std::nullopt, [] {});
        // The height comes from heightForWidth() at the same width, as a layout would assign it,
        // so the bubble has just the room its wrapped lines need.
        bubble.resize(testCase.width, bubble.heightForWidth(testCase.width));
        const QStringList lines = bubble.displayedMessageLines();
        // The height counts the lines displayed, not the lines the full text would need: one line
        // gives its height plus 16, and a cut text stops at two line heights plus 16.
        EXPECT_EQ(bubble.heightForWidth(testCase.width), ceiled(metrics.height() * lines.size() + 16));
        if (testCase.cut) {
            // Fatal, because the next checks index the second line.
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
            // The ellipsis must fit into the text width too, which is the bubble's width less the
            // 12 on each side.
            EXPECT_LE(metrics.horizontalAdvance(lines[1]), testCase.width - 24);
        } else {
            EXPECT_EQ(lines, testCase.expectedLines);
        }
    }
}

TEST(BubbleView, PanelIsTranslucentAndFollowsTheLightOrDarkPalette)
{
    struct Case
    {
        const char *name;
        QColor window;
        QColor text;
        // Chooses the direction of the comparisons: on a dark panel text and capsule are lighter
        // than the panel, on a light one darker.
        bool dark;
    };
    const Case cases[] = {
        {"light", QColor(236, 236, 236), Qt::black, false},
        {"dark", QColor(40, 40, 40), Qt::white, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BubbleView bubble(kRestText, kButtonTitle, [] {});
        QPalette palette = bubble.palette();
        palette.setColor(QPalette::Window, testCase.window);
        palette.setColor(QPalette::WindowText, testCase.text);
        bubble.setPalette(palette);
        bubble.resize(bubble.sizeHint());
        const QImage image = rendered(bubble);

        // Rounded corners leave the very corner clear.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

        // The padding left of the message: the panel alone.
        const QColor panel = image.pixelColor(6, bubble.height() / 2);
        // The sample at x 6 lies halfway into the left padding, clear of any glyph. pixelColor()
        // undoes the premultiplication, so the lightness checked below is that of the panel's
        // colour and is not lowered by its alpha.
        EXPECT_GT(panel.alpha(), 128);
        EXPECT_LT(panel.alpha(), 255);
        if (testCase.dark) {
            EXPECT_LT(panel.lightness(), 80);
        } else {
            EXPECT_GT(panel.lightness(), 200);
        }

        // The message is drawn in the contrasting text colour.
        int extreme = testCase.dark ? 0 : 255;
        // Glyph edges blend into the panel, so the scan keeps only the strongest pixel. It starts
        // from the value that fails, 0 on dark and 255 on light, so a message that is not drawn
        // cannot pass.
        const QFontMetricsF metrics = messageMetrics(bubble);
        for (int y = 8; y < 8 + static_cast<int>(metrics.height()); ++y) {
            for (int x = 12; x < bubble.width() - 12; ++x) {
                const int lightness = image.pixelColor(x, y).lightness();
                extreme = testCase.dark ? std::max(extreme, lightness) : std::min(extreme, lightness);
            }
        }
        if (testCase.dark) {
            EXPECT_GT(extreme, 180);
        } else {
            EXPECT_LT(extreme, 100);
        }

        // The capsule behind the caption is a faint tint of the text colour over the panel.
        const QRect button = bubble.buttonGeometry();
        // Three pixels in from the left end at mid height is inside the capsule but before the
        // caption, which begins 10 in.
        const QColor capsule = image.pixelColor(button.left() + 3, button.center().y());
        // The tint must be visible yet stay within 60 steps of lightness from the panel; a capsule
        // filled with the plain text colour would break the second bound.
        if (testCase.dark) {
            EXPECT_GT(capsule.lightness(), panel.lightness());
            EXPECT_LT(capsule.lightness(), panel.lightness() + 60);
        } else {
            EXPECT_LT(capsule.lightness(), panel.lightness());
            EXPECT_GT(capsule.lightness(), panel.lightness() - 60);
        }
    }
}

TEST(BubbleView, LaterSitsBesideTheDismissButtonInACentredRowAndAnswersOnItsOwn)
{
    int dismissals = 0;
    int snoozes = 0;
    BubbleView bubble(kRestText, std::nullopt, [&] { ++dismissals; });
    bubble.setOnSnooze([&] { ++snoozes; });
    // Without the dismiss button there is no row to sit in.
    bubble.setContent(kRestText, std::nullopt, QStringLiteral("Later"));
    // Content decides whether the button exists. The snooze callback was already set and a title
    // was given, but without a dismiss title both are passed over.
    EXPECT_TRUE(bubble.snoozeButtonGeometry().isNull());
    EXPECT_EQ(bubble.snoozeButtonTitle(), std::nullopt);

    bubble.setContent(kRestText, kButtonTitle, QStringLiteral("Later"));
    const QFontMetricsF metrics = messageMetrics(bubble);
    const QFontMetricsF caption = captionMetrics(bubble);
    const int backWidth = ceiled(caption.horizontalAdvance(kButtonTitle) + 20);
    const int laterWidth = ceiled(caption.horizontalAdvance(QStringLiteral("Later")) + 20);
    // Each button is rounded up to whole pixels on its own before the widths are added, since the
    // two are placed as separate widgets.
    const qreal row = backWidth + 8 + laterWidth;
    EXPECT_EQ(bubble.sizeHint().width(), ceiled(std::max(metrics.horizontalAdvance(kRestText), row) + 24));
    bubble.resize(bubble.sizeHint());
    bubble.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));

    const QRect back = bubble.buttonGeometry();
    const QRect later = bubble.snoozeButtonGeometry();
    EXPECT_EQ(back.top(), later.top());
    // QRect::right() is the last pixel inside, hence the 1: a button at 12 with width 70 has right
    // 81, the next one starts at 90, and 90 - 81 - 1 is 8.
    EXPECT_EQ(later.left() - back.right() - 1, 8) << "8 points between the two";
    EXPECT_NEAR((back.left() + later.right() + 1) / 2.0, bubble.width() / 2.0, 1.0) << "the row is centred";
    EXPECT_NEAR(back.top(), 8 + metrics.height() + 8, 1.0);
    EXPECT_LE(later.bottom(), bubble.height() - 8);

    // Both counters are checked after each click, which would reveal callbacks that are swapped or
    // shared.
    QTest::mouseClick(bubble.childAt(later.center()), Qt::LeftButton);
    EXPECT_EQ(snoozes, 1);
    EXPECT_EQ(dismissals, 0);
    QTest::mouseClick(bubble.childAt(back.center()), Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(snoozes, 1);

    // A bubble that loses its buttons keeps the message alone.
    bubble.setContent(kRestText, std::nullopt, QStringLiteral("Later"));
    // The old buttons must be gone when setContent() returns; ones merely hidden or waiting for
    // deletion would still be found as children.
    EXPECT_TRUE(bubble.findChildren<QAbstractButton *>().isEmpty());
}
