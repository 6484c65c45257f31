// The venue's power sequence from a shell (a scheduled task, cron): every bridge of the
// sequence switched on in order or off in reverse, each step confirmed before the next,
// and the sequence set up, as the application's screen "전원 순서" does.

#include "console.h"
#include "ctl_command.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "sequence/power_sequence.h"
#include "sequence/sequence_run.h"
#include "status_text.h"
#include "target.h"
#include "visible_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace std::chrono_literals;

namespace {

const QString kCommand = QStringLiteral("sequence");

const QString kEmpty = QStringLiteral(
    "qx7dctl: the power sequence is empty; qx7dctl sequence add TARGET puts a bridge in it");

constexpr std::chrono::milliseconds kMaxStepLimit = 600s;
// How long an order waits for the operations log to take its line.
constexpr std::chrono::milliseconds kLogBound = 10s;

int usage(const QString &why) {
    return ctlUsageOf(kCommand, why);
}

// Seconds as typed ("3", "0.25") within low and high; none otherwise.
std::optional<std::chrono::milliseconds> seconds(const QString &text, std::chrono::milliseconds low,
                                                 std::chrono::milliseconds high) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const std::chrono::milliseconds ms(qint64(std::llround(value * 1000.0)));
    if (ms < low || ms > high)
        return std::nullopt;
    return ms;
}

QString secondsText(Clock::Duration duration) {
    return QString::number(double(duration.count()) / 1e6, 'f', 1) + QStringLiteral(" s");
}

// Why a lock kept the step from being sent, as a shell says it.
QString refusalWords(const SequenceRun::Step &step) {
    if (!step.refusal)
        return {};
    return ctlRefusalText(*step.refusal, step.refusedChannels);
}

QString resultWord(const SequenceRun::Step &step, bool on) {
    const QString power = on ? QStringLiteral("on") : QStringLiteral("off");
    switch (step.state) {
    case SequenceRun::StepState::Confirmed:
        return QStringLiteral("confirmed ") + power;
    case SequenceRun::StepState::AlreadySo:
        return QStringLiteral("already ") + power;
    case SequenceRun::StepState::Locked:
        return QStringLiteral("skipped: ") + refusalWords(step);
    case SequenceRun::StepState::NotConfirmed:
        if (step.refusal)
            return QStringLiteral("not sent: ") + refusalWords(step);
        return QStringLiteral("not confirmed");
    default:
        break;
    }
    return {};
}

QString jsonResult(SequenceRun::StepState state) {
    switch (state) {
    case SequenceRun::StepState::Confirmed:
        return QStringLiteral("confirmed");
    case SequenceRun::StepState::AlreadySo:
        return QStringLiteral("already");
    case SequenceRun::StepState::Locked:
        return QStringLiteral("locked");
    default:
        break;
    }
    return QStringLiteral("not-confirmed");
}

void printStep(const SequenceRun &run, int index, bool json) {
    const SequenceRun::Step &step = run.steps().at(index);
    const SavedDevice &d = *step.device;
    const qsizetype count = run.steps().size();
    if (json) {
        ctlJson(QJsonObject{{QStringLiteral("step"), index + 1},
                            {QStringLiteral("of"), count},
                            {QStringLiteral("title"), d.title()},
                            {QStringLiteral("ip"), d.ip},
                            {QStringLiteral("name"), d.name},
                            {QStringLiteral("power"),
                             run.switchesOn() ? QStringLiteral("on") : QStringLiteral("off")},
                            {QStringLiteral("result"), jsonResult(step.state)},
                            {QStringLiteral("seconds"),
                             std::round(double(run.stepElapsed(index).count()) / 1e5) / 10},
                            {QStringLiteral("via"),
                             step.viaRelay ? QStringLiteral("relay") : QStringLiteral("local")}});
        return;
    }
    QStringList fields{QStringLiteral("%1/%2").arg(index + 1).arg(count), visibleText(d.title()),
                       visibleText(d.ip), resultWord(step, run.switchesOn()),
                       secondsText(run.stepElapsed(index))};
    if (step.viaRelay)
        fields.append(QStringLiteral("(relay)"));
    ctlOut(fields.join(u'\t'));
}

