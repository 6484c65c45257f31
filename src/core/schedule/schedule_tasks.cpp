#include "schedule/schedule_tasks.h"

#include "registry/store_file.h"
#include "schedule/windows_tasks.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QXmlStreamWriter>

using namespace std::chrono_literals;

namespace {

const QString kPrefix = QStringLiteral("qx7d-schedule-");
const QString kRoot = QStringLiteral("\\");
// Where earlier versions put their tasks: a folder below the root, which a standard
// user may not be allowed to make.
const QString kOlderFolder = QStringLiteral("\\QX7D");
// What a unit of this version carries, and one of an earlier version does not.
const QString kFolderOption = QStringLiteral("--appdata");
// Long enough for the scheduler's own tools on a busy computer.
constexpr int kToolMs = 60000;

const char *const kSystemdDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const kTaskDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
}

// A word of an ExecStart line: in double quotes, with what systemd would read as an
// escape or a specifier written so that it stands for itself, and in an argument (not in
// the program's own path, where systemd expands none) a "$" that it would read as a
// variable. Control characters are for unfitPath() to refuse.
QString systemdQuoted(const QString &text, bool argument) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        if (c == u'$' && argument)
            out += u'$';
        out += c;
    }
    return out + u'"';
}

// One argument as a Windows program splits its command line (CommandLineToArgvW, the C
// runtime): in double quotes, a backslash doubled where a quote follows it.
QString windowsQuoted(const QString &text) {
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out += QString(backslashes * 2 + 1, u'\\') + u'"';
        } else {
            out += QString(backslashes, u'\\') + c;
        }
        backslashes = 0;
    }
    return out + QString(backslashes * 2, u'\\') + u'"';
}

// The data folder's path as its tasks carry it, without "." or ".." and with "/"; the
// caller gives it absolute.
QString folderPath(const QString &appData) {
    return QDir::cleanPath(QDir::fromNativeSeparators(appData));
}

