/*
 * Exercises the operations log from single lines up to whole files. Orders and outcomes are
 * encoded and compared byte for byte, appended to a log file in a temporary folder, read back
 * joined by id, and rendered as Korean text or CSV. Appends are coroutines, so each test waits for
 * one to finish before it looks at the file. An order is appended first and the id it returns
 * becomes the ref of its outcome. Some tests write to the file behind the log's back, or kill a
 * separate writer process, to produce the damage that reading and appending must survive.
 */
#include "oplog/operation_codec.h"
#include "oplog/operation_csv.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// The fixed offset of 32400 seconds keeps the expected "+09:00" the same on every machine,
// whatever its own time zone. The 120 ms check that milliseconds are written.
const QDateTime kSeoulTime(QDate(2026, 3, 2), QTime(21, 4, 5, 120), QTimeZone(9 * 3600));

OperationOrder amplifierOff() {
    OperationOrder order;
    order.time = kSeoulTime;
    order.title = QStringLiteral("2층 앰프");
    order.address = QStringLiteral("10.0.0.7");
    order.name = QStringLiteral("qx7d-2f");
    order.kind = OperationOrder::Kind::PowerOff;
    // The order line does not write this flag, so after a round trip through the file it has to
    // come from the outcome. The CSV test, which uses no file, reads it directly.
    order.relay = true;
    return order;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers cannot tell
// the two apart.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes past the log, with no line break added and no rotation, which is how the tests plant
// older lines and torn ones. A short write counts as failure.
bool appendBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

} // namespace

