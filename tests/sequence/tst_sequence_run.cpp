// Runs of the power sequence against several simulated bridges that take their time to
// switch, checked in the bridges' shared request record.

#include "clock_probe.h"
#include "link/qx7d.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "options/bridge_options_file.h"
#include "qx7d_probe.h"
#include "registry/saved_device.h"
#include "sequence/sequence_run.h"
#include "sequence_bridges.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;
using State = SequenceRun::StepState;
using Phase = SequenceRun::Phase;
using Decision = SequenceRun::Decision;
using Entry = SimRequestLog::Entry;

Q_DECLARE_METATYPE(Decision)

namespace {

// Short times, so that a run of three bridges takes about a second.
SequenceRun::Settings quick(std::chrono::milliseconds pause, bool ask = true) {
    SequenceRun::Settings settings;
    settings.pause = pause;
    settings.stepLimit = 3s;
    settings.pollInterval = 100ms;
    settings.askOnFailure = ask;
    return settings;
}

QList<SavedDevicePtr> saved(const SequenceBridges &bridges, int count) {
    QList<SavedDevicePtr> list;
    for (int i = 0; i < count; ++i)
        list.append(std::make_shared<SavedDevice>(
            SavedDevice{bridges.address(i), QStringLiteral("rack-%1").arg(i + 1), {}, {}, {}}));
    return list;
}

QList<State> states(const SequenceRun &run) {
    QList<State> list;
    for (const auto &step : run.steps())
        list.append(step.state);
    return list;
}

bool ended(const SequenceRun &run) {
    return QTest::qWaitFor([&] { return run.hasEnded(); }, 20000);
}

} // namespace

class TestSequenceRun : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData; // the operations log goes there

