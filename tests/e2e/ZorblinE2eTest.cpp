/*
 * Gives each scenario a desktop session of its own and bounded polls that find the program's
 * windows, compare their frames and read which animation cell is drawn. SetUp creates the session
 * the other helpers reach through session(), and TearDown destroys it, so they work only between
 * the two. Waits end in nullopt or false when their bound passes, and the longer sequences also
 * record a test failure that names the step. Rectangles are in X11 screen coordinates with y down,
 * while stored frames are text with y up, and three static functions convert between them.
 */
#include "ZorblinE2eTest.h"

#include "tests/support/Eventually.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

#include <iostream>

using namespace std::chrono_literals;

namespace {

// Opening of the text knownFaults() builds; the single sightings follow it after a colon.
const QString kStoredFrameFault = QStringLiteral(
    "Program fault, reported to the lead: a pet window that has just been shown is believed to be at the "
    "top-left corner of the screen while the window manager shows it at its frame, and that frame is stored "
    "(the next launch and every resize then put the pet there)");

// The row of the idle animation on a coded sheet.
constexpr int kIdleRow = 0;

} // namespace

void ZorblinE2eTest::SetUp()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test is named "Scenario/desktop"; the name also names its screenshots.
    m_session
        = std::make_unique<E2eSession>(QString::fromLatin1(test->name()).replace(QLatin1Char('/'), QLatin1Char('-')),
            desktop(), screens(), sessionTray());
    const bool started = m_session->start();
    // The harness's own window manager must run; another desktop may be missing on a machine.
    if (!started && m_session->isDesktopUnavailable() && desktop().kind() != E2eDesktop().kind()) {
        // The skip leaves SetUp and the test body does not run, but TearDown still does, with a
        // session that did not start.
        GTEST_SKIP() << m_session->error().toStdString();
    }
    ASSERT_TRUE(started) << m_session->error().toStdString();
}

void ZorblinE2eTest::TearDown()
{
    if (!m_session) {
        return;
    }
    // Stopping comes first because the report reads the error file and the exit status, and a leak
    // report is written only as the program exits.
    for (ZorblinInstance *instance : m_session->instances()) {
        instance->stop();
        const QString report = instance->faultReport();
        EXPECT_TRUE(report.isEmpty()) << "zorblin (pid " << instance->processId() << "):\n" << report.toStdString();
    }
    // Checked after the loop, so a fault report found there also keeps the files. keepFiles() has
    // to come before the session is destroyed.
    if (HasFailure()) {
        m_session->keepFiles();
        std::cerr << "e2e files kept in " << m_session->path().toStdString() << '\n';
    }
    m_session.reset();
}