class TestOperationLog : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and before each data row, so rows never see each other's log.
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _path = _dir->filePath(QStringLiteral("operations.jsonl"));
    }

    // The two record kinds, byte for byte: members in a fixed order, the time in ISO
    // 8601 with its offset, text as UTF-8 itself.
    void exactLines() {
        OperationOrder order = amplifierOff();
        order.id = QStringLiteral("6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11");
        order.kind = OperationOrder::Kind::Channels;
        order.maskBefore = 0x01;
        order.maskAfter = 0x05;
        order.user = QStringLiteral("booth");
        order.host = QStringLiteral("HALL-PC");
        // The path is known only once the order was answered: the outcome holds it.
        QCOMPARE(OperationCodec::orderLine(order),
                 QByteArray(R"({"address":"10.0.0.7","host":"HALL-PC",)"
                            R"("id":"6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11",)"
                            R"("maskAfter":5,"maskBefore":1,"name":"qx7d-2f","order":"channels",)"
                            R"("source":"screen","time":"2026-03-02T21:04:05.120+09:00",)"
                            R"("title":"2층 앰프","user":"booth"})"));

        DeviceStatus status;
        status.powerState = PowerState::On;
        // 230 V at 150 hundredths of an ampere is 230 × 1.50 = 345 W. The watts in the expected
        // line are derived, as no status field here sets them.
        status.volts = 230;
        status.centiAmps = 150;
        OperationOutcome outcome = OperationOutcome::confirmed(status);
        outcome.ref = order.id;
        outcome.time = kSeoulTime.addSecs(2);
        outcome.relay = true;
        QCOMPARE(OperationCodec::outcomeLine(outcome),
                 QByteArray(R"({"centiAmps":150,"outcome":"confirmed","path":"relay",)"
                            R"("ref":"6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11",)"
                            R"("time":"2026-03-02T21:04:07.120+09:00","volts":230,"watts":345})"));
    }

    // The members only some lines carry, byte for byte, and each line read back writes
    // the same bytes: logs written by earlier runs read as they were written.
    void linesByteForByte_data() {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("expected");
        const QString id = QStringLiteral("6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11");

        OperationOrder kept = amplifierOff();
        kept.id = id;
        kept.kind = OperationOrder::Kind::Channels;
        // Bit 0 is channel 1: 0x05 is channels 1 and 3, 0x14 is channels 3 and 5. The line writes
        // both masks as plain numbers, 5 and 20, but the kept mask 0x04 as the channel list [3].
        kept.maskBefore = 0x05;
        kept.maskAfter = 0x14;
        kept.source = OperationOrder::Source::Sequence;
        kept.forced = true;
        kept.keptMask = 0x04;
        // The unnamed second channel must be written as "", since a name belongs to a channel by
        // its place in the list.
        kept.channelNames = {QStringLiteral("메인 앰프 L"), {}, QStringLiteral("\"무선\"")};
        QTest::newRow("channels kept, forced, named")
            << OperationCodec::orderLine(kept)
            << QByteArray(
                   R"({"address":"10.0.0.7","channelNames":["메인 앰프 L","",)"
                   "\"\\\"무선\\\"\""
                   R"(],)"
                   R"("forced":true,"host":"","id":"6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11",)"
                   R"("kept":[3],"maskAfter":20,"maskBefore":5,"name":"qx7d-2f",)"
                   R"("order":"channels","source":"sequence",)"
                   R"("time":"2026-03-02T21:04:05.120+09:00","title":"2층 앰프","user":""})");

        OperationOrder ctl = amplifierOff();
        ctl.id = id;
        ctl.kind = OperationOrder::Kind::PowerOn;
        ctl.source = OperationOrder::Source::Ctl;
        ctl.maskBefore = 0x01; // not a channel order: no masks written
        // Blank names leave out the whole channelNames member. The next row copies them into a
        // channel order and still expects no member, so the order's kind is not the only reason
        // for leaving it out.
        ctl.channelNames = {QStringLiteral(" "), {}};
        QTest::newRow("power on from qx7dctl")
            << OperationCodec::orderLine(ctl)
            << QByteArray(
                   R"({"address":"10.0.0.7","host":"",)"
                   R"("id":"6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11","name":"qx7d-2f",)"
                   R"("order":"power-on","source":"qx7dctl",)"
                   R"("time":"2026-03-02T21:04:05.120+09:00","title":"2층 앰프","user":""})");

        OperationOrder unknownBefore = ctl;
        unknownBefore.kind = OperationOrder::Kind::Channels;
        // -1 stands for a mask that is not known and drops maskBefore from the line. Zero is a
        // real mask with every channel off, so maskAfter is still written as 0.
        unknownBefore.maskBefore = -1;
        unknownBefore.maskAfter = 0;
        QTest::newRow("channels, the mask before not known")
            << OperationCodec::orderLine(unknownBefore)
            << QByteArray(
                   R"({"address":"10.0.0.7","host":"",)"
                   R"("id":"6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11","maskAfter":0,)"
                   R"("name":"qx7d-2f","order":"channels","source":"qx7dctl",)"
                   R"("time":"2026-03-02T21:04:05.120+09:00","title":"2층 앰프","user":""})");

        // The channels come as a mask and are written as one-based numbers: 0x14 has bits 2 and 4
        // set, giving [3,5]. A mask of 0 writes no channels member at all.
        const auto refused = [&](OperationOutcome::Refusal why, qint64 channels) {
            OperationOutcome outcome = OperationOutcome::refused(why, channels);
            outcome.ref = id;
            outcome.time = kSeoulTime;
            return OperationCodec::outcomeLine(outcome);
        };
        // Members are written in alphabetical order, so ref and time always stand together, after
        // outcome and path and before why. One piece can therefore serve all the outcome rows.
        const QByteArray ref = R"("ref":"6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11",)"
                               R"("time":"2026-03-02T21:04:05.120+09:00")";
        QTest::newRow("refused, locked channels on")
            << refused(OperationOutcome::Refusal::ChannelOn, 0x14)
            << R"({"channels":[3,5],"outcome":"refused",)" + ref + R"(,"why":"channel-on"})";
        QTest::newRow("refused, locked")
            << refused(OperationOutcome::Refusal::Locked, 0)
            << R"({"outcome":"refused",)" + ref + R"(,"why":"locked"})";
        QTest::newRow("refused, channel locked")
            << refused(OperationOutcome::Refusal::ChannelLocked, 0)
            << R"({"outcome":"refused",)" + ref + R"(,"why":"channel-locked"})";
        QTest::newRow("refused, unreadable")
            << refused(OperationOutcome::Refusal::Unreadable, 0)
            << R"({"outcome":"refused",)" + ref + R"(,"why":"unreadable"})";
        QTest::newRow("refused, mask unknown")
            << refused(OperationOutcome::Refusal::MaskUnknown, 0)
            << R"({"outcome":"refused",)" + ref + R"(,"why":"mask-unknown"})";

        OperationOutcome givenUp = OperationOutcome::givenUp();
        givenUp.ref = id;
        givenUp.time = kSeoulTime;
        // False is written as "local". The next outcome leaves relay unset and its line has no
        // path member, so unset and false must stay distinct.
        givenUp.relay = false;
        QTest::newRow("given up, local") << OperationCodec::outcomeLine(givenUp)
                                         << R"({"outcome":"given-up","path":"local",)" + ref + "}";
        OperationOutcome noAnswer = OperationOutcome::noAnswer();
        noAnswer.ref = id;
        noAnswer.time = kSeoulTime;
        QTest::newRow("no answer, no path")
            << OperationCodec::outcomeLine(noAnswer) << R"({"outcome":"no-answer",)" + ref + "}";
    }
    void linesByteForByte() {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, expected);
        QCOMPARE(written, expected);
        // Parsing the expected bytes and encoding the result again shows that reading loses no
        // member of the line, including the optional ones.
        const OperationCodec::Line line = OperationCodec::parse(expected);
        // A line parses to an order or to an outcome. Failing here when it is neither keeps the
        // comparison below from dereferencing an empty outcome.
        QVERIFY(line.order || line.outcome);
        QCOMPARE(line.order ? OperationCodec::orderLine(*line.order)
                            : OperationCodec::outcomeLine(*line.outcome),
                 expected);
    }

    // Where the order went is read from its outcome; lines written before the outcome
    // held it keep it in the order line, and both read the same.
    void pathReadFromEitherLine_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("relay");
        QTest::addColumn<QString>("user");
        // The closing brace is left off so that each row can add its own last members. The time
        // has no milliseconds, which reading must accept too.
        const QByteArray order =
            R"({"address":"10.0.0.7","id":"a1","name":"n","order":"power-on",)"
            R"("source":"screen","time":"2026-03-02T21:04:05+09:00","title":"t")";
        // The ref "a1" equals the id of the order above, which is what joins the two lines into
        // one operation. Rows that add a path put it after time, so reading cannot depend on the
        // order of members.
        const QByteArray outcome =
            R"({"outcome":"confirmed","ref":"a1","time":"2026-03-02T21:04:06+09:00")";
        QTest::newRow("in the outcome") << order +
                                               R"(,"user":"booth"})"
                                               "\n" +
                                               outcome +
                                               R"(,"path":"relay"})"
                                               "\n"
                                        << true << "booth";
        // The outcome here has no path, so the one in the order line must count. The missing user
        // reads as an empty string.
        QTest::newRow("in an older order line") << order +
                                                       R"(,"path":"relay"})"
                                                       "\n" +
                                                       outcome + "}\n"
                                                << true << "";
        QTest::newRow("local") << order + "}\n" + outcome +
                                      R"(,"path":"local"})"
                                      "\n"
                               << false << "";
    }
    void pathReadFromEitherLine() {
        QFETCH(QByteArray, lines);
        // The bytes go in directly because the log's own append would write the path only in the
        // outcome line.
        QVERIFY(appendBytes(_path, lines));
        const QList<Operation> read = OperationLog(_path).read();
        // Checked before first() is called, which must not be used on an empty list.
        QCOMPARE(read.size(), 1);
        QVERIFY(read.first().outcome);
        // The flag is checked on the order even where only the outcome line held the path: reading
        // copies it over to the order.
        QTEST(read.first().order.relay, "relay");
        QTEST(read.first().order.user, "user");
    }

    // An order and its outcome are two lines; read back they are one operation, and
    // the person reads it as one line of Korean.
    void orderThenOutcome() {
        const OperationLog log(_path);
        OperationOrder order = amplifierOff();
        // Taken in the machine's own time zone, so that the 21:04 expected in the text does not
        // depend on where the test runs.
        order.time = QDateTime(QDate(2026, 3, 2), QTime(21, 4));
        const auto id = QCoro::waitFor(log.appendOrder(order));
        QVERIFY(id);
        QCOMPARE(log.read().size(), 1);
        QVERIFY(!log.read().first().outcome); // a crash here keeps the order
        // The path is known once the order was answered: its outcome says it.
        QCOMPARE(OperationText::line(log.read().first()),
                 QStringLiteral("3월 2일 21:04 · 2층 앰프 · 전원 끄기 · 결과 모름"));

        DeviceStatus status;
        status.powerState = PowerState::Off;
        status.volts = 229;
        OperationOutcome outcome = OperationOutcome::confirmed(status);
        // Without this ref the outcome would belong to no order, and the operation would keep
        // reading as "결과 모름".
        outcome.ref = *id;
        outcome.relay = true;
        QVERIFY(QCoro::waitFor(log.appendOutcome(outcome)));
        const QList<Operation> read = log.read();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().order.id, *id);
        QCOMPARE(read.first().order.title, QStringLiteral("2층 앰프"));
        QVERIFY(read.first().order.relay);
        QVERIFY(read.first().outcome);
        QCOMPARE(read.first().outcome->volts, std::optional<qint64>(229));
        QCOMPARE(OperationText::line(read.first()),
                 QStringLiteral("3월 2일 21:04 · 2층 앰프 · 전원 끄기 · 확인됨 (원격)"));
        // Two line breaks mean two finished lines: the outcome was added after the order, and the
        // order line was not rewritten.
        QCOMPARE(fileBytes(_path).count('\n'), 2);
    }

    void orderText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        const int channels = int(OperationOrder::Kind::Channels);
        QTest::newRow("power on") << int(OperationOrder::Kind::PowerOn) << qint64(-1) << qint64(-1)
                                  << QStringList() << QStringLiteral("전원 켜기");
        // What is named is the difference between the masks: 0x01 to 0x05 turns on bit 2, which is
        // channel 3. Channel 1 stays on and is not mentioned.
        QTest::newRow("channel 3 on") << channels << qint64(0x01) << qint64(0x05) << QStringList()
                                      << QStringLiteral("3번 채널 켜기");
        QTest::newRow("channel 8 off") << channels << qint64(0x81) << qint64(0x01) << QStringList()
                                       << QStringLiteral("8번 채널 끄기");
        // 0x0F is channels 1 to 4 and 0x33 is channels 1, 2, 5 and 6. So 5 and 6 go on, 3 and 4 go
        // off, and the unchanged 1 and 2 are left out. Channels turned on come first.
        QTest::newRow("several") << channels << qint64(0x0F) << qint64(0x33) << QStringList()
                                 << QStringLiteral("5,6번 채널 켜기, 3,4번 채널 끄기");
        // The number comes before "채널" whichever the order says of the channels.
        QTest::newRow("mask before unknown") << channels << qint64(-1) << qint64(0x81)
                                             << QStringList() << QStringLiteral("1,8번 채널 사용");
        // With no mask before there is no difference to name, so the text describes the state
        // ordered. An empty mask gets its own wording, as there would be no channel numbers to
        // list.
        QTest::newRow("all off, unknown before")
            << channels << qint64(-1) << qint64(0) << QStringList()
            << QStringLiteral("채널 모두 끄기");
        // The place in the list picks the channel, so the third name belongs to channel 3. The
        // spaces around it must not reach the text.
        const QStringList named = {QStringLiteral("메인 앰프"), QString(),
                                   QStringLiteral(" 무선 마이크 ")};
        QTest::newRow("named channel on") << channels << qint64(0x01) << qint64(0x05) << named
                                          << QStringLiteral("3번(무선 마이크) 채널 켜기");
        // 0x07 is channels 1 to 3. Once a channel in the list has a name, each number carries its
        // own "번", and the unnamed channel 2 appears as a number alone.
        QTest::newRow("named, mask before unknown")
            << channels << qint64(-1) << qint64(0x07) << named
            << QStringLiteral("1번(메인 앰프), 2번, 3번(무선 마이크) 채널 사용");
    }
    void orderText() {
        QFETCH(int, kind);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        Operation op;
        op.order.kind = OperationOrder::Kind(kind);
        op.order.maskBefore = before;
        op.order.maskAfter = after;
        op.order.channelNames = names;
        QCOMPARE(OperationText::order(op), text);
    }

    // A kill mid-write leaves half a line: it is skipped when read, and the next append
    // starts on a line of its own.
    // A log whose folder was removed while its program ran (a test's APPDATA, or a
    // person clearing the data folder) writes nothing and brings no folder back.
    void removedFolderStaysRemoved() {
        const QString folder = _dir->filePath(QStringLiteral("appdata/QX7D"));
        const OperationLog log(folder + QStringLiteral("/operations.jsonl"));
        // The folder has to be made explicitly before the first append, because appending does not
        // create it, as the end of this test shows.
        QVERIFY(log.makeFolder());
        OperationOrder order = amplifierOff();
        const auto id = QCoro::waitFor(log.appendOrder(order));
        QVERIFY(id);

        // Removes the parent as well, so the last check notices if an append brought back either
        // level.
        QVERIFY(QDir(_dir->filePath(QStringLiteral("appdata"))).removeRecursively());
        OperationOutcome outcome = OperationOutcome::givenUp();
        outcome.ref = *id;
        // Both kinds of append must report the failure: a false for the outcome, and no id for the
        // order.
        QVERIFY(!QCoro::waitFor(log.appendOutcome(outcome)));
        QVERIFY(!QCoro::waitFor(log.appendOrder(order)));
        QVERIFY(!QFileInfo::exists(_dir->filePath(QStringLiteral("appdata"))));
    }

    void tornLastLine() {
        const OperationLog log(_path);
        OperationOrder first = amplifierOff();
        const auto firstId = QCoro::waitFor(log.appendOrder(first));
        QVERIFY(firstId);
        // The first 40 bytes end long before the closing brace and carry no line break, just as an
        // interrupted write would leave them.
        QVERIFY(appendBytes(_path, OperationCodec::orderLine(amplifierOff()).left(40)));
        QCOMPARE(log.read().size(), 1);

        OperationOutcome outcome = OperationOutcome::noAnswer();
        outcome.ref = *firstId;
        QVERIFY(QCoro::waitFor(log.appendOutcome(outcome)));
        const QList<Operation> read = log.read();
        QCOMPARE(read.size(), 1);
        QVERIFY(read.first().outcome);
        QCOMPARE(OperationText::outcome(read.first()), QStringLiteral("응답 없음"));
        const QList<QByteArray> lines = fileBytes(_path).split('\n');
        QCOMPARE(lines.size(), 4); // order, torn, outcome, and nothing after the last break
        QVERIFY(lines.last().isEmpty());
        // Index 2 is the outcome on a line of its own. Had it been joined to the torn bytes, the
        // split would give three pieces and the outcome would be lost along with them.
        QVERIFY(!QJsonDocument::fromJson(lines.at(2)).isNull());
    }

    // Past the size limit the file moves aside whole; one older file is kept and both
    // are read.
    void rotation() {
        OperationOrder sized = amplifierOff();
        sized.id = QStringLiteral("6d1c1f0e-7a53-4d9e-9f32-0c2b9f1e8a11"); // as long as any id
        // The extra byte is the line break, which counts towards the file's size. The limit is
        // thus set to ten lines exactly.
        const qint64 lineBytes = OperationCodec::orderLine(sized).size() + 1;
        const OperationLog log(_path, lineBytes * 10);
        QStringList ids;
        for (int i = 0; i < 25; ++i) {
            OperationOrder order = amplifierOff();
            const auto id = QCoro::waitFor(log.appendOrder(order));
            QVERIFY(id);
            ids << *id;
            // Checked after each append, so a full file has to be moved aside before the new line
            // is written, not after it.
            QVERIFY(QFileInfo(_path).size() <= lineBytes * 10);
        }
        QVERIFY(QFileInfo::exists(log.olderPath()));
        QCOMPARE(QDir(_dir->path()).entryList({QStringLiteral("operations*.jsonl")}).size(), 2);
        const QList<Operation> read = log.read();
        // The newest whole files: everything still kept, in order, ending with the last.
        QVERIFY(read.size() >= 10 && read.size() < 25);
        QCOMPARE(read.last().order.id, ids.last());
        // Each id must directly follow the one before it in the order of appending, which rules
        // out gaps, duplicates and the two files being read in the wrong order.
        for (qsizetype i = 1; i < read.size(); ++i)
            QCOMPARE(ids.indexOf(read.at(i).order.id), ids.indexOf(read.at(i - 1).order.id) + 1);
        // An outcome in the new file still finds its order in the older one.
        OperationOutcome outcome = OperationOutcome::givenUp();
        outcome.ref = read.first().order.id;
        QVERIFY(QCoro::waitFor(log.appendOutcome(outcome)));
        QVERIFY(log.read().first().outcome);
    }

    // A full log whose older file cannot be replaced (its name is a folder here; on
    // Windows, a file another program has open) keeps the line itself, over its size,
    // and leaves the folder where it is.
    void rotationBlockedWritesToTheFullFile() {
        // One order line fits in 400 bytes and two do not, so the second append is the one that
        // needs a rotation.
        const OperationLog log(_path, 400);
        OperationOrder first = amplifierOff();
        QVERIFY(QCoro::waitFor(log.appendOrder(first)));
        // A folder under the older file's name makes the move fail. It has to be made after the
        // first append and before the second, which triggers the rotation.
        QVERIFY(QDir().mkpath(log.olderPath()));
        OperationOrder second = amplifierOff();
        const auto id = QCoro::waitFor(log.appendOrder(second));
        QVERIFY(id);
        QVERIFY(QFileInfo(log.olderPath()).isDir());
        QVERIFY(QFileInfo(_path).size() > 400);
        // Reading has to cope with the folder too: it stands where the older file would be, and
        // both lines still come from the current one.
        const QList<Operation> read = log.read();
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.last().order.id, *id);
    }