int show(const PowerSequence &sequence, bool json) {
    const double pause = double(sequence.pause.count()) / 1000.0;
    if (json) {
        QJsonArray bridges;
        for (const SavedDevicePtr &d : sequence.bridges)
            bridges.append(QJsonObject{{QStringLiteral("ip"), d->ip},
                                       {QStringLiteral("name"), d->name},
                                       {QStringLiteral("title"), d->title()}});
        ctlJson(
            QJsonObject{{QStringLiteral("pause"), pause}, {QStringLiteral("bridges"), bridges}});
        return CtlOk;
    }
    ctlOut(QStringLiteral("pause %1 s").arg(pause));
    if (sequence.bridges.isEmpty()) {
        const qsizetype missing = sequence.entries.size();
        if (missing == 0)
            ctlErr(kEmpty);
        else
            ctlErr(QStringLiteral("qx7dctl: no bridge of the power sequence is saved (%1 not "
                                  "in the registry)")
                       .arg(missing));
    }
    for (qsizetype i = 0; i < sequence.bridges.size(); ++i) {
        const SavedDevice &d = *sequence.bridges.at(i);
        ctlOut(QStringList{QString::number(i + 1), visibleText(d.title()), visibleText(d.ip),
                           d.name.isEmpty() ? QStringLiteral("-") : visibleText(d.name)}
                   .join(u'\t'));
    }
    return CtlOk;
}

// Off switches equipment off: asked at a terminal, refused without --yes elsewhere.
int confirmOff(qsizetype count) {
    if (!ctlInputIsTerminal())
        return usage(QStringLiteral("sequence off switches %1 bridges off; add --yes when "
                                    "standard input is not a terminal")
                         .arg(count));
    std::fprintf(stderr, "Switch off %lld bridges in reverse order? [y/N] ", qint64(count));
    std::fflush(stderr);
    const QByteArray answer = ctlReadLine(16).trimmed().toLower();
    if (answer == "y" || answer == "yes")
        return CtlOk;
    ctlErr(QStringLiteral("qx7dctl: nothing switched off"));
    return CtlNoAnswer;
}

// A step as typed: a whole number from 1 to last; none otherwise.
std::optional<qsizetype> stepNumber(const QString &text, qsizetype last) {
    bool ok = false;
    const qsizetype step = text.toLongLong(&ok);
    if (!ok || step < 1 || step > last)
        return std::nullopt;
    return step;
}

// Where the step-th saved bridge of entries stands (steps count the saved bridges, as
// show numbers them); past the last entry for the step after the last saved bridge.
qsizetype placeOfStep(const QList<PowerSequence::Entry> &entries, qsizetype step) {
    qsizetype saved = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).device && ++saved == step)
            return i;
    }
    return entries.size();
}

qsizetype savedCount(const QList<PowerSequence::Entry> &entries) {
    return std::count_if(entries.cbegin(), entries.cend(),
                         [](const PowerSequence::Entry &e) { return bool(e.device); });
}

// The step a saved bridge is at, for messages.
qsizetype stepOf(const QList<PowerSequence::Entry> &entries, qsizetype index) {
    qsizetype step = 0;
    for (qsizetype i = 0; i <= index; ++i) {
        if (entries.at(i).device)
            ++step;
    }
    return step;
}

// The entry TARGET names: the saved bridge found for it, or else an entry whose bridge is
// not saved, by the address or name the file holds. -1 with the message said and *code
// set when it names none or several.
qsizetype entryOf(const PowerSequence &sequence, const CtlTarget &found, const QString &target,
                  int *code) {
    if (found.device) {
        for (qsizetype i = 0; i < sequence.entries.size(); ++i) {
            if (sequence.entries.at(i).device == found.device)
                return i;
        }
        ctlErr(QStringLiteral("qx7dctl: %1 is not in the power sequence")
                   .arg(visibleText(found.device->title())));
        *code = CtlNoAnswer;
        return -1;
    }
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < sequence.entries.size(); ++i) {
        const PowerSequence::Entry &entry = sequence.entries.at(i);
        if (!entry.device && (entry.ref.ip == target || entry.ref.name == target))
            missing.append(i);
    }
    if (missing.size() == 1)
        return missing.first();
    if (missing.isEmpty()) {
        // As a TARGET that names nothing anywhere: a usage error.
        ctlErr(QStringLiteral("qx7dctl: no bridge of the power sequence is named or at ") +
               visibleText(target));
        *code = CtlUsage;
    } else {
        *code = usage(QStringLiteral("%1 names %2 bridges of the power sequence that are not "
                                     "saved; remove them by address")
                          .arg(visibleText(target))
                          .arg(missing.size()));
    }
    return -1;
}

