// Shows the built-in pet, idle, for a number of seconds and reports what that costs the
// machine: CPU time and context switches (each wake-up of the process is at least one).
//
//     zorblin-bench-idlepet SECONDS [normal|lower-distraction]
//
// Run it on the desktop it is meant for (DISPLAY set); the numbers from the offscreen platform
// leave out the window system's share.

#include "app/petview/PetAnimationTimeline.h"
#include "app/petview/PetDisplayState.h"
#include "app/petview/PetView.h"
#include "core/ApplicationResources.h"
#include "core/LocalizedStrings.h"
#include "core/PetStateMachine.h"
#include "core/SettingsStore.h"
#include "core/ZiruruCatalog.h"
#include "platform/DefaultsStore.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The first paint decodes the sprite sheet; that is start-up, not idling.
constexpr int kWarmUpMilliseconds = 1000;
// One day is 86,400,000 ms, which still fits the int that the stop timer is given.
constexpr double kLongestRunSeconds = 24 * 60 * 60;
const QString kNormalMode = QStringLiteral("normal");
const QString kLowerDistractionMode = QStringLiteral("lower-distraction");

struct Usage
{
    double cpuSeconds = 0.0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
};

// The counters run from the start of the process and cover all its threads, so a single reading
// says little; main subtracts two of them. CPU time is user plus system time.
Usage currentUsage()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1.0e6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning false lets the view still receive the event; true would swallow it and nothing
        // would be painted.
        return false;
    }
    long paints = 0;
};

int usageError()
{
    std::fprintf(stderr, "usage: zorblin-bench-idlepet SECONDS [normal|lower-distraction]\n");
    return 2;
}

// The directory that ApplicationResources finds by itself wins if it exists; otherwise the pets
// come from the resources path compiled into the program.
QString builtinPetsDirectory()
{
    const QString beside = ApplicationResources::builtinPetsDirectory();
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return ApplicationResources::builtinPetsDirectory(QStringLiteral(ZORBLIN_SOURCE_RESOURCES_DIR));
}

} // namespace

int main(int argc, char **argv)
{
    // Created before the arguments are read, because Qt removes its own options, such as
    // -platform, and they must not count as the program's.
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        return usageError();
    }
    bool isNumber = false;
    const double seconds = arguments[1].toDouble(&isNumber);
    if (!isNumber || !(seconds > 0.0) || seconds > kLongestRunSeconds) {
        return usageError();
    }
    const QString mode = arguments.size() == 3 ? arguments[2] : kNormalMode;
    if (mode != kNormalMode && mode != kLowerDistractionMode) {
        return usageError();
    }

    // Keeps the run away from the user's own settings. Declared before the stores that use its
    // path, so it is destroyed, and its files removed, after them.
    QTemporaryDir directory;
    if (!directory.isValid()) {
        std::fprintf(stderr, "zorblin-bench-idlepet: no temporary directory for the settings\n");
        return 1;
    }
    DefaultsStore defaults(directory.filePath(QStringLiteral("defaults.json")));
    SettingsStore settings(defaults);
    settings.updateLowerDistractionMode(mode == kLowerDistractionMode);
    PetStateMachine stateMachine;
    PetDisplayState displayState;
    // The user directory named here is never created, so the pet shown comes from the built-in
    // ones.
    const ZiruruCatalog catalog(directory.filePath(QStringLiteral("no-user-pets")), builtinPetsDirectory());
    const PetAsset pet = catalog.loadPets().constFirst();

    PetView view(
        settings, stateMachine, displayState, [] {}, [] {}, LocalizedStrings(settings.preferences().language()), pet);
    view.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.setAttribute(Qt::WA_ShowWithoutActivating);
    // The larger value counts for each dimension: a size hint of 200 x 200 becomes 200 x 224.
    view.resize(view.sizeHint().expandedTo(QSize(176, 224)));

    PaintCounter paintCounter;
    view.installEventFilter(&paintCounter);
    long frameChanges = 0;
    QObject::connect(&view.timeline(), &PetAnimationTimeline::frameNameChanged, [&] { ++frameChanges; });

    Usage before;
    long paintsBefore = 0;
    long changesBefore = 0;
    // The starting values are taken when the warm-up ends, and only then is the stop timer
    // started, so the warm-up does not shorten the measurement. A run of 2.5 seconds stops 2500 ms
    // after this point.
    QTimer::singleShot(kWarmUpMilliseconds, [&] {
        before = currentUsage();
        paintsBefore = paintCounter.paints;
        changesBefore = frameChanges;
        QTimer::singleShot(static_cast<int>(seconds * 1000.0), &application, &QCoreApplication::quit);
    });
    view.show();
    QApplication::exec();
    // Read straight after the event loop ends, so that printing the report is not counted.
    const Usage after = currentUsage();

    const double cpu = after.cpuSeconds - before.cpuSeconds;
    const long voluntary = after.voluntarySwitches - before.voluntarySwitches;
    const long involuntary = after.involuntarySwitches - before.involuntarySwitches;
    std::printf("idle pet \"%s\" (%s), %s mode, %.1f s on the %s platform\n", qPrintable(pet.displayName),
        pet.spriteSheetURL ? "sprite sheet" : "placeholder cat", qPrintable(mode), seconds,
        qPrintable(QGuiApplication::platformName()));
    // 0.05 s of CPU time in a 10 s run prints as 0.500%. Work on several threads can take the
    // figure above 100%.
    std::printf("cpu time:          %.3f s (%.3f%% of one core)\n", cpu, 100.0 * cpu / seconds);
    std::printf("context switches:  %ld voluntary + %ld involuntary = %.2f per second\n", voluntary, involuntary,
        static_cast<double>(voluntary + involuntary) / seconds);
    // More paints than frame changes means the view was also redrawn for other reasons.
    std::printf("frame changes:     %ld (%.2f per second), paints: %ld\n", frameChanges - changesBefore,
        static_cast<double>(frameChanges - changesBefore) / seconds, paintCounter.paints - paintsBefore);
    return 0;
}
