// The application as people see it: the real qx7d in a real window on a virtual display
// (Xvfb, the xcb platform, a window manager), with and without the accessibility bus,
// over simulated bridges on loopback (qx7d-sim --count N). For each case it prints the
// CPU time of the application's process as a share of one core over the stretch, the
// paint events and painted area per second by widget (the application's paint meter,
// QX7D_PAINT_METER) and the requests the bridges received per second, in all and by the
// bridge asked least and the one asked most. "polls alone" is the floor: the same requests
// from a program with no window, and each window case's CPU is also shown as a multiple of
// its floor's from the same run ("x alone": the screen's polls with as many bridges; the
// floor runs along even when --only leaves it out). A case kept in the tray
// runs with a tray on its session bus (the project's tray host) and the setting that
// keeps the application running there, and its steps end with the window closed.
//
//   bench_display [--seconds S] [--rounds R] [--settle S] [--bus on|off|both]
//                 [--only TEXT]... [--app LABEL=PATH]... [--list]
//       S: the measured stretch, default 60 s; it starts --settle (default 3) seconds
//          after the case's steps
//       R: rounds, default 3; the cases take turns within a round, so that whatever
//          else the machine does weighs on all of them alike; min and median are shown
//       --bus: run the window cases without the accessibility bus, with it, or both
//       --only: the cases whose name contains TEXT, or is TEXT after a leading '='
//          (repeatable)
//       --app: run each window case with this build of qx7d too, for a before-and-after
//          pair measured turn about (repeatable; default: the qx7d built beside this)
//
// A case is one line of the table in main(): its name, the number of bridges, and the
// steps taken once the home screen shows them (open the device screen, minimise the
// window, close it to the tray, change a file of the data folder from another program).

#include "bench_tools.h"
#include "display_server.h"
#include "paint_report.h"
#include "polls_alone.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "sequence/sequence_file.h"
#include "session_bus.h"
#include "settings/settings_file.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "tray_host.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using BenchTools::monotonicMs;

// Where the first card of the home list and the device screen's headline lie, in the
// window's own coordinates at its default size.
constexpr int kFirstCardX = 200;
constexpr int kFirstCardY = 110;

// One case under way: its programs and where it keeps its files.
struct CaseRun {
    const DisplayServer &display;
    QProcessEnvironment env; // the application's, and that of the programs it meets
    QString appData;
    SimProcess &sim;
    SimRequestLog &log;
    const QProcess &program;
    QString window; // the application's window, once shown
};

// A step brings a case into the state it is measured in; it returns why it could not.
using Step = std::function<QString(CaseRun &)>;

struct Case {
    QString name;
    int bridges = 1;
    std::vector<Step> steps;
    // No window: the requests of this screen alone.
    std::optional<PollsAlone::Screen> pollsAlone;
    // The screen whose requests a window case sends: its floor is their polls alone.
    PollsAlone::Screen screen = PollsAlone::Screen::Home;
    // Also measured with the accessibility bus (window cases only).
    bool withBus = true;
    // A tray on the session and the application set to stay in it.
    bool tray = false;
};

QString openDevice(CaseRun &run);

// A case in the application's window; with the device screen open when a step opens it.
Case shown(QString name, int bridges, std::vector<Step> steps = {}, bool withBus = true) {
    Case c;
    c.name = std::move(name);
    c.bridges = bridges;
    c.steps = std::move(steps);
    c.withBus = withBus;
    const bool device = std::any_of(c.steps.begin(), c.steps.end(), [](const Step &step) {
        const auto *function = step.target<QString (*)(CaseRun &)>();
        return function && *function == &openDevice;
    });
    c.screen = device ? PollsAlone::Screen::Device : PollsAlone::Screen::Home;
    return c;
}

// A case in the application's window with a tray to stay in once the window is closed.
Case kept(QString name, int bridges, std::vector<Step> steps) {
    Case c = shown(std::move(name), bridges, std::move(steps));
    c.tray = true;
    return c;
}

// The same requests with no window.
Case alone(QString name, int bridges, PollsAlone::Screen screen) {
    Case c;
    c.name = std::move(name);
    c.bridges = bridges;
    c.pollsAlone = screen;
    c.screen = screen;
    return c;
}