SequenceFile::Content contentOf(const QList<PowerSequence::Entry> &entries,
                                std::chrono::milliseconds pause) {
    SequenceFile::Content content;
    content.pause = pause;
    for (const PowerSequence::Entry &entry : entries)
        content.bridges.append(entry.current());
    return content;
}

// add TARGET [STEP], remove TARGET, move TARGET STEP, pause SECONDS: the file changed
// under its lock, on what it holds then, and the sequence shown as it is afterwards.
// Exit 0 when the sequence is as asked (already so included), 1 when it cannot be.
QCoro::Task<int> edit(CtlContext c) {
    const QString action = c.args[0];
    const QString target = c.args.value(1);
    const QStringList arguments = c.args.mid(1);
    const bool add = action == QLatin1String("add");
    const bool move = action == QLatin1String("move");
    if (action == QLatin1String("pause") && arguments.size() != 1)
        co_return usage(QStringLiteral("sequence pause takes the seconds between two steps"));
    if (add && arguments.isEmpty())
        co_return usage(QStringLiteral("sequence add takes a saved bridge and, if you like, its "
                                       "step"));
    if (action == QLatin1String("remove") && arguments.size() != 1)
        co_return usage(QStringLiteral("sequence remove takes the bridge to take out"));
    if (move && arguments.size() != 2)
        co_return usage(QStringLiteral("sequence move takes the bridge and its new step"));

    std::optional<std::chrono::milliseconds> pause;
    if (action == QLatin1String("pause")) {
        pause = seconds(target, 0ms, SequenceFile::maxPause);
        if (!pause)
            co_return usage(QStringLiteral("sequence pause takes seconds from 0 to %1, not %2")
                                .arg(SequenceFile::maxPause.count() / 1000)
                                .arg(visibleText(target)));
    }
    const QString stepText = arguments.value(1);
    if (!stepText.isEmpty() && !stepNumber(stepText, std::numeric_limits<int>::max()))
        co_return usage(QStringLiteral("a step is a number from 1, not ") + visibleText(stepText));

    DeviceStore store;
    co_await store.load();
    const QList<SavedDevicePtr> devices = store.devices();
    SavedDevicePtr adding;
    CtlTarget found;
    if (add) {
        int code = CtlOk;
        adding = co_await ctlSavedTarget(devices, target, &code);
        if (!adding)
            co_return code;
    } else if (!pause) {
        found = co_await CtlTarget::find(devices, target);
        if (found.ambiguous) {
            int code = CtlUsage;
            co_await ctlSavedTarget(devices, target, &code); // names the bridges it could mean
            co_return code;
        }
    }

    int code = CtlOk;
    SequenceFile::Content result;
    const SequenceFile::Change change =
        [&](const SequenceFile::Content &content) -> std::optional<SequenceFile::Content> {
        result = content;
        if (pause) {
            result.pause = *pause;
            return content.pause == *pause ? std::nullopt : std::optional(result);
        }
        const PowerSequence sequence = PowerSequence::resolve(content, devices);
        QList<PowerSequence::Entry> entries = sequence.entries;
        qsizetype index = -1;
        if (add) {
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (entries.at(i).device == adding)
                    index = i;
            }
            if (index >= 0) {
                const qsizetype step = stepOf(entries, index);
                const bool there = stepText.isEmpty() || stepText.toLongLong() == step;
                ctlErr(QStringLiteral("qx7dctl: %1 is step %2 of the power sequence already%3")
                           .arg(visibleText(adding->title()))
                           .arg(step)
                           .arg(there ? QString()
                                      : QStringLiteral("; sequence move puts it at another step")));
                code = there ? CtlOk : CtlNoAnswer;
                return std::nullopt;
            }
        } else {
            index = entryOf(sequence, found, target, &code);
            if (index < 0)
                return std::nullopt;
        }
        PowerSequence::Entry entry =
            add ? PowerSequence::Entry{BridgeRef::of(*adding), adding} : entries.takeAt(index);
        if (add || move) {
            // A step among the saved bridges, the one after the last included.
            const qsizetype last = savedCount(entries) + 1;
            const qsizetype step = stepText.isEmpty() ? last : stepText.toLongLong();
            if (step > last) {
                const qsizetype has = savedCount(entries) + (move && entry.device ? 1 : 0);
                code = usage(QStringLiteral("the power sequence has %1; the step is 1 to %2")
                                 .arg(ctlCount(has, QStringLiteral("bridge")))
                                 .arg(last));
                return std::nullopt;
            }
            entries.insert(placeOfStep(entries, step), entry);
        }
        result = contentOf(entries, content.pause);
        return result == content ? std::nullopt : std::optional(result);
    };
    const Result<void> saved = co_await SequenceFile::update(change);
    if (!saved) {
        ctlErr(QStringLiteral("qx7dctl: the power sequence was not saved: ") + saved.why() +
               QStringLiteral(" (") + ctlShownPath(SequenceFile::location()) + u')');
        co_return CtlNoAnswer;
    }
    if (code != CtlOk)
        co_return code;
    co_return show(PowerSequence::resolve(result, devices), c.json());
}

