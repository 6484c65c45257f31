// The venue's power sequence from a shell (a scheduled task, cron): every bridge of the
// sequence switched on in order or off in reverse, each step confirmed before the next.
// The application sets the sequence up; this command reads it and runs it.

#include "console.h"
#include "ctl_command.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "sequence/power_sequence.h"
#include "sequence/sequence_run.h"
#include "status_text.h"
#include "visible_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

const QString kUsage = QStringLiteral(
    "sequence show|on|off  the power sequence; on in order, off in reverse, one line per step\n"
    "                        [--pause S] [--step-limit S] (seconds) [--yes] (off without asking)");

constexpr std::chrono::milliseconds kMaxStepLimit = 600s;
// How long an order waits for the operations log to take its line.
constexpr std::chrono::milliseconds kLogBound = 10s;

int usage(const QString &why) {
    return ctlUsage(why, kUsage);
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
            ctlErr(QStringLiteral("qx7dctl: the power sequence is empty; set it up in the "
                                  "application"));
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

QCoro::Task<int> runSequence(CtlContext c) {
    const QString action = c.args[0];
    if (action != QLatin1String("show") && action != QLatin1String("on") &&
        action != QLatin1String("off"))
        co_return usage(QStringLiteral("sequence takes show, on or off, not ") +
                        visibleText(action));
    const bool show_ = action == QLatin1String("show");
    if (show_ && (c.flags.contains(QStringLiteral("--yes")) || !c.values.isEmpty()))
        co_return usage(QStringLiteral("sequence show takes no option but --json"));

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
        ctlErr(QStringLiteral("qx7dctl: the power sequence is empty; set it up in the "
                              "application"));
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
    const bool logged = co_await writer->flush(kLogBound);
    if (!logged)
        ctlErr(QStringLiteral("qx7dctl: the operations log could not be written: ") +
               visibleText(writer->failure()));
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
    QStringLiteral("sequence"),
    kUsage,
    {QStringLiteral("--yes")},
    1,
    1,
    runSequence,
    {QStringLiteral("--pause"), QStringLiteral("--step-limit")}});

} // namespace