private slots:
    void init() {
        _appData = std::make_unique<TempAppData>();
        Qx7dProbe::resetTables();
    }
    void cleanup() {
        ClockProbe::reset();
        _appData.reset();
    }

    // Every step that sent a command is in the operations log with its verdict; a
    // bridge already in the state got no command and has no line.
    void logsEachCommandedStep() {
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", "off", "--power-delay", "50"},
                               {"--power", "on"},
                               QStringList{"--power", "off"} + SequenceBridges::fixedStatus(4)}));
        SequenceRun::Settings settings = quick(100ms, false);
        settings.stepLimit = 400ms;
        SequenceRun run(saved(bridges, 3), true, settings);
        QVERIFY(ended(run));
        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).order.name, QStringLiteral("rack-1"));
        QCOMPARE(log.at(0).order.source, OperationOrder::Source::Sequence);
        QCOMPARE(OperationText::order(log.at(0)), QStringLiteral("전원 켜기"));
        QCOMPARE(OperationText::outcome(log.at(0)), QStringLiteral("확인됨"));
        QCOMPARE(log.at(1).order.name, QStringLiteral("rack-3"));
        QCOMPARE(OperationText::outcome(log.at(1)), QStringLiteral("확인 안 됨"));
        QVERIFY(OperationText::line(log.at(1)).endsWith(QStringLiteral("· 전원 순서")));
    }

    // Each command goes out only after the bridge before it reported the requested
    // state, and the pause after that report.
    void orderAndPauses_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("on, in order") << true;
        QTest::newRow("off, in reverse") << false;
    }
    void orderAndPauses() {
        QFETCH(bool, on);
        constexpr qint64 pauseMs = 250;
        constexpr qint64 delayMs = 300;
        const QString power = on ? QStringLiteral("off") : QStringLiteral("on");
        SequenceBridges bridges;
        const QStringList each{"--power", power, "--power-delay", QString::number(delayMs)};
        QVERIFY(bridges.start({each, each, each}));
        SequenceRun run(saved(bridges, 3), on, quick(std::chrono::milliseconds(pauseMs)));
        QVERIFY(ended(run));
        QCOMPARE(run.phase(), Phase::Completed);
        QVERIFY(run.allConfirmed());
        QCOMPARE(states(run), QList<State>(3, State::Confirmed));

        const QList<int> order = on ? QList<int>{0, 1, 2} : QList<int>{2, 1, 0};
        QCOMPARE(bridges.commandOrder(), order);
        const QString command = on ? QStringLiteral("SWPZ") : QStringLiteral("SWFZ");
        const QList<Entry> log = bridges.entries();
        for (qsizetype k = 0; k < order.size(); ++k) {
            const QString bridge = bridges.address(order[k]);
            QList<Entry> own;
            for (const Entry &e : log) {
                if (e.bridge == bridge)
                    own.append(e);
            }
            // Asked first, then ordered once, then asked until it showed the state.
            QVERIFY(own.size() >= 3);
            QCOMPARE(own.first().command, QStringLiteral("SRsZ"));
            QCOMPARE(own.at(1).command, command);
            QCOMPARE(own.last().command, QStringLiteral("SRsZ"));
            QCOMPARE(bridges.count(order[k], command), 1);
            if (!on) // off is shown only once the bridge has finished turning off
                QVERIFY2(own.last().ms - own.at(1).ms >= delayMs - 20,
                         qPrintable(QString::number(own.last().ms - own.at(1).ms)));
            if (k + 1 == order.size())
                continue;
            const QString next = bridges.address(order[k + 1]);
            qint64 nextFirst = -1, nextCommand = -1;
            for (const Entry &e : log) {
                if (e.bridge != next)
                    continue;
                if (nextFirst < 0)
                    nextFirst = e.ms;
                if (e.command == command && nextCommand < 0)
                    nextCommand = e.ms;
            }
            const qint64 confirmed = own.last().ms;
            const qint64 gap = nextFirst - confirmed;
            // The record's milliseconds are whole: allow one either side.
            QVERIFY2(gap >= pauseMs - 2, qPrintable(QStringLiteral("gap %1 ms").arg(gap)));
            QVERIFY(nextCommand >= nextFirst);
        }
    }

    void bridgeAlreadySoGetsNoCommand_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("already on") << true;
        QTest::newRow("already off") << false;
    }
    void bridgeAlreadySoGetsNoCommand() {
        QFETCH(bool, on);
        const QString to = on ? QStringLiteral("on") : QStringLiteral("off");
        const QString from = on ? QStringLiteral("off") : QStringLiteral("on");
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", from, "--power-delay", "100"},
                               {"--power", to},
                               {"--power", from, "--power-delay", "100"}}));
        SequenceRun run(saved(bridges, 3), on, quick(100ms));
        QVERIFY(ended(run));
        QVERIFY(run.allConfirmed());
        QCOMPARE(run.steps().at(1).state, State::AlreadySo);
        QCOMPARE(run.steps().at(1).attempts, 0);
        QCOMPARE(bridges.log.commands(bridges.address(1)), QStringList{"SRsZ"});
        QCOMPARE(bridges.commandOrder(), on ? (QList<int>{0, 2}) : (QList<int>{2, 0}));
    }

    // Nobody to ask: a bridge that never shows the state ends the run there.
    void unconfirmedStepEndsARunThatDoesNotAsk() {
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", "off", "--power-delay", "50"},
                               QStringList{"--power", "off"} + SequenceBridges::fixedStatus(4),
                               {"--power", "off"}}));
        SequenceRun::Settings settings = quick(100ms, false);
        settings.stepLimit = 400ms;
        SequenceRun run(saved(bridges, 3), true, settings);
        int decisions = 0;
        connect(&run, &SequenceRun::decisionNeeded, this, [&] { ++decisions; });
        QVERIFY(ended(run));
        QCOMPARE(run.phase(), Phase::Stopped);
        QVERIFY(!run.allConfirmed());
        QCOMPARE(states(run),
                 (QList<State>{State::Confirmed, State::NotConfirmed, State::Waiting}));
        QCOMPARE(decisions, 0);
        QCOMPARE(bridges.count(1, "SWPZ"), 1);
        // Polled until the limit, which counts from the command.
        QVERIFY(bridges.count(1, "SRsZ") >= 3);
        QCOMPARE(bridges.count(2), 0);
    }

    // What the person chooses after a step that was not confirmed.
    void decisions_data() {
        QTest::addColumn<QList<Decision>>("choices"); // one per question, in order
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<int>("secondBridgeCommands");
        QTest::addColumn<int>("thirdBridgeCommands");
        QTest::newRow("try again, then stop")
            << QList<Decision>{Decision::Retry, Decision::Stop}
            << QList<State>{State::Confirmed, State::NotConfirmed, State::Waiting} << Phase::Stopped
            << 2 << 0;
        QTest::newRow("skip this bridge")
            << QList<Decision>{Decision::Skip}
            << QList<State>{State::Confirmed, State::Skipped, State::Confirmed} << Phase::Completed
            << 1 << 1;
        QTest::newRow("stop") << QList<Decision>{Decision::Stop}
                              << QList<State>{State::Confirmed, State::NotConfirmed, State::Waiting}
                              << Phase::Stopped << 1 << 0;
    }
    void decisions() {
        QFETCH(QList<Decision>, choices);
        QFETCH(QList<State>, states);
        QFETCH(Phase, phase);
        QFETCH(int, secondBridgeCommands);
        QFETCH(int, thirdBridgeCommands);
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", "off", "--power-delay", "50"},
                               QStringList{"--power", "off"} + SequenceBridges::fixedStatus(4),
                               {"--power", "off", "--power-delay", "50"}}));
        SequenceRun::Settings settings = quick(100ms);
        settings.stepLimit = 300ms;
        SequenceRun run(saved(bridges, 3), true, settings);
        QList<int> asked;
        connect(&run, &SequenceRun::decisionNeeded, this, [&](int index) {
            QCOMPARE(run.phase(), Phase::Deciding);
            asked.append(index);
            // Nothing goes out while the run waits for the answer.
            const int before = int(bridges.entries().size());
            QTimer::singleShot(400, &run, [&run, &bridges, &asked, &choices, before] {
                QCOMPARE(int(bridges.entries().size()), before);
                run.decide(choices.at(asked.size() - 1));
            });
        });
        QVERIFY(ended(run));
        QCOMPARE(asked, QList<int>(choices.size(), 1));
        QCOMPARE(::states(run), states);
        QCOMPARE(run.phase(), phase);
        QVERIFY(!run.allConfirmed());
        QCOMPARE(bridges.count(1, "SWPZ"), secondBridgeCommands);
        QCOMPARE(run.steps().at(1).attempts, secondBridgeCommands);
        QCOMPARE(bridges.count(2, "SWPZ"), thirdBridgeCommands);
        if (thirdBridgeCommands == 0)
            QCOMPARE(bridges.count(2), 0);
    }

    // Trying again gives a slow bridge the time it needed: the step limit runs out on the
    // clock while the bridge is still turning off, and the second attempt sees it off.
    void retryConfirmsASlowBridge() {
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", "on", "--power-delay", "50"},
                               {"--power", "on", "--power-delay", "2500"}}));
        SequenceRun run(saved(bridges, 2), false, quick(100ms));
        connect(&run, &SequenceRun::decisionNeeded, &run, [&run] { run.decide(Decision::Retry); });
        // Once the slow bridge has been ordered off, its limit runs out on the clock.
        QVERIFY(QTest::qWaitFor([&] { return run.steps().at(0).attempts == 1; }, 10000));
        ClockProbe::advance(run.settings().stepLimit);
        QVERIFY(ended(run));
        QCOMPARE(run.phase(), Phase::Completed);
        QVERIFY(run.allConfirmed());
        // Off goes in reverse: the slow bridge is the first step.
        QCOMPARE(run.steps().at(0).attempts, 2);
        QCOMPARE(run.steps().at(1).state, State::Confirmed);
        QCOMPARE(bridges.count(1, "SWFZ"), 2);
        QCOMPARE(bridges.commandOrder(), (QList<int>{1, 1, 0}));
    }

    // A step tried again starts clean: refused once because the bridges' locks could not
    // be read, and sent once the file reads again, it keeps nothing of the refusal.
    void retriedStepForgetsItsRefusal() {
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", "off"}}));
        QVERIFY(QDir().mkpath(QFileInfo(BridgeOptionsFile::location()).path()));
        QFile broken(BridgeOptionsFile::location());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        QVERIFY(broken.write("{\"bridges\":[{") > 0);
        broken.close();
        SequenceRun run(saved(bridges, 1), true, quick(100ms));
        std::optional<OperationOutcome::Refusal> firstRefusal;
        connect(&run, &SequenceRun::decisionNeeded, &run, [&] {
            firstRefusal = run.steps().at(0).refusal;
            QFile::remove(BridgeOptionsFile::location());
            run.decide(Decision::Retry);
        });
        QVERIFY(ended(run));
        QCOMPARE(firstRefusal, std::optional(OperationOutcome::Refusal::Unreadable));
        QCOMPARE(run.steps().at(0).state, State::Confirmed);
        QVERIFY(!run.steps().at(0).refusal);
        QCOMPARE(run.steps().at(0).refusedChannels, 0);
        QCOMPARE(bridges.count(0, "SWPZ"), 1);
    }

    // stop() ends the run at once, and nothing is sent afterwards: not when the pause
    // would have ended, not when the next poll was due.
    void stopSendsNothingMore_data() {
        QTest::addColumn<Phase>("stopIn");
        QTest::newRow("during the pause") << Phase::Pausing;
        QTest::newRow("while a bridge turns off") << Phase::Running;
    }
    void stopSendsNothingMore() {
        QFETCH(Phase, stopIn);
        // Off goes in reverse: the second bridge is the first, and turns off slowly when
        // the run is to be stopped while it does.
        SequenceBridges bridges;
        const QString slow =
            stopIn == Phase::Running ? QStringLiteral("60000") : QStringLiteral("50");
        QVERIFY(bridges.start(
            {{"--power", "on", "--power-delay", "50"}, {"--power", "on", "--power-delay", slow}}));
        constexpr auto pause = 30s;
        SequenceRun run(saved(bridges, 2), false, quick(pause));
        int ends = 0;
        connect(&run, &SequenceRun::ended, this, [&] { ++ends; });
        if (stopIn == Phase::Pausing) {
            QVERIFY(QTest::qWaitFor([&] { return run.phase() == Phase::Pausing; }, 10000));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return bridges.count(1, "SRsZ") >= 3; }, 10000));
        }
        const int sentBefore = int(bridges.entries().size());
        run.stop();
        QCOMPARE(run.phase(), Phase::Stopped);
        QCOMPARE(ends, 1);
        QVERIFY(!run.allConfirmed());
        QCOMPARE(run.steps().at(0).state,
                 stopIn == Phase::Pausing ? State::Confirmed : State::Stopped);
        QCOMPARE(run.steps().at(1).state, State::Waiting);
        // Past the pause and the step limit on the clock, and several polls' time.
        ClockProbe::advance(pause + run.settings().stepLimit);
        QTest::qWait(600);
        QCOMPARE(ends, 1);
        QCOMPARE(run.phase(), Phase::Stopped);
        // During the pause nothing is on its way; while a bridge turns off, a status
        // request may have been under way when stop() came.
        const int sentAfter = int(bridges.entries().size());
        if (stopIn == Phase::Pausing)
            QCOMPARE(sentAfter, sentBefore);
        else
            QVERIFY2(sentAfter <= sentBefore + 1,
                     qPrintable(QString::number(sentAfter - sentBefore)));
        QCOMPARE(bridges.count(1, "SWFZ"), 1);
        QCOMPARE(bridges.count(0), 0);
    }

    // The pause is kept on the clock: moved on by a minute, the run goes on at once.
    void pauseOnTheClock() {
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", "off", "--power-delay", "50"},
                               {"--power", "off", "--power-delay", "50"}}));
        SequenceRun run(saved(bridges, 2), true, quick(60s));
        QVERIFY(QTest::qWaitFor([&] { return run.phase() == Phase::Pausing; }, 10000));
        QCOMPARE(run.current(), 0);
        QCOMPARE(bridges.count(1), 0);
        ClockProbe::advance(60s);
        QVERIFY(ended(run));
        QVERIFY(run.allConfirmed());
        QCOMPARE(bridges.commandOrder(), (QList<int>{0, 1}));
        // The run's own time counts the minute.
        QVERIFY(run.elapsed() >= 60s);
    }

    // A run that is deleted while it waits leaves nothing behind that runs on.
    void deletedWhileWaiting() {
        SequenceBridges bridges;
        QVERIFY(bridges.start({{"--power", "off", "--power-delay", "50"},
                               {"--power", "off", "--power-delay", "50"}}));
        auto *run = new SequenceRun(saved(bridges, 2), true, quick(500ms));
        QVERIFY(QTest::qWaitFor([&] { return run->phase() == Phase::Pausing; }, 10000));
        const auto wait = run->wait();
        delete run;
        QTest::qWait(800);
        QCOMPARE(bridges.count(1), 0);
        QVERIFY(wait.isReady());
    }
};

QTEST_GUILESS_MAIN(TestSequenceRun)
#include "tst_sequence_run.moc"