// The floor of a window case among all: the same screen's polls alone, as many bridges.
const Case *floorOf(const Case &c, const std::vector<Case> &all) {
    if (c.pollsAlone)
        return nullptr;
    const auto it = std::find_if(all.begin(), all.end(), [&c](const Case &other) {
        return other.pollsAlone == c.screen && other.bridges == c.bridges;
    });
    return it == all.end() ? nullptr : &*it;
}

// How many requests with this command the bridge at address received since ms.
int received(const SimRequestLog &log, const QString &address, const QString &command,
             qint64 since) {
    const auto entries = log.entries();
    if (!entries)
        return 0;
    return int(std::count_if(entries->begin(), entries->end(), [&](const SimRequestLog::Entry &e) {
        return e.ms >= since && e.bridge == address && e.command == command;
    }));
}

QString openDevice(CaseRun &run) {
    const qint64 before = monotonicMs();
    if (!run.display.tool(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--window"), run.window,
                           QString::number(kFirstCardX), QString::number(kFirstCardY),
                           QStringLiteral("click"), QStringLiteral("1")}))
        return QStringLiteral("xdotool could not click the first card");
    // Only the device screen asks for the stored network (on its first, full poll).
    const QString address = run.sim.address(0);
    if (!BenchTools::waitFor(
            [&] { return received(run.log, address, QStringLiteral("SR@WZ"), before) > 0; }, 15000))
        return QStringLiteral("the device screen did not open");
    // The pointer leaves the window: nothing stays hovered.
    run.display.tool(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("2")});
    return {};
}

QString minimise(CaseRun &run) {
    run.display.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), run.window});
    const bool iconic = BenchTools::waitFor(
        [&] {
            const auto state =
                run.display.tool(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), run.window, QStringLiteral("WM_STATE")});
            return state && state->contains("Iconic");
        },
        10000);
    return iconic ? QString() : QStringLiteral("the window manager did not minimise the window");
}

// The window as large as the screen, as a booth's window often is: the whole device
// screen, its chart included, is in view.
QString fillScreen(CaseRun &run) {
    const bool moved = run.display
                           .tool(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowmove"), run.window, QStringLiteral("0"),
                                  QStringLiteral("0"), QStringLiteral("windowsize"), run.window,
                                  QString::number(DisplayServer::width),
                                  QString::number(DisplayServer::height - 40)})
                           .has_value();
    return moved ? QString() : QStringLiteral("xdotool could not size the window");
}

// The window closed as a person closes it (the window manager's Alt+F4), for a case whose
// application goes on without it, as one kept in the tray: its line in the table names
// this step.
QString closeWindow(CaseRun &run) {
    run.display.tool(QStringLiteral("xdotool"),
                     {QStringLiteral("windowactivate"), QStringLiteral("--sync"), run.window,
                      QStringLiteral("key"), QStringLiteral("alt+F4")});
    const bool gone =
        BenchTools::waitFor([&] { return !run.display.windowOf(run.program.processId()); }, 10000);
    if (!gone)
        return QStringLiteral("the window did not close");
    BenchTools::runFor(1000);
    return run.program.state() == QProcess::Running
               ? QString()
               : QStringLiteral("the application ended with its window");
}

QString ctl(CaseRun &run, const QStringList &arguments) {
    const auto out = BenchTools::run(run.env, QStringLiteral(QX7D_CTL_PATH), arguments, 30000);
    return out ? QString() : QStringLiteral("qx7dctl %1 failed").arg(arguments.join(u' '));
}

// Another program changes the data folder: a nickname, the power sequence, the log.
QString renameByCtl(CaseRun &run) {
    return ctl(run, {QStringLiteral("rename"), run.sim.address(0), QStringLiteral("무대 앰프")});
}

QString appendLogByCtl(CaseRun &run) {
    // The mask the bridge already has: two lines in the log, nothing else changes.
    return ctl(run, {QStringLiteral("use"), run.sim.address(0), QStringLiteral("0x85")});
}

// Writes a file of the data folder appData as the application does: save() returns the
// task that writes it. The reason when it could not; empty when written.
template <typename Save> QString inDataFolder(const QString &appData, Save save) {
    qputenv("APPDATA", appData.toUtf8());
    const Result<void> written = QCoro::waitFor(save());
    qunsetenv("APPDATA");
    return written.whyOrEmpty();
}

QString editSequence(CaseRun &run) {
    SequenceFile::Content content;
    content.pause = std::chrono::seconds(2);
    SequenceEntry entry;
    entry.ip = run.sim.address(0);
    entry.name = QStringLiteral("qx7d-bench");
    content.bridges.append(entry);
    const QString error =
        inDataFolder(run.appData, [&content] { return SequenceFile::save(content); });
    return error.isEmpty() ? QString() : QStringLiteral("the sequence was not written: ") + error;
}

