#include "about/about_page.h"
#include "after_first_paint.h"
#include "app_help.h"
#include "app_icon.h"
#include "app_identity.h"
#include "app_options.h"
#include "base/crash_report.h"
#include "base/open_file_limit.h"
#include "base/session_start.h"
#include "base/single_instance.h"
#include "build_commit.h"
#include "end_request.h"
#include "energy/energy_record.h"
#include "first_paint.h"
#include "home/home_page.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "paint_meter.h"
#include "print_answer.h"
#include "quit_request.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "shell/window_place.h"
#include "tray/system_tray.h"
#include "window_forward.h"

#include <QApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <QStackedWidget>
#include <QWidget>
#include <cstring>

namespace {

QString registryFolder() {
    return QFileInfo(DeviceStore::storeFile()).absolutePath();
}

// Off unless the environment asks for it: the start-up benchmark's end, the first paint
// of the home screen's loaded body (the cards or the empty view, not the spinner).
std::unique_ptr<FirstPaint> firstPaintProbe(const FirstPaint::Start &start, HomePage *home) {
    if (!qEnvironmentVariableIsSet(FirstPaint::variable))
        return nullptr;
    auto probe = std::make_unique<FirstPaint>(start, [home](QWidget *w) {
        if (!home->state().loaded)
            return false;
        auto *pages = qobject_cast<QStackedWidget *>(home->body());
        QWidget *page = pages ? pages->currentWidget() : home->body();
        return page && (page == w || page->isAncestorOf(w));
    });
    qApp->installEventFilter(probe.get());
    return probe;
}

} // namespace

int main(int argc, char *argv[]) {
    const FirstPaint::Start start = FirstPaint::Start::now();
    // Before anything is opened: a socket per bridge asked at once, and the relay's.
    OpenFileLimit::raise();
    // Answered before anything else starts: no window, no display needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printAnswer(appHelpText());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            printAnswer(QByteArrayLiteral("qx7d " QX7D_VERSION "\n"));
            return 0;
        }
        // The installer's Start-menu shortcut, made again with the program's identity.
        if (std::strcmp(argv[i], "--register-shortcut") == 0) {
            QCoreApplication app(argc, argv);
            const QStringList arguments = QCoreApplication::arguments();
            return AppIdentity::registerShortcut(
                arguments.value(arguments.indexOf(QStringLiteral("--register-shortcut")) + 1));
        }
        // An installer asks the running application to quit before it replaces it.
        if (std::strcmp(argv[i], "--quit") == 0) {
            QCoreApplication app(argc, argv);
            return QuitRequest::run(QCoreApplication::arguments(), registryFolder());
        }
    }
    if (const std::optional<QByteArray> option = appUnknownOption(argc, argv)) {
        printProblem("qx7d: unknown option " + *option + "\nsee qx7d --help\n");
        return 2;
    }
    AppIdentity::applyToProcess();
    // From here on a crash leaves a report, told at the next start.
    CrashReport::install(QStringLiteral("qx7d"), CrashReport::folder(registryFolder()));
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    Qx7dApp::setUp(app);
    AboutPage::setBuildCommit(QStringLiteral(QX7D_BUILD_COMMIT));
    // Off unless the environment asks for it: then it sees every paint of the window.
    const std::unique_ptr<PaintMeter> paintMeter = PaintMeter::fromEnvironment();

    // One window per user and registry: a second start brings the first forward
    // and leaves before it reads the registry.
    SingleInstance instance(registryFolder());
    if (QCoro::waitFor(instance.claim()) == SingleInstance::Claim::Forwarded)
        return 0;
    // A request to quit (another start's --quit, the tray, a logout) may come while the
    // start still waits in a loop of its own (the window's place, the registry), where
    // QCoreApplication::quit() does nothing: it is kept, and the main loop is then not
    // entered at all.
    bool quitAsked = false;
    const auto quit = [&quitAsked] {
        quitAsked = true;
        QCoreApplication::quit();
    };
    QObject::connect(&instance, &SingleInstance::quitAsked, &app, quit, Qt::QueuedConnection);

    Qx7dApp qx7d;
    const std::unique_ptr<FirstPaint> firstPaint = firstPaintProbe(start, qx7d.home());
    // Never between two bridges of a run of the power sequence.
    QuitRequest::keepWhileRunning(instance, qx7d.sequence());
    // qx7dctl and other programs change the registry too: the list follows.
    qx7d.store()->watch();
    WindowForward::attach(instance, qx7d.window());
    QObject::connect(qx7d.tray(), &SystemTray::openRequested, qx7d.window(),
                     [window = qx7d.window()] { WindowForward::bringForward(window); });
    QObject::connect(qx7d.tray(), &SystemTray::quitRequested, &app, quit, Qt::QueuedConnection);
    // A logout or a kill ends the program as closing its window does.
    EndRequest end;
    QObject::connect(&end, &EndRequest::received, &app, quit);
    // Where the window was when the program last ended, on a screen that is there now.
    QCoro::waitFor(WindowPlace::restore(qx7d.window(), qx7d.settings()));
    WindowPlace::watch(qx7d.window());
    // Started with the session, it may start in the tray.
    const bool inTray = QCoreApplication::arguments().contains(SessionStart::trayArgument());
    // The window's icon is decoded, and the energy record's file opened, once the window's
    // first frame, which shows neither, is on the screen; a start in the tray has no frame
    // to wait for.
    EnergyRecord *energy = qx7d.energy();
    const auto afterFirstFrame = [energy] {
        QApplication::setWindowIcon(appIcon());
        energy->open();
    };
    if (inTray)
        afterFirstFrame();
    else
        AfterFirstPaint::run(qx7d.window(), afterFirstFrame);
    qx7d.start(inTray);
    const int status = quitAsked ? 0 : app.exec();
    // The next start opens the window where it was; a place not kept is said, not hidden.
    const Result<void> placed = QCoro::waitFor(WindowPlace::save(qx7d.window(), qx7d.settings()));
    if (!placed)
        printNote(QStringLiteral("qx7d: the window's place could not be saved: %1\n")
                      .arg(placed.why())
                      .toUtf8());
    // What the person changed, and the orders' lines still waiting for the log, reach
    // their files before the program goes.
    QCoro::waitFor(qx7d.store()->finish());
    // Lines the log still cannot take are lost with the program: say so where it can be
    // read.
    const Result<void> logged =
        QCoro::waitFor(qx7d.orders()->log()->flush(std::chrono::seconds(5)));
    if (!logged)
        printNote(QStringLiteral("qx7d: the operations log could not be written: %1\n")
                      .arg(logged.why())
                      .toUtf8());
    return status;
}
