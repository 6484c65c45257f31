#include "schedule/schedule_tasks.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

namespace {

const QString kPrefix = QStringLiteral("qx7d-schedule-");
const QString kFolder = QStringLiteral("QX7D");
// Long enough for the scheduler's own tools on a busy computer.
constexpr int kToolMs = 60000;

const char *const kSystemdDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const kTaskDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

QString actionWords(const ScheduleAction &action) {
    const QString power = action.switchesOn() ? QStringLiteral("on") : QStringLiteral("off");
    if (action.isSequence())
        return QStringLiteral("power sequence ") + power;
    return QStringLiteral("bridge %1 %2")
        .arg(action.bridge.ip.isEmpty() ? action.bridge.name : action.bridge.ip, power);
}

// The program of an ExecStart line: in double quotes, with what systemd would read as an
// escape or a specifier written so that it stands for itself. (Variables are not
// expanded in the program's own path.)
QString systemdQuoted(const QString &text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    return out + u'"';
}

QString wallSeconds(const WallTime &wall) {
    return QDateTime(wall.date, wall.time, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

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
    const QString ctl = QStringLiteral("qx7dctl.exe");
#else
    const QString ctl = QStringLiteral("qx7dctl");
#endif
    settings.ctlPath = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(ctl);
    settings.unitFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/systemd/user");
    return settings;
}

ScheduleTasks::ScheduleTasks(Settings settings) : _settings(std::move(settings)) {}

QString ScheduleTasks::taskName(const QString &entryId) {
    return kPrefix + entryId;
}

bool ScheduleTasks::isTaskId(const QString &entryId) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return allowed.match(entryId).hasMatch();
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

QByteArray ScheduleTasks::serviceUnit(const ScheduleEntry &entry, const QString &ctlPath) {
    return QStringLiteral("[Unit]\n"
                          "Description=QX7D schedule %1 (%2)\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=%3 schedule run %1\n"
                          "TimeoutStartSec=%4min\n")
        .arg(entry.id, actionWords(entry.action), systemdQuoted(ctlPath))
        .arg(runLimitMinutes)
        .toUtf8();
}

QByteArray ScheduleTasks::timerUnit(const ScheduleEntry &entry) {
    return QStringLiteral("[Unit]\n"
                          "Description=QX7D schedule %1 (%2)\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=%3\n"
                          // A start missed while the computer was off or asleep is made
                          // up once; the run itself decides whether it is too late.
                          "Persistent=true\n"
                          "AccuracySec=1s\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(entry.id, actionWords(entry.action), onCalendar(entry))
        .toUtf8();
}

QString ScheduleTasks::taskXml(const ScheduleEntry &entry, const QString &ctlPath) {
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartElement(QStringLiteral("Task"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeDefaultNamespace(
        QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task"));

    xml.writeStartElement(QStringLiteral("RegistrationInfo"));
    xml.writeTextElement(
        QStringLiteral("Description"),
        QStringLiteral("QX7D schedule %1 (%2)").arg(entry.id, actionWords(entry.action)));
    xml.writeTextElement(QStringLiteral("URI"), u'\\' + kFolder + u'\\' + taskName(entry.id));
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
    xml.writeTextElement(QStringLiteral("Arguments"), QStringLiteral("schedule run ") + entry.id);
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
    if (_settings.kind == Kind::TaskScheduler) {
        const QStringList query{QStringLiteral("/Query"), QStringLiteral("/FO"),
                                QStringLiteral("CSV"), QStringLiteral("/NH")};
        const Ran ran = co_await _run(_settings.schtasks, query);
        if (ran.code != 0) {
            found.problem =
                QStringLiteral("the tasks cannot be listed: ") +
                (ran.error.isEmpty() ? QStringLiteral("schtasks /Query failed") : ran.error);
            co_return found;
        }
        // Windows always has tasks of its own: a listing with none did not list (Wine's
        // schtasks answers /Query so).
        if (ran.out.trimmed().isEmpty()) {
            found.problem = QStringLiteral("the tasks cannot be listed: schtasks /Query listed "
                                           "no task at all");
            co_return found;
        }
        // "\QX7D\qx7d-schedule-ID","next run","status", one line per task and trigger.
        const QString marker = u'\\' + kFolder + u'\\' + kPrefix;
        QSet<QString> seen;
        for (const QString &line : QString::fromLocal8Bit(ran.out).split(u'\n')) {
            const qsizetype at = line.indexOf(marker);
            if (at < 0)
                continue;
            const qsizetype from = at + marker.size();
            const QString id = line.mid(from, line.indexOf(u'"', from) - from);
            if (isTaskId(id) && !seen.contains(id)) {
                seen.insert(id);
                found.ids.append(id);
            }
        }
        found.listed = true;
        co_return found;
    }
    const QDir folder(_settings.unitFolder);
    QStringList timers;
    for (const QString &name :
         folder.entryList({kPrefix + QStringLiteral("*.timer")}, QDir::Files, QDir::Name)) {
        const QString id = name.mid(kPrefix.size(), name.size() - kPrefix.size() - 6);
        if (isTaskId(id) && folder.exists(taskName(id) + QStringLiteral(".service")))
            timers.append(id);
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
                                    taskName(id) + QStringLiteral(".timer")};
        const Ran ran = co_await _run(_settings.systemctl, isEnabled);
        if (ran.code == 0)
            found.ids.append(id);
    }
    co_return found;
}

QCoro::Task<QString> ScheduleTasks::_register(ScheduleEntry entry) const {
    if (_settings.kind == Kind::TaskScheduler) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("task.xml"));
        QFile file(path);
        const QString text = taskXml(entry, _settings.ctlPath);
        QByteArray bytes("\xFF\xFE", 2); // UTF-16, little-endian, as declared
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            co_return QStringLiteral("the task definition could not be written: ") +
                file.errorString();
        file.close();
        const QStringList create{QStringLiteral("/Create"),
                                 QStringLiteral("/XML"),
                                 QDir::toNativeSeparators(path),
                                 QStringLiteral("/TN"),
                                 u'\\' + kFolder + u'\\' + taskName(entry.id),
                                 QStringLiteral("/F")};
        const Ran ran = co_await _run(_settings.schtasks, create);
        co_return ran.error;
    }
    if (!QDir().mkpath(_settings.unitFolder))
        co_return QStringLiteral("cannot make ") + _settings.unitFolder;
    const QDir folder(_settings.unitFolder);
    for (const auto &[suffix, bytes] :
         {std::pair{QStringLiteral(".service"), serviceUnit(entry, _settings.ctlPath)},
          std::pair{QStringLiteral(".timer"), timerUnit(entry)}}) {
        QSaveFile file(folder.filePath(taskName(entry.id) + suffix));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            co_return file.fileName() + QStringLiteral(": ") + file.errorString();
    }
    co_return QString();
}

QCoro::Task<QString> ScheduleTasks::remove(QString entryId) const {
    if (!isTaskId(entryId))
        co_return QString();
    if (_settings.kind == Kind::TaskScheduler) {
        const QStringList deleteTask{QStringLiteral("/Delete"), QStringLiteral("/TN"),
                                     u'\\' + kFolder + u'\\' + taskName(entryId),
                                     QStringLiteral("/F")};
        const Ran ran = co_await _run(_settings.schtasks, deleteTask);
        co_return ran.error;
    }
    const QDir folder(_settings.unitFolder);
    if (!folder.exists(taskName(entryId) + QStringLiteral(".timer")) &&
        !folder.exists(taskName(entryId) + QStringLiteral(".service")))
        co_return QString();
    if (co_await _managerRuns()) {
        const QStringList disable{QStringLiteral("--user"), QStringLiteral("disable"),
                                  QStringLiteral("--now"),
                                  taskName(entryId) + QStringLiteral(".timer")};
        co_await _run(_settings.systemctl, disable);
    }
    const QStringList suffixes{QStringLiteral(".timer"), QStringLiteral(".service")};
    for (const QString &suffix : suffixes) {
        const QString path = folder.filePath(taskName(entryId) + suffix);
        if (QFile::exists(path) && !QFile::remove(path))
            co_return QStringLiteral("cannot remove ") + path;
    }
    co_return QString();
}

QCoro::Task<QString> ScheduleTasks::sync(ScheduleFile::Content content) const {
    // Nothing in it is known: no task is removed or changed on its strength.
    if (content.unreadable)
        co_return ScheduleFile::unreadableText() +
            QStringLiteral(": the computer's scheduler is left as it is");
    QStringList problems;
    const Registered before = co_await registered();
    const bool systemd = _settings.kind == Kind::SystemdUser;
    const bool manager = systemd && co_await _managerRuns();
    QStringList started;
    for (const ScheduleEntry &entry : content.entries) {
        if (!entry.enabled)
            continue;
        if (!isTaskId(entry.id)) {
            problems.append(QStringLiteral("entry \"%1\" gets no task: its id is not one the "
                                           "program makes")
                                .arg(entry.id));
            continue;
        }
        const QString why = co_await _register(entry);
        if (!why.isEmpty())
            problems.append(why);
        else
            started.append(entry.id);
    }
    const Difference difference = compare(content, before.ids);
    // A stray's entry may be in a file that did not read and was kept: its task waits
    // until that is sorted out.
    const QHash<QString, QString> kept =
        difference.stray.isEmpty() ? QHash<QString, QString>() : ScheduleFile::keptEntries();
    for (const QString &id : difference.stray) {
        if (kept.contains(id))
            continue;
        const QString why = co_await remove(id);
        if (!why.isEmpty())
            problems.append(why);
    }
    if (systemd && manager) {
        const QStringList reloadArguments{QStringLiteral("--user"),
                                          QStringLiteral("daemon-reload")};
        const Ran reload = co_await _run(_settings.systemctl, reloadArguments);
        if (!reload.error.isEmpty())
            problems.append(reload.error);
        for (const QString &id : started) {
            const QStringList enableArguments{QStringLiteral("--user"), QStringLiteral("enable"),
                                              QStringLiteral("--now"),
                                              taskName(id) + QStringLiteral(".timer")};
            const Ran enable = co_await _run(_settings.systemctl, enableArguments);
            if (!enable.error.isEmpty())
                problems.append(enable.error);
        }
    } else if (systemd) {
        problems.append(QStringLiteral("no systemd user service manager runs for this user: the "
                                       "units are written, but the schedules will not start by "
                                       "themselves"));
    }
    if (!before.listed && !before.problem.isEmpty())
        problems.append(before.problem);
    co_return problems.join(QStringLiteral("; "));
}