// The settings file with the application staying in the tray when its window closes.
QString writeStayInTray(const QString &appData) {
    const QJsonObject tray{{QStringLiteral("stayInTray"), true}};
    return inDataFolder(appData,
                        [&tray] { return SettingsFile::set(QStringLiteral("tray"), tray); });
}

// The registry as the bridges describe themselves, so that nothing the home screen
// learns from them changes the file.
bool writeRegistry(const QString &appData, const SimProcess &sim, int count) {
    QList<SavedDevicePtr> devices;
    for (int i = 0; i < count; ++i) {
        auto d = std::make_shared<SavedDevice>();
        d->ip = sim.address(i);
        d->name =
            count == 1 ? QStringLiteral("qx7d-bench") : QStringLiteral("qx7d-bench-%1").arg(i + 1);
        d->version = QStringLiteral("2.1.0");
        d->key = QStringLiteral("%1").arg(0xc0ffee000001LL + i, 12, 16, QLatin1Char('0'));
        devices.append(d);
    }
    const QString path = appData + QStringLiteral("/QX7D/devices.json");
    QDir().mkpath(QFileInfo(path).path());
    return QCoro::waitFor(StoreFile::write(path, StoreFile::encode(devices))).ok();
}

struct CaseFigures {
    double cpuPercent = 0;
    double seconds = 0;
    double load = 0;
    double requestsPerSecond = 0;
    // The requests per second of the bridge asked least and of the one asked most.
    double leastPerBridge = 0;
    double mostPerBridge = 0;
    PaintReport paints;
};

struct Options {
    double seconds = 60;
    int rounds = 3;
    double settle = 3;
    bool withoutBus = true;
    bool withBus = true;
    QStringList only;
    // Label and path of each build of the application measured.
    std::vector<std::pair<QString, QString>> apps;
    bool list = false;
};

// The application writes its files on its way out: it has longer to end.
constexpr int kProgramEndMs = 20000;