QCoro::Task<int> runSequence(CtlContext c) {
    const QString action = c.args[0];
    static const QStringList edits{"add", "remove", "move", "pause"};
    const bool editing = edits.contains(action);
    if (action != QLatin1String("show") && action != QLatin1String("on") &&
        action != QLatin1String("off") && !editing)
        co_return usage(QStringLiteral("sequence takes show, on, off, add, remove, move or pause, "
                                       "not ") +
                        visibleText(action));
    const bool show_ = action == QLatin1String("show");
    if ((show_ || editing) && (c.flags.contains(QStringLiteral("--yes")) || !c.values.isEmpty()))
        co_return usage(QStringLiteral("sequence %1 takes no option but --json").arg(action));
    if (editing)
        co_return co_await edit(c);
    if (c.args.size() > 1)
        co_return usage(QStringLiteral("too many arguments for sequence ") + action);

    std::optional<std::chrono::milliseconds> pause;
    if (c.values.contains(QStringLiteral("--pause"))) {
        pause = seconds(c.values.value(QStringLiteral("--pause")), 0ms, SequenceFile::maxPause);
        if (!pause)
            co_return usage(QStringLiteral("--pause takes seconds from 0 to %1, not %2")
                                .arg(SequenceFile::maxPause.count() / 1000)
                                .arg(visibleText(c.values.value(QStringLiteral("--pause")))));
    }
    SequenceRun::Settings settings;
    if (c.values.contains(QStringLiteral("--step-limit"))) {
        const auto limit =
            seconds(c.values.value(QStringLiteral("--step-limit")), 1ms, kMaxStepLimit);
        if (!limit)
            co_return usage(
                QStringLiteral("--step-limit takes seconds above 0 and at most %1, not %2")
                    .arg(kMaxStepLimit.count() / 1000)
                    .arg(visibleText(c.values.value(QStringLiteral("--step-limit")))));
        settings.stepLimit = *limit;
    }

    DeviceStore store;
    co_await store.load();
    const PowerSequence sequence =
        PowerSequence::resolve(co_await SequenceFile::load(), store.devices());
    if (show_)
        co_return show(sequence, c.json());

    const bool on = action == QLatin1String("on");
    if (sequence.bridges.isEmpty()) {
        ctlErr(kEmpty);
        co_return CtlNoAnswer;
    }
    if (!on && !c.flags.contains(QStringLiteral("--yes"))) {
        const int asked = confirmOff(sequence.bridges.size());
        if (asked != CtlOk)
            co_return asked;
    }

    settings.pause = pause.value_or(sequence.pause);
    // A step that is not confirmed ends the run: nobody is there to be asked.
    settings.askOnFailure = false;
    settings.registry = store.devices();
    // Each order is in the log before it goes out: a shell keeps nothing for later.
    const OperationLog log;
    log.makeFolder();
    const auto writer = std::make_shared<LogWriter>(log);
    const auto orders = std::make_shared<OrderService>(
        writer, c.router, OrderService::Settings{.recordFirst = true, .recordBound = kLogBound});
    SequenceRun run(sequence.bridges, on, settings, orders);
    const bool json = c.json();
    QObject::connect(&run, &SequenceRun::stepChanged, &run, [&run, json](int index) {
        const SequenceRun::StepState state = run.steps().at(index).state;
        if (state == SequenceRun::StepState::Confirmed ||
            state == SequenceRun::StepState::AlreadySo ||
            state == SequenceRun::StepState::NotConfirmed ||
            state == SequenceRun::StepState::Locked)
            printStep(run, index, json);
    });
    co_await run.wait();
    const Result<void> logged = co_await writer->flush(kLogBound);
    if (!logged)
        ctlErr(QStringLiteral("qx7dctl: the operations log could not be written: ") +
               visibleText(logged.why()));
    if (!run.busyWith().isEmpty()) {
        ctlErr(QStringLiteral("qx7dctl: another run of the power sequence goes on (%1); "
                              "nothing was sent")
                   .arg(visibleText(run.busyWith())));
        co_return CtlBusy;
    }
    if (run.allConfirmed())
        co_return logged ? CtlOk : CtlNoAnswer;
    const int failed = run.current();
    if (failed >= 0) {
        const SequenceRun::Step &step = run.steps().at(failed);
        if (!step.notSentWhy.isEmpty())
            ctlErr(QStringLiteral("qx7dctl: stopped: the operations log could not be written "
                                  "(%1), so nothing was sent to %2")
                       .arg(visibleText(step.notSentWhy), visibleText(step.device->title())));
        else if (step.refusal)
            ctlErr(QStringLiteral("qx7dctl: stopped: nothing was sent to %1: %2")
                       .arg(visibleText(step.device->title()), refusalWords(step)));
        else
            ctlErr(QStringLiteral("qx7dctl: stopped: %1 was not confirmed %2 within %3")
                       .arg(visibleText(step.device->title()),
                            on ? QStringLiteral("on") : QStringLiteral("off"),
                            secondsText(settings.stepLimit)));
    }
    co_return CtlNoAnswer;
}