std::optional<xcb_window_t> ZorblinE2eTest::viewableWindow(const ZorblinInstance &instance, const QString &title) const
{
    const X11Probe &x11 = session().x11();
    for (const xcb_window_t window : x11.clientWindows()) {
        // The title must match exactly, and the first match in the list wins.
        if (x11.processId(window) == static_cast<quint32>(instance.processId()) && x11.title(window) == title
            && x11.isViewable(window)) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<xcb_window_t> ZorblinE2eTest::waitForWindow(
    const ZorblinInstance &instance, const QString &title, std::chrono::milliseconds bound) const
{
    std::optional<xcb_window_t> found;
    eventually(
        [&] {
            found = viewableWindow(instance, title);
            // A program that has ended stops the wait early, so a crash at launch does not use up
            // the whole bound; the result is then empty.
            return found.has_value() || !instance.isRunning();
        },
        bound);
    return found;
}

std::optional<xcb_window_t> ZorblinE2eTest::waitForPetWindow(
    const ZorblinInstance &instance, std::chrono::milliseconds bound) const
{
    return waitForWindow(instance, QStringLiteral("Zorblin"), bound);
}

// A window without a geometry gives a null rectangle, 0 by 0 at the origin, so a wait for a real
// frame keeps polling instead of reading an empty optional.
QRect ZorblinE2eTest::geometryOf(xcb_window_t window) const
{
    return session().x11().geometry(window).value_or(QRect());
}

bool ZorblinE2eTest::waitForGeometry(xcb_window_t window, const QRect &expected, std::chrono::milliseconds bound) const
{
    return eventually([&] { return geometryOf(window) == expected; }, bound);
}

std::optional<xcb_window_t> ZorblinE2eTest::waitForIdleCodedPet(
    const ZorblinInstance &instance, const QRect &frame) const
{
    const std::optional<xcb_window_t> pet = waitForPetWindow(instance);
    if (!pet) {
        ADD_FAILURE() << "no pet window";
        return std::nullopt;
    }
    if (!waitForGeometry(*pet, frame, 5s)) {
        ADD_FAILURE() << "the pet window is at " << frameText(geometryOf(*pet)).toStdString() << " instead of "
                      << frameText(frame).toStdString();
        return std::nullopt;
    }
    // Computed again on each poll, so the grab follows the window if it moves after the frame
    // check.
    const auto square = [&] { return petSquare(geometryOf(*pet), 1.0); };
    if (!waitForCell(
            square, [](const PetSheet::Cell &cell) { return cell.row == kIdleRow; }, 10s)) {
        ADD_FAILURE() << "the coded pet is not drawn";
        return std::nullopt;
    }
    return pet;
}

std::optional<xcb_window_t> ZorblinE2eTest::openFocusedWindow(const QPoint &topLeft) const
{
    X11Probe &x11 = session().x11();
    if (!session().startClient(QStringLiteral("xmessage"),
            {QStringLiteral("-geometry"), QStringLiteral("320x220+%1+%2").arg(topLeft.x()).arg(topLeft.y()),
                QStringLiteral("A window under the pet")})) {
        ADD_FAILURE() << "xmessage did not start";
        return std::nullopt;
    }
    std::optional<xcb_window_t> window;
    const bool shown = eventually(
        [&] {
            // Matched by title alone: with several xmessage windows open, the last viewable one in
            // the list is taken.
            for (const xcb_window_t client : x11.clientWindows()) {
                if (x11.title(client) == QLatin1String("xmessage") && x11.isViewable(client)) {
                    window = client;
                }
            }
            return window.has_value();
        },
        20s);
    if (!shown) {
        ADD_FAILURE() << "the xmessage window did not show";
        return std::nullopt;
    }
    // The click lands just inside the corner: a window at (100, 50) is clicked at (120, 60).
    if (!clickAt(geometryOf(*window).topLeft() + QPoint(20, 10))) {
        ADD_FAILURE() << "no click on the xmessage window";
        return std::nullopt;
    }
    return window;
}

QRect ZorblinE2eTest::screenRect(const QRectF &desktopFrame)
{
    // The top edge is the screen height less the frame's bottom and its height. Were the screen
    // 1000 high, a frame at y 100 and 200 tall would start at 1000 - 100 - 200 = 700. Fractions
    // are rounded to whole pixels last.
    return QRectF(desktopFrame.x(), E2eSession::kScreenHeight - desktopFrame.y() - desktopFrame.height(),
        desktopFrame.width(), desktopFrame.height())
        .toRect();
}

// The reverse flip, written as whole numbers. On a screen 1000 high, a 192x200 window at (50, 700)
// reads {{50, 100}, {192, 200}}. Stored frames are compared with this as strings, so spacing and
// number format count.
QString ZorblinE2eTest::frameText(const QRect &screenRect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(screenRect.x())
        .arg(E2eSession::kScreenHeight - screenRect.y() - screenRect.height())
        .arg(screenRect.width())
        .arg(screenRect.height());
}

std::optional<QRectF> ZorblinE2eTest::rectFromFrameText(const QString &text)
{
    // The whole text must match, and only the origin may be negative. The result keeps y up, so it
    // needs screenRect() before it is compared with a window.
    static const QRegularExpression form(
        QStringLiteral(R"(^\{\{(-?[0-9.]+), (-?[0-9.]+)\}, \{([0-9.]+), ([0-9.]+)\}\}$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QRectF(match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
        match.captured(4).toDouble());
}

QRect ZorblinE2eTest::petSquare(const QRect &window, double scale)
{
    // The 128-point pet, centred across the window and standing on its 12-point bottom padding,
    // so a bubble above it moves nothing.
    const int side = static_cast<int>(128 * scale);
    // A 192x208 window at (100, 300) with scale 1 gives side 128, x = 100 + 32 = 132 and y = 300 +
    // 208 - 12 - 128 = 368. The padding stays 12 at other scales.
    return {window.x() + (window.width() - side) / 2, window.y() + window.height() - 12 - side, side, side};
}

void ZorblinE2eTest::installCodedPet(const QString &id, const QString &displayName) const
{
    // A failed assertion returns from this helper only; the calling test goes on unless it checks
    // for a fatal failure.
    ASSERT_TRUE(PetSheet::writePackage(QDir(session().petsPath()).filePath(id), id, displayName,
        QStringLiteral("sheet.png"), PetSheet::png(PetSheet::coded(kCodedCellSide))));
}

std::optional<PetSheet::Cell> ZorblinE2eTest::shownCell(const QRect &square) const
{
    const QImage image = session().x11().grab(square);
    // The grabbed image holds just the square, so the cell is looked up from its own origin and
    // not at the screen position.
    return PetSheet::shownCell(image, QRect(QPoint(0, 0), square.size()));
}

std::optional<PetSheet::Cell> ZorblinE2eTest::waitForCell(const std::function<QRect()> &square,
    const std::function<bool(const PetSheet::Cell &)> &accept, std::chrono::milliseconds bound,
    QList<PetSheet::Cell> *seen) const
{
    std::optional<PetSheet::Cell> found;
    eventually(
        [&] {
            const std::optional<PetSheet::Cell> cell = shownCell(square());
            if (!cell) {
                return false;
            }
            // Repeats in a row are stored once: polls that read A, A, B, A leave A, B, A. The
            // accepted cell is included, and the list is not cleared first, so it can grow over
            // several calls.
            if (seen != nullptr && (seen->isEmpty() || seen->last() != *cell)) {
                seen->append(*cell);
            }
            if (accept(*cell)) {
                found = cell;
                return true;
            }
            return false;
        },
        bound, 10ms);
    return found;
}

std::optional<xcb_window_t> ZorblinE2eTest::openPetMenu(const QPoint &onPet) const
{
    // Taken before the click, so that a popup already open is not mistaken for the menu.
    const QList<xcb_window_t> before = session().x11().viewableOverrideRedirectWindows();
    if (!clickAt(onPet, X11Input::kRightButton)) {
        return std::nullopt;
    }
    std::optional<xcb_window_t> menu;
    eventually(
        [&] {
            for (const xcb_window_t window : session().x11().viewableOverrideRedirectWindows()) {
                if (!before.contains(window)) {
                    menu = window;
                }
            }
            return menu.has_value();
        },
        kReactionBound);
    return menu;
}

bool ZorblinE2eTest::waitForStored(const QString &key, const QJsonValue &value, std::chrono::milliseconds bound) const
{
    return eventually([&] { return session().defaults().value(key) == value; }, bound);
}

bool ZorblinE2eTest::waitForTray(const QString &previousService) const
{
    return eventually([&] { return session().tray().attach(previousService); }, kStartBound, 50ms);
}

std::optional<xcb_window_t> ZorblinE2eTest::openSettingsFromTray(const ZorblinInstance &instance) const
{
    if (!waitForTray()) {
        ADD_FAILURE() << "no icon in the tray";
        return std::nullopt;
    }
    if (!session().tray().activate(QStringLiteral("Settings"))) {
        ADD_FAILURE() << "the tray menu did not open Settings";
        return std::nullopt;
    }
    // Each stage depends on the one before, and the first that fails ends the sequence with its
    // own message.
    const std::optional<xcb_window_t> settings = waitForWindow(instance, QStringLiteral("Settings"), 20s);
    if (!settings) {
        ADD_FAILURE() << "Settings did not open";
        return std::nullopt;
    }
    // A window can be viewable before it is active, and keys sent in between would go to another
    // window.
    if (!eventually([&] { return session().x11().activeWindow() == settings; }, 10s)) {
        ADD_FAILURE() << "the Settings window has no focus";
        return std::nullopt;
    }
    return settings;
}

// Nothing stored, or text equal to the shown frame, passes quietly. A stored frame whose top-left
// corner maps to (0, 0) goes to noteFault(), which fails the test and remembers it for
// hasKnownFault(). Any other difference, including text that does not parse, is a plain failure.
void ZorblinE2eTest::noteStoredFrameFault(const QRect &shown)
{
    const std::optional<QString> stored = session().storedString(QStringLiteral("window.pet.frame"));
    if (!stored || *stored == frameText(shown)) {
        return;
    }
    const std::optional<QRectF> frame = rectFromFrameText(*stored);
    if (frame && atFaultCorner(screenRect(*frame))) {
        noteFault(QStringLiteral("stored %1 while the window is at %2").arg(*stored, frameText(shown)));
    } else {
        ADD_FAILURE() << "stored " << stored->toStdString() << " while the window is at "
                      << frameText(shown).toStdString();
    }
}

QString ZorblinE2eTest::knownFaults() const
{
    return kStoredFrameFault + QStringLiteral(": ") + m_knownFaults.join(QStringLiteral("; "));
}