// Runs one case once; the reason in error when it could not be measured.
std::optional<CaseFigures> runCase(const Case &c, bool bus, const QString &appPath,
                                   const DisplayServer &display, const Options &options,
                                   QString &error) {
    SimRequestLog log;
    SimProcess sim;
    if (!sim.start(log.arguments() +
                   QStringList{QStringLiteral("--count"), QString::number(c.bridges),
                               QStringLiteral("--name"), QStringLiteral("qx7d-bench"),
                               QStringLiteral("--use"), QStringLiteral("85")})) {
        error = QStringLiteral("the simulator did not start");
        return std::nullopt;
    }
    const BenchTools::Owned simOwned(sim.process().processId());
    QTemporaryDir appData;
    if (!writeRegistry(appData.path(), sim, c.bridges)) {
        error = QStringLiteral("the registry was not written");
        return std::nullopt;
    }
    if (c.tray) {
        if (const QString why = writeStayInTray(appData.path()); !why.isEmpty()) {
            error = QStringLiteral("the settings were not written: ") + why;
            return std::nullopt;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                             "QT_ACCESSIBILITY", "QX7D_PAINT_METER", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("APPDATA"), appData.path());
    // Any relay attempt stays on a closed loopback port.
    env.insert(QStringLiteral("QX7D_RELAY_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("QX7D_RELAY_PORT"), QStringLiteral("9"));
    SessionBus session;
    TrayHost tray;
    const QString meterFile = appData.filePath(QStringLiteral("paints.tsv"));

    QProcess program;
    program.setStandardInputFile(QProcess::nullDevice());
    program.setStandardOutputFile(appData.filePath(QStringLiteral("program.log")));
    program.setStandardErrorFile(appData.filePath(QStringLiteral("program.log")),
                                 QIODevice::Append);
    if (c.pollsAlone) {
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--polls-alone"), *c.pollsAlone == PollsAlone::Screen::Home
                                                            ? QStringLiteral("home")
                                                            : QStringLiteral("device")});
    } else {
        env = display.environment(env);
        if (bus || c.tray) {
            error = session.start(env, bus ? SessionBus::Accessibility::On
                                           : SessionBus::Accessibility::Off);
            if (!error.isEmpty())
                return std::nullopt;
            env = session.environment(env);
        }
        if (c.tray) {
            error = tray.start(env);
            if (!error.isEmpty())
                return std::nullopt;
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcessEnvironment appEnv = env;
        appEnv.insert(QStringLiteral("QX7D_PAINT_METER"), meterFile);
        program.setProcessEnvironment(appEnv);
        program.start(appPath, {});
    }
    if (!program.waitForStarted(10000)) {
        error = QStringLiteral("the program did not start");
        return std::nullopt;
    }
    const BenchTools::Owned programOwned(program.processId());

    CaseRun run{display, env, appData.path(), sim, log, program, {}};
    if (!c.pollsAlone) {
        const bool shown = BenchTools::waitFor(
            [&] {
                if (const auto window = display.windowOf(program.processId()))
                    run.window = *window;
                return !run.window.isEmpty();
            },
            30000);
        if (!shown) {
            error = QStringLiteral("the window did not appear");
            BenchTools::stop(program, kProgramEndMs);
            return std::nullopt;
        }
        display.tool(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("2")});
    }
    // Every bridge has been asked once: the list is there.
    const bool polled = BenchTools::waitFor(
        [&] {
            const auto entries = log.entries();
            if (!entries)
                return false;
            QSet<QString> asked;
            for (const SimRequestLog::Entry &e : *entries)
                asked.insert(e.bridge);
            return asked.size() >= c.bridges;
        },
        60000);
    if (!polled) {
        error = QStringLiteral("the bridges were not all asked");
        BenchTools::stop(program, kProgramEndMs);
        return std::nullopt;
    }
    for (const Step &step : c.steps) {
        error = step(run);
        if (!error.isEmpty()) {
            BenchTools::stop(program, kProgramEndMs);
            return std::nullopt;
        }
    }
    if (c.tray && !tray.hasIcon()) {
        error = QStringLiteral("the application's icon is not in the tray");
        BenchTools::stop(program, kProgramEndMs);
        return std::nullopt;
    }
    BenchTools::runFor(qint64(options.settle * 1000));

    CaseFigures result;
    const qint64 pid = program.processId();
    const double cpu0 = BenchTools::processCpuMs(pid);
    const qint64 from = monotonicMs();
    QElapsedTimer wall;
    wall.start();
    BenchTools::runFor(qint64(options.seconds * 1000));
    const double cpu = BenchTools::processCpuMs(pid) - cpu0;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    const qint64 to = monotonicMs();
    result.load = BenchTools::loadAverage();
    if (cpu0 < 0 || cpu < 0) {
        error = QStringLiteral("the program's CPU time could not be read");
        BenchTools::stop(program, kProgramEndMs);
        return std::nullopt;
    }
    result.cpuPercent = cpu / wallMs * 100;
    result.seconds = wallMs / 1000;
    BenchTools::stop(program, kProgramEndMs);

    if (const auto entries = log.entries()) {
        std::map<QString, int> byBridge;
        for (const QString &address : sim.addresses())
            byBridge[address] = 0;
        int n = 0;
        for (const SimRequestLog::Entry &e : *entries) {
            if (e.ms < from || e.ms >= to)
                continue;
            ++n;
            ++byBridge[e.bridge];
        }
        result.requestsPerSecond = double(n) / result.seconds;
        const auto [least, most] =
            std::minmax_element(byBridge.begin(), byBridge.end(),
                                [](const auto &a, const auto &b) { return a.second < b.second; });
        if (least != byBridge.end()) {
            result.leastPerBridge = double(least->second) / result.seconds;
            result.mostPerBridge = double(most->second) / result.seconds;
        }
    }
    if (!c.pollsAlone) {
        const auto paints = PaintReport::read(meterFile, from, to);
        if (!paints) {
            error = QStringLiteral("the paint meter wrote nothing");
            return std::nullopt;
        }
        result.paints = *paints;
    }
    return result;
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--list") {
            o.list = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const QByteArray value = argv[++i];
        bool ok = true;
        if (arg == "--seconds")
            o.seconds = value.toDouble(&ok);
        else if (arg == "--rounds")
            o.rounds = value.toInt(&ok);
        else if (arg == "--settle")
            o.settle = value.toDouble(&ok);
        else if (arg == "--only")
            o.only.append(QString::fromUtf8(value));
        else if (arg == "--app" && value.contains('='))
            o.apps.push_back({QString::fromUtf8(value.left(value.indexOf('='))),
                              QString::fromUtf8(value.mid(value.indexOf('=') + 1))});
        else if (arg == "--bus" && (value == "on" || value == "off" || value == "both")) {
            o.withBus = value != "off";
            o.withoutBus = value != "on";
        } else
            ok = false;
        if (!ok)
            return false;
    }
    if (o.apps.empty())
        o.apps.push_back({QString(), QStringLiteral(QX7D_APP_PATH)});
    return o.seconds > 0 && o.rounds > 0 && o.settle >= 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 2 && QByteArray(argv[1]) == "--polls-alone")
        return PollsAlone::run(argc, argv,
                               QByteArray(argv[2]) == "home" ? PollsAlone::Screen::Home
                                                             : PollsAlone::Screen::Device);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_display [--seconds S] [--rounds R] [--settle S] "
                             "[--bus on|off|both] [--only TEXT]... [--list]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    BenchTools::endOwnedOnSignal();

    const Step device = openDevice;
    const std::vector<Case> all = {
        shown(QStringLiteral("home, 1 bridge"), 1),
        shown(QStringLiteral("home, 50 bridges"), 50),
        shown(QStringLiteral("home, 200 bridges"), 200),
        shown(QStringLiteral("device screen"), 1, {device}),
        shown(QStringLiteral("device screen, filling the screen"), 1, {device, fillScreen}),
        shown(QStringLiteral("home, 50 bridges, minimised"), 50, {minimise}),
        shown(QStringLiteral("device screen, minimised"), 1, {device, minimise}),
        kept(QStringLiteral("home, 50 bridges, in the tray"), 50, {closeWindow}),
        kept(QStringLiteral("device screen, in the tray"), 1, {device, closeWindow}),
        // Another program changes the data folder; measured without the bus.
        shown(QStringLiteral("home, 1 bridge, after qx7dctl rename"), 1, {renameByCtl}, false),
        shown(QStringLiteral("home, 1 bridge, after a sequence edit"), 1, {editSequence}, false),
        shown(QStringLiteral("home, 1 bridge, after qx7dctl use"), 1, {appendLogByCtl}, false),
        shown(QStringLiteral("device screen, after qx7dctl rename"), 1, {device, renameByCtl},
              false),
        shown(QStringLiteral("device screen, after a sequence edit"), 1, {device, editSequence},
              false),
        shown(QStringLiteral("device screen, after qx7dctl use"), 1, {device, appendLogByCtl},
              false),
        alone(QStringLiteral("polls alone: home, 1 bridge"), 1, PollsAlone::Screen::Home),
        alone(QStringLiteral("polls alone: home, 50 bridges"), 50, PollsAlone::Screen::Home),
        alone(QStringLiteral("polls alone: home, 200 bridges"), 200, PollsAlone::Screen::Home),
        alone(QStringLiteral("polls alone: device screen"), 1, PollsAlone::Screen::Device),
    };

    // The runs: each case without the bus, and with it where it has a window, for each
    // build of the application (the floor needs none).
    struct Variant {
        const Case *c;
        bool bus;
        const std::pair<QString, QString> *app;
        std::vector<CaseFigures> results;
        QString name() const {
            QString name = c->name;
            if (bus)
                name += QStringLiteral(" [bus]");
            if (!app->first.isEmpty() && !c->pollsAlone)
                name += QStringLiteral(" [") + app->first + u']';
            return name;
        }
    };
    const auto chosen = [&options](const Case &c) {
        return options.only.isEmpty() ||
               std::any_of(options.only.begin(), options.only.end(), [&c](const QString &text) {
                   return text.startsWith(u'=') ? c.name == text.mid(1) : c.name.contains(text);
               });
    };
    std::vector<Variant> variants;
    for (const Case &c : all) {
        // A floor runs with the window cases measured against it.
        const bool floorOfChosen =
            c.pollsAlone && std::any_of(all.begin(), all.end(), [&](const Case &other) {
                return chosen(other) && floorOf(other, all) == &c;
            });
        if (!chosen(c) && !floorOfChosen)
            continue;
        if (c.pollsAlone) {
            variants.push_back({&c, false, &options.apps.front(), {}});
            continue;
        }
        for (const auto &app : options.apps) {
            if (options.withoutBus)
                variants.push_back({&c, false, &app, {}});
            if (options.withBus && c.withBus)
                variants.push_back({&c, true, &app, {}});
        }
    }
    if (options.list || variants.empty()) {
        for (const Variant &v : variants)
            std::printf("%s\n", qPrintable(v.name()));
        return variants.empty() ? 2 : 0;
    }

    DisplayServer display;
    const QString displayError = display.start();
    if (!displayError.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(displayError));
        return 1;
    }
    std::printf("%zu runs a round, %d rounds, %.0f s each after %.0f s; load average %.2f at "
                "the start\n",
                variants.size(), options.rounds, options.seconds, options.settle,
                BenchTools::loadAverage());
    std::fflush(stdout);
    for (int round = 0; round < options.rounds; ++round) {
        for (Variant &v : variants) {
            QString error;
            const auto result = runCase(*v.c, v.bus, v.app->second, display, options, error);
            if (!result) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(v.name()), qPrintable(error));
                continue;
            }
            std::printf("round %d  %-58s %7.3f %% of a core  %7.2f paints/s  load %.2f\n",
                        round + 1, qPrintable(v.name()), result->cpuPercent,
                        result->paints.total.paints / result->seconds, result->load);
            std::fflush(stdout);
            v.results.push_back(*result);
        }
    }

    std::printf("\nCPU of the process as a share of one core over %.0f s, min and median of %d "
                "rounds;\npaints and painted area (kilopixels) per second, requests to the "
                "bridges per second, in all and to the bridge asked least and most (medians)\n",
                options.seconds, options.rounds);
    // Each case's median CPU, for the window cases' multiples of their floors.
    const auto medianCpu = [&variants](const Case *c, const QString &app) -> std::optional<double> {
        for (const Variant &v : variants) {
            if (v.c != c || v.bus || v.results.empty() || (!c->pollsAlone && v.app->first != app))
                continue;
            std::vector<double> cpu;
            for (const CaseFigures &r : v.results)
                cpu.push_back(r.cpuPercent);
            return median(cpu);
        }
        return std::nullopt;
    };
    std::printf("%-58s %8s %8s %8s %9s %9s %8s %9s %9s %6s\n", "case", "min %", "median %",
                "x alone", "paints/s", "kpx/s", "req/s", "least/s", "most/s", "load");
    for (const Variant &v : variants) {
        if (v.results.empty())
            continue;
        std::vector<double> cpu, paints, area, requests, least, most, load;
        for (const CaseFigures &r : v.results) {
            cpu.push_back(r.cpuPercent);
            paints.push_back(r.paints.total.paints / r.seconds);
            area.push_back(r.paints.total.area / r.seconds / 1000);
            requests.push_back(r.requestsPerSecond);
            least.push_back(r.leastPerBridge);
            most.push_back(r.mostPerBridge);
            load.push_back(r.load);
        }
        const std::optional<double> floorCpu = medianCpu(floorOf(*v.c, all), v.app->first);
        const QString times = floorCpu && *floorCpu > 0
                                  ? QString::number(median(cpu) / *floorCpu, 'f', 2)
                                  : QStringLiteral("-");
        std::printf("%-58s %8.3f %8.3f %8s %9.2f %9.1f %8.2f %9.3f %9.3f %6.2f\n",
                    qPrintable(v.name()), *std::min_element(cpu.begin(), cpu.end()), median(cpu),
                    qPrintable(times), median(paints), median(area), median(requests),
                    median(least), median(most), median(load));
    }

    std::printf("\npainted per second by widget, over all rounds (paints/s, kilopixels/s)\n");
    for (const Variant &v : variants) {
        if (v.results.empty() || v.c->pollsAlone)
            continue;
        double seconds = 0;
        std::map<QString, PaintReport::Sum> sums;
        for (const CaseFigures &r : v.results) {
            seconds += r.seconds;
            for (const auto &[name, sum] : r.paints.byWidget) {
                sums[name].paints += sum.paints;
                sums[name].area += sum.area;
            }
        }
        std::printf("%s:%s\n", qPrintable(v.name()), sums.empty() ? " nothing painted" : "");
        std::vector<std::pair<qint64, QString>> byArea;
        for (const auto &[name, sum] : sums)
            byArea.push_back({sum.area, name});
        std::sort(byArea.rbegin(), byArea.rend());
        for (const auto &[areaSum, name] : byArea)
            std::printf("  %8.2f %9.2f  %s\n", sums[name].paints / seconds,
                        areaSum / seconds / 1000, qPrintable(name));
    }
    std::printf("\nload average %.2f at the end\n", BenchTools::loadAverage());
    return 0;
}