const CtlRegistrar sequenceCommand(CtlCommand{
    kCommand,
    QStringLiteral("sequence show|on|off|add|remove|move|pause [ARGS]"),
    {QStringLiteral("--yes")},
    1,
    3,
    runSequence,
    {QStringLiteral("--pause"), QStringLiteral("--step-limit")},
    // The line before the table's first part ends short (see schedule's).
    QStringLiteral("The power sequence, sequence.json, that the application's screen\n"
                   "\"전원 순서\" keeps.\n"
                   "show\n"
                   "    the bridges in order, a step per line, and the pause\n"
                   "on|off [--pause S] [--step-limit S] [--yes]\n"
                   "    every bridge switched on in order, or off in reverse, each\n"
                   "    confirmed before the next, a line per step; --pause and\n"
                   "    --step-limit (seconds) replace the pause and the 10 s a bridge\n"
                   "    has; off asks at a terminal, elsewhere it needs --yes\n"
                   "add TARGET [STEP]\n"
                   "    puts a saved bridge in, last or at STEP\n"
                   "remove TARGET\n"
                   "    takes a bridge out (one no longer saved: by the address or name\n"
                   "    the sequence holds)\n"
                   "move TARGET STEP\n"
                   "    puts a bridge at another step\n"
                   "pause SECONDS\n"
                   "    the wait after each step, 0 to 60")});

} // namespace