QString wallSeconds(const WallTime &wall) {
    return QDateTime(wall.date, wall.time, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString description(const ScheduleEntry &entry) {
    return QStringLiteral("QX7D schedule ") + entry.id;
}

// A task's name told apart: this data folder's, an earlier version's, or another's.
struct Named {
    enum class Of { Mine, Older, Other } of = Of::Other;
    QString id;
};

// rest: the name after the prefix. marked: the task carries a data folder (its name
// then holds the folder's mark), as every task of this version does.
Named named(const QString &rest, bool marked, const QString &mark) {
    static const QRegularExpression markAndId(QStringLiteral("^([0-9a-f]{8})-(.+)$"));
    if (!marked)
        return {ScheduleTasks::isTaskId(rest) ? Named::Of::Older : Named::Of::Other, rest};
    const QRegularExpressionMatch m = markAndId.match(rest);
    if (!m.hasMatch() || !ScheduleTasks::isTaskId(m.captured(2)))
        return {};
    return {m.captured(1) == mark ? Named::Of::Mine : Named::Of::Other, m.captured(2)};
}

QByteArray readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The units of the program in the folder, by name without ".timer" or ".service", with
// which of the two are there (from one listing: thousands of entries, one look).
struct UnitPair {
    QString name;
    bool timer = false;
    bool service = false;
};
QList<UnitPair> unitPairs(const QDir &folder) {
    QList<UnitPair> pairs;
    QHash<QString, qsizetype> at;
    const QStringList patterns{kPrefix + QStringLiteral("*.timer"),
                               kPrefix + QStringLiteral("*.service")};
    for (const QString &file : folder.entryList(patterns, QDir::Files, QDir::Name)) {
        const qsizetype dot = file.lastIndexOf(u'.');
        const QString name = file.left(dot);
        auto it = at.constFind(name);
        if (it == at.cend()) {
            it = at.insert(name, pairs.size());
            pairs.append({name});
        }
        (file.mid(dot) == QLatin1String(".timer") ? pairs[*it].timer : pairs[*it].service) = true;
    }
    return pairs;
}

QStringList unitNames(const QDir &folder) {
    QStringList names;
    for (const UnitPair &pair : unitPairs(folder))
        names.append(pair.name);
    return names;
}

// Lets the event loop run between two calls of Task Scheduler, which each take a moment.
QCoro::Task<void> breathe() {
    co_await QCoro::sleepFor(0ms);
}

} // namespace

QString ScheduleTasks::Synced::text() const {
    QStringList parts = refused;
    if (!warning.isEmpty())
        parts.append(warning);
    return parts.join(QStringLiteral("; "));
}

// What a finished (or failed) tool run left.
ScheduleTasks::Ran ScheduleTasks::ranOf(QProcess &process, const QString &program,
                                        const QStringList &arguments, bool started, bool finished) {
    Ran ran;
    if (!started) {
        ran.error = program + QStringLiteral(": ") + process.errorString();
        return ran;
    }
    if (!finished) {
        ran.error = program + QStringLiteral(" did not finish");
        return ran;
    }
    ran.out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError().trimmed();
    if (process.exitStatus() != QProcess::NormalExit) {
        ran.error = program + QStringLiteral(" crashed");
        return ran;
    }
    ran.code = process.exitCode();
    if (ran.code != 0)
        ran.error = program + u' ' + arguments.mid(0, 2).join(u' ') + QStringLiteral(": ") +
                    QString::fromLocal8Bit(err.isEmpty() ? ran.out.trimmed() : err);
    return ran;
}

ScheduleTasks::Kind ScheduleTasks::defaultKind() {
#ifdef Q_OS_WIN
    return Kind::TaskScheduler;
#else
    return Kind::SystemdUser;
#endif
}

ScheduleTasks::Settings ScheduleTasks::Settings::here() {
    Settings settings;
#ifdef Q_OS_WIN
    // A console program would open a window on the person's desktop at every run.
    const QString ctl = QStringLiteral("qx7dctlw.exe");
#else
    const QString ctl = QStringLiteral("qx7dctl");
#endif
    settings.ctlPath = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(ctl);
    // The folder that holds QX7D, the folder of devices.json.
    settings.appData = QDir::toNativeSeparators(
        QFileInfo(QFileInfo(StoreFile::location()).absolutePath()).absolutePath());
    settings.unitFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/systemd/user");
    return settings;
}

ScheduleTasks::ScheduleTasks(Settings settings) : _settings(std::move(settings)) {}

QString ScheduleTasks::folderMark(const QString &appData) {
    QString path = folderPath(appData);
#ifdef Q_OS_WIN
    // One folder however its name is written: Windows' file names ignore case.
    path = path.toLower();
#endif
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

QString ScheduleTasks::taskName(const QString &entryId, const QString &appData) {
    return kPrefix + folderMark(appData) + u'-' + entryId;
}

bool ScheduleTasks::isTaskId(const QString &entryId) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return allowed.match(entryId).hasMatch();
}

QString ScheduleTasks::unfitPath(const QString &path, Kind kind) {
    for (const QChar c : path) {
        if (isControl(c))
            return QStringLiteral("the path %1 holds a control character, which a task cannot "
                                  "carry")
                .arg(QString(path).replace(c, u'?'));
    }
    static const QRegularExpression variable(QStringLiteral("%[^%]+%"));
    if (kind == Kind::TaskScheduler && variable.match(path).hasMatch())
        return QStringLiteral("the path %1 holds %NAME%, which Task Scheduler would replace with "
                              "a variable's value")
            .arg(path);
    return {};
}

QString ScheduleTasks::onCalendar(const ScheduleEntry &entry) {
    if (!entry.isWeekly())
        return QDateTime(entry.once.date, entry.once.time, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList days;
    for (int i = 0; i < 7; ++i) {
        if (entry.days & (1 << i))
            days.append(QString::fromLatin1(kSystemdDays[i]));
    }
    return days.join(u',') + QStringLiteral(" *-*-* ") +
           entry.time.toString(QStringLiteral("HH:mm:ss"));
}

QByteArray ScheduleTasks::serviceUnit(const ScheduleEntry &entry, const QString &ctlPath,
                                      const QString &appData) {
    return QStringLiteral("[Unit]\n"
                          "Description=%1\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=%2 schedule run %3 %4 %5\n"
                          "TimeoutStartSec=%6min\n")
        .arg(description(entry), systemdQuoted(ctlPath, false), entry.id, kFolderOption,
             systemdQuoted(folderPath(appData), true))
        .arg(runLimitMinutes)
        .toUtf8();
}

QByteArray ScheduleTasks::timerUnit(const ScheduleEntry &entry) {
    return QStringLiteral("[Unit]\n"
                          "Description=%1\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=%2\n"
                          // A start missed while the computer was off or asleep is made
                          // up once; the run itself decides whether it is too late.
                          "Persistent=true\n"
                          "AccuracySec=1s\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(description(entry), onCalendar(entry))
        .toUtf8();
}

QString ScheduleTasks::taskArguments(const QString &entryId, const QString &appData) {
    // A Windows path, whichever system wrote the definition.
    return QStringLiteral("schedule run ") + entryId + u' ' + kFolderOption + u' ' +
           windowsQuoted(folderPath(appData).replace(u'/', u'\\'));
}

QString ScheduleTasks::taskXml(const ScheduleEntry &entry, const QString &ctlPath,
                               const QString &appData) {
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartElement(QStringLiteral("Task"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeDefaultNamespace(
        QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task"));

    xml.writeStartElement(QStringLiteral("RegistrationInfo"));
    xml.writeTextElement(QStringLiteral("Description"), description(entry));
    xml.writeTextElement(QStringLiteral("URI"), kRoot + taskName(entry.id, appData));
    xml.writeEndElement();

    // Start boundaries without an offset: local time, not moved when the computer's
    // time zone changes.
    xml.writeStartElement(QStringLiteral("Triggers"));
    if (entry.isWeekly()) {
        const QDate from = entry.created.isValid() ? entry.created.date() : QDate(2000, 1, 3);
        xml.writeStartElement(QStringLiteral("CalendarTrigger"));
        xml.writeTextElement(QStringLiteral("StartBoundary"), wallSeconds({from, entry.time}));
        xml.writeTextElement(QStringLiteral("Enabled"), QStringLiteral("true"));
        xml.writeStartElement(QStringLiteral("ScheduleByWeek"));
        xml.writeStartElement(QStringLiteral("DaysOfWeek"));
        for (int i = 0; i < 7; ++i) {
            if (entry.days & (1 << i))
                xml.writeEmptyElement(QString::fromLatin1(kTaskDays[i]));
        }
        xml.writeEndElement();
        xml.writeTextElement(QStringLiteral("WeeksInterval"), QStringLiteral("1"));
        xml.writeEndElement();
        xml.writeEndElement();
    } else {
        xml.writeStartElement(QStringLiteral("TimeTrigger"));
        xml.writeTextElement(QStringLiteral("StartBoundary"), wallSeconds(entry.once));
        xml.writeTextElement(QStringLiteral("Enabled"), QStringLiteral("true"));
        xml.writeEndElement();
    }
    xml.writeEndElement();

    // Only while the user is logged on, with the user's own rights: no password stored.
    xml.writeStartElement(QStringLiteral("Principals"));
    xml.writeStartElement(QStringLiteral("Principal"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("Author"));
    xml.writeTextElement(QStringLiteral("LogonType"), QStringLiteral("InteractiveToken"));
    xml.writeTextElement(QStringLiteral("RunLevel"), QStringLiteral("LeastPrivilege"));
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Settings"));
    xml.writeTextElement(QStringLiteral("MultipleInstancesPolicy"), QStringLiteral("IgnoreNew"));
    xml.writeTextElement(QStringLiteral("DisallowStartIfOnBatteries"), QStringLiteral("false"));
    xml.writeTextElement(QStringLiteral("StopIfGoingOnBatteries"), QStringLiteral("false"));
    // A start missed while the computer was off or asleep is made up once; the run
    // itself decides whether it is too late.
    xml.writeTextElement(QStringLiteral("StartWhenAvailable"), QStringLiteral("true"));
    xml.writeTextElement(QStringLiteral("RunOnlyIfNetworkAvailable"), QStringLiteral("false"));
    xml.writeTextElement(QStringLiteral("WakeToRun"), QStringLiteral("false"));
    xml.writeTextElement(QStringLiteral("ExecutionTimeLimit"),
                         QStringLiteral("PT%1M").arg(runLimitMinutes));
    xml.writeTextElement(QStringLiteral("Enabled"), QStringLiteral("true"));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Actions"));
    xml.writeAttribute(QStringLiteral("Context"), QStringLiteral("Author"));
    xml.writeStartElement(QStringLiteral("Exec"));
    // A Windows path, whichever system wrote the definition.
    xml.writeTextElement(QStringLiteral("Command"), QString(ctlPath).replace(u'/', u'\\'));
    xml.writeTextElement(QStringLiteral("Arguments"), taskArguments(entry.id, appData));
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    // The declaration names the encoding the file is written in (UTF-16), which the
    // writer, writing to a string, would not.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + text.trimmed() + u'\n';
}

ScheduleTasks::Difference ScheduleTasks::compare(const ScheduleFile::Content &content,
                                                 const QStringList &registered) {
    Difference difference;
    QStringList wanted;
    for (const ScheduleEntry &entry : content.entries) {
        if (entry.enabled && isTaskId(entry.id))
            wanted.append(entry.id);
    }
    const QSet<QString> registeredIds(registered.cbegin(), registered.cend());
    const QSet<QString> wantedIds(wanted.cbegin(), wanted.cend());
    for (const QString &id : wanted) {
        if (!registeredIds.contains(id))
            difference.missing.append(id);
    }
    for (const QString &id : registered) {
        if (!wantedIds.contains(id))
            difference.stray.append(id);
    }
    return difference;
}

QCoro::Task<ScheduleTasks::Ran> ScheduleTasks::_run(QString program, QStringList arguments) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    bool started = co_await qCoro(process).start(program, arguments);
    bool finished = started && co_await qCoro(process).waitForFinished(kToolMs);
    if (started && !finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    co_return ranOf(process, program, arguments, started, finished);
}

QCoro::Task<bool> ScheduleTasks::_managerRuns() const {
    const QStringList showEnvironment{QStringLiteral("--user"), QStringLiteral("show-environment")};
    const Ran ran = co_await _run(_settings.systemctl, showEnvironment);
    co_return ran.code == 0;
}

QCoro::Task<ScheduleTasks::Registered> ScheduleTasks::registered() const {
    Registered found;
    const QString mark = folderMark(_settings.appData);
    if (_settings.kind == Kind::TaskScheduler) {
        // From the event loop, as the answer of a program would come: Task Scheduler's
        // interface answers at once, before a caller's screen is ready for the answer.
        co_await breathe();
        const WindowsTasks::Listing root = WindowsTasks::list(kRoot);
        if (!root.problem.isEmpty()) {
            found.problem = QStringLiteral("the tasks cannot be listed: ") + root.problem;
            co_return found;
        }
        for (const QString &name : root.names) {
            const Named task = named(name.mid(kPrefix.size()), true, mark);
            if (name.startsWith(kPrefix) && task.of == Named::Of::Mine)
                found.ids.append(task.id);
        }
        const WindowsTasks::Listing older = WindowsTasks::list(kOlderFolder);
        for (const QString &name : older.names) {
            if (name.startsWith(kPrefix) && isTaskId(name.mid(kPrefix.size())))
                found.older.append(name.mid(kPrefix.size()));
        }
        found.listed = true;
        co_return found;
    }
    const QDir folder(_settings.unitFolder);
    QStringList timers;
    for (const UnitPair &pair : unitPairs(folder)) {
        if (!pair.timer || !pair.service)
            continue;
        // The folder's own by its name; any other told by its service, which an earlier
        // version's does not give a data folder.
        const QString rest = pair.name.mid(kPrefix.size());
        Named task = named(rest, true, mark);
        if (task.of != Named::Of::Mine)
            task = named(rest,
                         readText(folder.filePath(pair.name + QStringLiteral(".service")))
                             .contains(kFolderOption.toUtf8()),
                         mark);
        if (task.of == Named::Of::Mine)
            timers.append(task.id);
        else if (task.of == Named::Of::Older)
            found.older.append(task.id);
    }
    found.listed = true;
    if (!co_await _managerRuns()) {
        // The units are there, but nothing starts them.
        found.ids = timers;
        found.noManager = true;
        found.problem = QStringLiteral("no systemd user service manager runs for this user: "
                                       "the schedules will not start by themselves");
        co_return found;
    }
    for (const QString &id : timers) {
        const QStringList isEnabled{QStringLiteral("--user"), QStringLiteral("is-enabled"),
                                    taskName(id, _settings.appData) + QStringLiteral(".timer")};
        const Ran ran = co_await _run(_settings.systemctl, isEnabled);
        if (ran.code == 0)
            found.ids.append(id);
    }
    co_return found;
}

QCoro::Task<Result<void>> ScheduleTasks::_register(ScheduleEntry entry) const {
    for (const QString &path : {_settings.ctlPath, _settings.appData}) {
        const QString why = unfitPath(path, _settings.kind);
        if (!why.isEmpty())
            co_return Failure{QStringLiteral("entry %1 gets no task: ").arg(entry.id) + why};
    }
    const QString name = taskName(entry.id, _settings.appData);
    if (_settings.kind == Kind::TaskScheduler) {
        const QString program = QDir::toNativeSeparators(_settings.ctlPath);
        co_return WindowsTasks::put(kRoot, name, taskXml(entry, program, _settings.appData),
                                    program, taskArguments(entry.id, _settings.appData));
    }
    if (!QDir().mkpath(_settings.unitFolder))
        co_return Failure{QStringLiteral("cannot make ") + _settings.unitFolder};
    const QDir folder(_settings.unitFolder);
    for (const auto &[suffix, bytes] :
         {std::pair{QStringLiteral(".service"),
                    serviceUnit(entry, _settings.ctlPath, _settings.appData)},
          std::pair{QStringLiteral(".timer"), timerUnit(entry)}}) {
        QSaveFile file(folder.filePath(name + suffix));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            co_return Failure{file.fileName() + QStringLiteral(": ") + file.errorString()};
    }
    co_return Result<void>::done();
}

// A unit pair of the program, stopped and gone; its link in timers.target.wants too,
// which the manager (when one ran) made.
QCoro::Task<Result<void>> ScheduleTasks::_removeUnit(QString name, bool manager) const {
    const QDir folder(_settings.unitFolder);
    const QString wants = QStringLiteral("timers.target.wants/") + name + QStringLiteral(".timer");
    const QStringList files{name + QStringLiteral(".timer"), name + QStringLiteral(".service"),
                            wants};
    if (manager && folder.exists(files[0])) {
        const QStringList disable{QStringLiteral("--user"), QStringLiteral("disable"),
                                  QStringLiteral("--now"), files[0]};
        co_await _run(_settings.systemctl, disable);
    }
    for (const QString &file : files) {
        const QString path = folder.filePath(file);
        if (QFileInfo(path).isSymLink() || QFile::exists(path)) {
            if (!QFile::remove(path))
                co_return Failure{QStringLiteral("cannot remove ") + path};
        }
    }
    co_return Result<void>::done();
}

QCoro::Task<Result<void>> ScheduleTasks::remove(QString entryId) const {
    if (!isTaskId(entryId))
        co_return Result<void>::done();
    const QString name = taskName(entryId, _settings.appData);
    if (_settings.kind == Kind::TaskScheduler) {
        Result<void> removed = WindowsTasks::remove(kRoot, name);
        Result<void> older = WindowsTasks::remove(kOlderFolder, kPrefix + entryId);
        if (!removed)
            co_return removed;
        co_return older;
    }
    const QDir folder(_settings.unitFolder);
    QStringList names;
    if (folder.exists(name + QStringLiteral(".timer")) ||
        folder.exists(name + QStringLiteral(".service")))
        names.append(name);
    // An earlier version's unit of the entry, told from another folder's by its content.
    const QString older = kPrefix + entryId;
    const QString olderService = folder.filePath(older + QStringLiteral(".service"));
    if ((folder.exists(older + QStringLiteral(".timer")) || QFile::exists(olderService)) &&
        !readText(olderService).contains(kFolderOption.toUtf8()))
        names.append(older);
    if (names.isEmpty())
        co_return Result<void>::done();
    const bool manager = co_await _managerRuns();
    for (const QString &unit : std::as_const(names)) {
        if (Result<void> removed = co_await _removeUnit(unit, manager); !removed)
            co_return removed;
    }
    co_return Result<void>::done();
}

QCoro::Task<ScheduleTasks::Synced> ScheduleTasks::apply(ScheduleFile::Content content) const {
    Synced synced;
    // Nothing in it is known: no task is removed or changed on its strength.
    if (content.unreadable) {
        synced.warning = ScheduleFile::unreadableText() +
                         QStringLiteral(": the computer's scheduler is left as it is");
        co_return synced;
    }
    const Registered before = co_await registered();
    const bool systemd = _settings.kind == Kind::SystemdUser;
    const bool manager = systemd && !before.noManager;
    QStringList started;
    for (const ScheduleEntry &entry : content.entries) {
        if (!entry.enabled)
            continue;
        if (!isTaskId(entry.id)) {
            synced.refused.append(QStringLiteral("entry \"%1\" gets no task: its id is not one "
                                                 "the program makes")
                                      .arg(entry.id));
            continue;
        }
        const Result<void> registered = co_await _register(entry);
        if (!registered)
            synced.refused.append(registered.why());
        else
            started.append(entry.id);
        if (!systemd)
            co_await breathe();
    }

    // The folder's tasks of no entry switched on. Where the scheduler cannot list them,
    // those of the entries switched off are known by name.
    QStringList stray = compare(content, before.ids).stray;
    if (!before.listed) {
        for (const ScheduleEntry &entry : content.entries) {
            if (!entry.enabled && isTaskId(entry.id))
                stray.append(entry.id);
        }
    }
    // A stray's entry may be in a file that did not read and was kept: its task waits
    // until that is sorted out.
    const QHash<QString, QString> kept =
        stray.isEmpty() ? QHash<QString, QString>() : ScheduleFile::keptEntries();
    for (const QString &id : std::as_const(stray)) {
        if (kept.contains(id))
            continue;
        const Result<void> removed = co_await remove(id);
        if (!removed)
            synced.refused.append(removed.why());
    }

    // An earlier version's tasks of the file's entries, now replaced by the folder's own.
    QSet<QString> ids;
    for (const ScheduleEntry &entry : content.entries)
        ids.insert(entry.id);
    if (systemd) {
        for (const QString &id : before.older) {
            if (!ids.contains(id))
                continue;
            const Result<void> removed = co_await _removeUnit(kPrefix + id, manager);
            if (!removed)
                synced.refused.append(removed.why());
        }
    } else {
        const WindowsTasks::Listing older = WindowsTasks::list(kOlderFolder);
        QStringList names = older.names;
        if (!older.problem.isEmpty()) {
            for (const ScheduleEntry &entry : content.entries)
                names.append(kPrefix + entry.id);
        }
        for (const QString &name : std::as_const(names)) {
            const QString id = name.mid(kPrefix.size());
            if (!name.startsWith(kPrefix) || !isTaskId(id) || !ids.contains(id))
                continue;
            const Result<void> removed = WindowsTasks::remove(kOlderFolder, name);
            if (!removed)
                synced.refused.append(removed.why());
            co_await breathe();
        }
        WindowsTasks::removeFolderIfEmpty(kOlderFolder);
    }

    if (manager) {
        const QStringList reloadArguments{QStringLiteral("--user"),
                                          QStringLiteral("daemon-reload")};
        const Ran reload = co_await _run(_settings.systemctl, reloadArguments);
        if (!reload.error.isEmpty())
            synced.refused.append(reload.error);
        QStringList enabled;
        for (const QString &id : std::as_const(started)) {
            const QStringList enableArguments{
                QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"),
                taskName(id, _settings.appData) + QStringLiteral(".timer")};
            const Ran enable = co_await _run(_settings.systemctl, enableArguments);
            if (!enable.error.isEmpty())
                synced.refused.append(enable.error);
            else
                enabled.append(id);
        }
        // Read back: each timer enabled is one the manager now has.
        const Registered after = co_await registered();
        const QSet<QString> there(after.ids.cbegin(), after.ids.cend());
        for (const QString &id : std::as_const(enabled)) {
            if (!there.contains(id))
                synced.refused.append(
                    QStringLiteral("the timer of entry %1 is not enabled after it was registered")
                        .arg(id));
        }
    } else if (systemd) {
        synced.warning = QStringLiteral("no systemd user service manager runs for this user: the "
                                        "units are written, but the schedules will not start by "
                                        "themselves");
    }
    if (!before.listed && !before.problem.isEmpty())
        synced.warning = before.problem;
    co_return synced;
}

QCoro::Task<QString> ScheduleTasks::sync(ScheduleFile::Content content) const {
    const Synced synced = co_await apply(std::move(content));
    co_return synced.text();
}

QCoro::Task<ScheduleTasks::Cleared> ScheduleTasks::clear(ScheduleFile::Content content) const {
    Cleared cleared;
    QStringList problems;
    if (_settings.kind == Kind::TaskScheduler) {
        bool complete = true;
        for (const QString &folder : {kRoot, kOlderFolder}) {
            const WindowsTasks::Listing listing = WindowsTasks::list(folder);
            QStringList names;
            for (const QString &name : listing.names) {
                if (name.startsWith(kPrefix))
                    names.append(name);
            }
            if (!listing.problem.isEmpty()) {
                complete = false;
                // Those it can name: the tasks of this data folder's entries.
                for (const ScheduleEntry &entry : content.entries) {
                    if (isTaskId(entry.id))
                        names.append(folder == kRoot ? taskName(entry.id, _settings.appData)
                                                     : kPrefix + entry.id);
                }
            }
            for (const QString &name : std::as_const(names)) {
                bool existed = false;
                const Result<void> removed = WindowsTasks::remove(folder, name, &existed);
                if (!removed)
                    problems.append(removed.why());
                else if (existed)
                    cleared.removed.append((folder == kRoot ? kRoot : folder + u'\\') + name);
                co_await breathe();
            }
        }
        WindowsTasks::removeFolderIfEmpty(kOlderFolder);
        if (!complete)
            problems.append(QStringLiteral(
                "Task Scheduler does not list its tasks here: those of this data folder's "
                "schedules are removed, and tasks that another data folder made may be left"));
        cleared.problem = problems.join(QStringLiteral("; "));
        co_return cleared;
    }
    const QDir folder(_settings.unitFolder);
    const QList<UnitPair> pairs = unitPairs(folder);
    const bool manager = !pairs.isEmpty() && co_await _managerRuns();
    for (const UnitPair &pair : pairs) {
        const QString shown =
            pair.name + (pair.timer ? QStringLiteral(".timer") : QStringLiteral(".service"));
        const Result<void> removed = co_await _removeUnit(pair.name, manager);
        if (!removed)
            problems.append(removed.why());
        else
            cleared.removed.append(shown);
    }
    // Links the manager made to units that are gone.
    const QDir wants(folder.filePath(QStringLiteral("timers.target.wants")));
    for (const QFileInfo &link :
         wants.entryInfoList({kPrefix + u'*'}, QDir::System | QDir::Files)) {
        if (!QFile::remove(link.filePath()))
            problems.append(QStringLiteral("cannot remove ") + link.filePath());
    }
    if (manager) {
        const QStringList reloadArguments{QStringLiteral("--user"),
                                          QStringLiteral("daemon-reload")};
        const Ran reload = co_await _run(_settings.systemctl, reloadArguments);
        if (!reload.error.isEmpty())
            problems.append(reload.error);
    }
    for (const QString &left : unitNames(folder))
        problems.append(QStringLiteral("%1 is left in %2").arg(left, folder.path()));
    cleared.problem = problems.join(QStringLiteral("; "));
    co_return cleared;
}