#ifdef Q_OS_UNIX
    void ownerOnly() {
        const OperationLog log(_path);
        OperationOrder order = amplifierOff();
        QVERIFY(QCoro::waitFor(log.appendOrder(order)));
        // Keeps only the group and other bits, and none may be set. A file created under the
        // common umask of 022 would stay readable to both and fail here.
        QCOMPARE(QFile::permissions(_path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }
#endif

    // The export for spreadsheets: UTF-8 with a byte-order mark (so Korean opens
    // right on Windows), CRLF, text a spreadsheet would run as a formula made plain.
    void csv_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("Korean") << QStringLiteral("2층 앰프") << QByteArray("2층 앰프");
        // A comma, a quote or a line break puts the field in quotes, and each quote inside it is
        // doubled.
        QTest::newRow("comma and quotes")
            << QStringLiteral("A, \"B\"") << QByteArray(R"("A, ""B""")");
        QTest::newRow("formula") << QStringLiteral("=1+2") << QByteArray("'=1+2");
        // The apostrophe stands inside the quotes, so it becomes part of the text itself and the
        // cell no longer begins with "=".
        QTest::newRow("formula with comma") << QStringLiteral("=HYPERLINK(\"x\",\"y\")")
                                            << QByteArray("\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    }
    void csv() {
        QFETCH(QString, title);
        QFETCH(QByteArray, field);
        Operation op;
        op.order = amplifierOff();
        op.order.title = title;
        DeviceStatus status;
        status.volts = 230;
        status.centiAmps = 150;
        // The outcome is given no path of its own, so the "원격" in the expected row comes from the
        // order's relay flag. The 150 hundredths of an ampere appear as 1.50.
        op.outcome = OperationOutcome::confirmed(status);
        const QByteArray expected =
            QByteArray("\xEF\xBB\xBF") +
            QByteArray("시각,기기,주소,이름,작업,결과,경로,출처,전압(V),전류(A),전력(W)\r\n") +
            "2026-03-02T21:04:05.120+09:00," + field +
            ",10.0.0.7,qx7d-2f,전원 끄기,확인됨,원격,화면,230,1.50,345\r\n";
        QCOMPARE(OperationCsv::of({op}), expected);
    }

    // A writer killed at random moments, a few hundred times: the file always reads,
    // with at most its last line torn, and the next append is whole.
    void killedWhileAppending() {
        // The loop ends at 200 kills or after 30 seconds, whichever comes first. A slow machine
        // therefore makes fewer rounds, and the last check asks for at least one.
        constexpr int wantedKills = 200;
        constexpr qint64 budgetMs = 30000;
        const OperationLog log(_path);
        QElapsedTimer budget;
        budget.start();
        int kills = 0;
        int torn = 0;
        int tornInFile = 0; // torn lines the file holds now
        while (kills < wantedKills && budget.elapsed() < budgetMs) {
            QProcess writer;
            writer.setProgram(QStringLiteral(OPLOG_WRITER_PATH));
            writer.setArguments({_path});
            // Errors from the writer go straight to the test's output, while its standard output
            // stays readable here for the line that says it has begun.
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start();
            QVERIFY(writer.waitForStarted(5000));
            const QDeadlineTimer started(10000);
            // Waiting for the first line keeps the kill from landing during startup, when nothing
            // is being appended yet.
            while (!writer.canReadLine()) {
                QVERIFY2(writer.state() == QProcess::Running, "the writer ended before writing");
                QVERIFY2(!started.hasExpired(), "the writer never said it was writing");
                // No event loop runs here, so this call is what brings in the writer's output and
                // notices its end. Without it canReadLine() would stay false.
                writer.waitForReadyRead(1000);
            }
            // A random pause of 0 to 14 ms lets the kills fall at different points of a write.
            QTest::qSleep(QRandomGenerator::global()->bounded(0, 15));
            writer.kill();
            // The writer must be gone before the file is examined, or it could still be appending
            // while the lines are counted.
            QVERIFY(writer.waitForFinished(5000));
            ++kills;

            // The kill may have torn the last line. Every other line reads, but for lines
            // earlier kills tore, each cut off by the append that followed it.
            const QByteArray bytes = fileBytes(_path);
            // Each line ends with a break, so a file that does not end with one was cut in the
            // middle of its last line.
            if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
                ++torn;
                ++tornInFile;
            }
            const QList<QByteArray> lines = bytes.split('\n');
            int unreadable = 0;
            // The last piece is left out: it is either empty, after the final break, or the torn
            // end counted just above.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                unreadable += QJsonDocument::fromJson(lines.at(i)).isNull();
            // Not an equality, because a line cut just before its break is counted as torn but
            // still parses. The torn end of this round is also counted without having been looked
            // at.
            QVERIFY2(unreadable <= tornInFile,
                     qPrintable(
                         QString("%1 unreadable lines, %2 torn").arg(unreadable).arg(tornInFile)));
            OperationOrder order = amplifierOff();
            const auto id = QCoro::waitFor(log.appendOrder(order));
            QVERIFY(id);
            const QList<QByteArray> after = fileBytes(_path).split('\n');
            QVERIFY(after.last().isEmpty());
            // The last piece is the empty one after the final break, so the line just appended is
            // the one before it. It must parse on its own even when it follows a torn line.
            QVERIFY(!QJsonDocument::fromJson(after.at(after.size() - 2)).isNull());
            QCOMPARE(log.read().last().order.id, *id);
            // Start each round from a small file, so reading stays quick.
            if (QFileInfo(_path).size() > 2 * 1024 * 1024) {
                QVERIFY(QFile::remove(_path));
                // The torn lines went with the file, so the allowance for unreadable lines starts
                // again from zero. The total for the final message is kept.
                tornInFile = 0;
            }
        }
        qInfo("%d kills in %lld ms; %d torn lines skipped", kills, budget.elapsed(), torn);
        QVERIFY(kills > 0);
    }

private:
    // Owns the folder that holds the log; destroying it deletes the folder and everything in it.
    std::unique_ptr<QTemporaryDir> _dir;
    QString _path;
};

QTEST_GUILESS_MAIN(TestOperationLog)
#include "tst_operation_log.moc"
