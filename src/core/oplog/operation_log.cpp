#include "oplog/operation_log.h"

#include "base/clock.h"
#include "base/file_lock.h"
#include "oplog/log_files.h"
#include "registry/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cmath>

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Two processes (the application and qx7dctl) may append at once; the lock keeps
// their lines and a rotation apart. Appends are short. A lock whose holder died is
// taken over at once, an empty one (its holder died while making it) once it is
// older than this.
constexpr std::chrono::milliseconds kStaleLock{3000};

QString kindText(OperationOrder::Kind kind) {
    switch (kind) {
    case OperationOrder::Kind::PowerOn:
        return QStringLiteral("power-on");
    case OperationOrder::Kind::PowerOff:
        return QStringLiteral("power-off");
    case OperationOrder::Kind::Channels:
        break;
    }
    return QStringLiteral("channels");
}

QString sourceText(OperationOrder::Source source) {
    switch (source) {
    case OperationOrder::Source::Screen:
        return QStringLiteral("screen");
    case OperationOrder::Source::Sequence:
        return QStringLiteral("sequence");
    case OperationOrder::Source::Ctl:
        break;
    }
    return QStringLiteral("qx7dctl");
}

QString outcomeKindText(OperationOutcome::Kind kind) {
    switch (kind) {
    case OperationOutcome::Kind::Confirmed:
        return QStringLiteral("confirmed");
    case OperationOutcome::Kind::GivenUp:
        return QStringLiteral("given-up");
    case OperationOutcome::Kind::NoAnswer:
        return QStringLiteral("no-answer");
    case OperationOutcome::Kind::Refused:
        break;
    }
    return QStringLiteral("refused");
}

QString refusalText(OperationOutcome::Refusal why) {
    switch (why) {
    case OperationOutcome::Refusal::Locked:
        return QStringLiteral("locked");
    case OperationOutcome::Refusal::ChannelLocked:
        return QStringLiteral("channel-locked");
    case OperationOutcome::Refusal::ChannelOn:
        return QStringLiteral("channel-on");
    case OperationOutcome::Refusal::Unreadable:
        return QStringLiteral("unreadable");
    case OperationOutcome::Refusal::MaskUnknown:
        break;
    }
    return QStringLiteral("mask-unknown");
}

template <typename E>
std::optional<E> parseEnum(const QString &text, QString (*name)(E), int count) {
    for (int i = 0; i < count; ++i)
        if (name(E(i)) == text)
            return E(i);
    return std::nullopt;
}

std::optional<QDateTime> parseTime(const QJsonValue &value) {
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<OperationOrder> parseOrder(const QJsonObject &o) {
    const auto time = parseTime(o.value(QStringLiteral("time")));
    const auto kind =
        parseEnum<OperationOrder::Kind>(o.value(QStringLiteral("order")).toString(), kindText, 3);
    const auto source = parseEnum<OperationOrder::Source>(
        o.value(QStringLiteral("source")).toString(), sourceText, 3);
    const QString id = o.value(QStringLiteral("id")).toString();
    if (!time || !kind || !source || id.isEmpty())
        return std::nullopt;
    OperationOrder order;
    order.id = id;
    order.time = *time;
    order.title = o.value(QStringLiteral("title")).toString();
    order.address = o.value(QStringLiteral("address")).toString();
    order.name = o.value(QStringLiteral("name")).toString();
    order.kind = *kind;
    order.maskBefore = o.value(QStringLiteral("maskBefore")).toInteger(-1);
    order.maskAfter = o.value(QStringLiteral("maskAfter")).toInteger(-1);
    order.source = *source;
    order.user = o.value(QStringLiteral("user")).toString();
    order.host = o.value(QStringLiteral("host")).toString();
    order.relay = o.value(QStringLiteral("path")).toString() == QLatin1String("relay");
    order.forced = o.value(QStringLiteral("forced")).toBool(false);
    order.keptMask = OperationLog::channelMask(o.value(QStringLiteral("kept")));
    for (const QJsonValue &name : o.value(QStringLiteral("channelNames")).toArray())
        order.channelNames.append(name.toString());
    return order;
}

std::optional<OperationOutcome> parseOutcome(const QJsonObject &o) {
    const auto time = parseTime(o.value(QStringLiteral("time")));
    const auto kind = parseEnum<OperationOutcome::Kind>(
        o.value(QStringLiteral("outcome")).toString(), outcomeKindText, 4);
    const QString ref = o.value(QStringLiteral("ref")).toString();
    if (!time || !kind || ref.isEmpty())
        return std::nullopt;
    OperationOutcome outcome;
    outcome.ref = ref;
    outcome.time = *time;
    outcome.kind = *kind;
    if (o.contains(QStringLiteral("path")))
        outcome.relay = o.value(QStringLiteral("path")).toString() == QLatin1String("relay");
    if (o.contains(QStringLiteral("volts")))
        outcome.volts = o.value(QStringLiteral("volts")).toInteger();
    if (o.contains(QStringLiteral("centiAmps")))
        outcome.centiAmps = o.value(QStringLiteral("centiAmps")).toInteger();
    if (outcome.kind == OperationOutcome::Kind::Refused) {
        outcome.why = parseEnum<OperationOutcome::Refusal>(
                          o.value(QStringLiteral("why")).toString(), refusalText, 5)
                          .value_or(OperationOutcome::Refusal::Locked);
        outcome.channels = OperationLog::channelMask(o.value(QStringLiteral("channels")));
    }
    return outcome;
}

QList<int> channelsOf(qint64 mask) {
    QList<int> channels;
    for (int i = 0; i < 8; ++i)
        if (mask & (qint64(1) << i))
            channels << i + 1;
    return channels;
}

bool hasNames(const QStringList &names) {
    for (const QString &name : names) {
        if (!name.trimmed().isEmpty())
            return true;
    }
    return false;
}

QString channelList(const QList<int> &channels) {
    QStringList parts;
    for (int c : channels)
        parts << QString::number(c);
    return parts.join(u',');
}

// A CSV field: quoted when it holds a separator, a quote or a line break; a text a
// spreadsheet would take for a formula (a bridge names itself) is made plain text.
QByteArray csvField(const QString &text) {
    QString value = text;
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(u'\'');
    if (value.contains(u',') || value.contains(u'"') || value.contains(u'\n') ||
        value.contains(u'\r')) {
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        value = u'"' + value + u'"';
    }
    return value.toUtf8();
}

QString number(std::optional<qint64> value) {
    return value ? QString::number(*value) : QString();
}

QString amps(std::optional<qint64> centiAmps) {
    if (!centiAmps)
        return {};
    return QString::number(double(*centiAmps) / 100.0, 'f', 2);
}

} // namespace

OperationOutcome OperationOutcome::confirmed(const DeviceStatus &status) {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::Confirmed;
    o.volts = status.volts;
    o.centiAmps = status.centiAmps;
    return o;
}

OperationOutcome OperationOutcome::givenUp() {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::GivenUp;
    return o;
}

OperationOutcome OperationOutcome::noAnswer() {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::NoAnswer;
    return o;
}

QString OperationOutcome::refusalKey(Refusal why) {
    return refusalText(why);
}

OperationOutcome OperationOutcome::refused(Refusal why, qint64 channels) {
    OperationOutcome o;
    o.time = Clock::wallNow();
    o.kind = Kind::Refused;
    o.why = why;
    o.channels = channels;
    return o;
}

void Operation::take(OperationOutcome taken) {
    if (taken.relay)
        order.relay = *taken.relay;
    outcome = std::move(taken);
}

std::optional<qint64> Operation::watts() const {
    if (!outcome || !outcome->volts || !outcome->centiAmps)
        return std::nullopt;
    return qint64(std::llround(double(*outcome->volts) * double(*outcome->centiAmps) / 100.0));
}

QString Operation::orderText() const {
    switch (order.kind) {
    case OperationOrder::Kind::PowerOn:
        return QStringLiteral("전원 켜기");
    case OperationOrder::Kind::PowerOff:
        return QStringLiteral("전원 끄기");
    case OperationOrder::Kind::Channels:
        break;
    }
    const bool named = hasNames(order.channelNames);
    if (order.maskBefore >= 0 && order.maskAfter >= 0) {
        const qint64 on = order.maskAfter & ~order.maskBefore;
        const qint64 off = order.maskBefore & ~order.maskAfter;
        QStringList parts;
        if (on)
            parts << (named ? channelsText(on) + QStringLiteral(" 채널 켜기")
                            : channelList(channelsOf(on)) + QStringLiteral("번 채널 켜기"));
        if (off)
            parts << (named ? channelsText(off) + QStringLiteral(" 채널 끄기")
                            : channelList(channelsOf(off)) + QStringLiteral("번 채널 끄기"));
        if (!parts.isEmpty())
            return parts.join(QStringLiteral(", "));
    }
    const qint64 after = qMax<qint64>(order.maskAfter, 0);
    if (!after)
        return QStringLiteral("채널 모두 끄기");
    return QStringLiteral("채널 ") +
           (named ? channelsText(after) : channelList(channelsOf(after))) + QStringLiteral(" 사용");
}

QString Operation::channelsText(qint64 mask) const {
    QStringList parts;
    for (int c : channelsOf(mask)) {
        const QString name = order.channelNames.value(c - 1).trimmed();
        parts << QString::number(c) + QStringLiteral("번") +
                     (name.isEmpty() ? QString() : u'(' + name + u')');
    }
    return parts.join(QStringLiteral(", "));
}

QString Operation::outcomeText() const {
    if (!outcome)
        return QStringLiteral("결과 모름");
    switch (outcome->kind) {
    case OperationOutcome::Kind::Confirmed:
        return QStringLiteral("확인됨");
    case OperationOutcome::Kind::GivenUp:
        return QStringLiteral("확인 안 됨");
    case OperationOutcome::Kind::NoAnswer:
        return QStringLiteral("응답 없음");
    case OperationOutcome::Kind::Refused:
        break;
    }
    switch (outcome->why) {
    case OperationOutcome::Refusal::Locked:
        return QStringLiteral("보내지 않음: 잠긴 기기");
    case OperationOutcome::Refusal::ChannelLocked:
        return QStringLiteral("보내지 않음: 잠긴 채널");
    case OperationOutcome::Refusal::ChannelOn:
        return QStringLiteral("보내지 않음: 잠긴 ") + channelsText(outcome->channels) +
               QStringLiteral(" 채널 켜짐");
    case OperationOutcome::Refusal::Unreadable:
        return QStringLiteral("보내지 않음: 잠금 정보를 읽지 못함");
    case OperationOutcome::Refusal::MaskUnknown:
        break;
    }
    return QStringLiteral("보내지 않음: 채널 상태를 읽지 못함");
}

QString Operation::line() const {
    return whenText() + QStringLiteral(" · ") + whatText();
}

QString Operation::whenText() const {
    const QDateTime local = order.time.toLocalTime();
    return QStringLiteral("%1월 %2일 %3")
               .arg(local.date().month())
               .arg(local.date().day())
               .arg(local.toString(QStringLiteral("HH:mm"))) +
           QStringLiteral(" · ") + order.title;
}

QString Operation::whatText() const {
    if (isNote())
        return note;
    QString text = orderText() + QStringLiteral(" · ") + outcomeText();
    if (order.relay)
        text += QStringLiteral(" (원격)");
    if (order.keptMask)
        text += QStringLiteral(" · 잠긴 ") + channelsText(order.keptMask) +
                QStringLiteral(" 채널 그대로");
    if (order.forced)
        text += QStringLiteral(" · 잠금 무시");
    if (order.source == OperationOrder::Source::Sequence)
        text += QStringLiteral(" · 전원 순서");
    else if (order.source == OperationOrder::Source::Ctl)
        text += QStringLiteral(" · qx7dctl");
    return text;
}

OperationLog::OperationLog(QString path, qint64 maxBytes)
    : _path(std::move(path)), _maxBytes(maxBytes) {}

QString OperationLog::location() {
    return QFileInfo(StoreFile::location()).dir().filePath(QStringLiteral("operations.jsonl"));
}

bool OperationLog::makeFolder() const {
    return QDir().mkpath(QFileInfo(_path).absolutePath());
}

QString OperationLog::olderPath() const {
    QString older = _path;
    if (older.endsWith(QLatin1String(".jsonl")))
        older.chop(6);
    return older + QStringLiteral(".1.jsonl");
}

QByteArray OperationLog::orderLine(const OperationOrder &order) {
    QJsonObject o{{QStringLiteral("id"), order.id},
                  {QStringLiteral("time"), fileTimeText(order.time)},
                  {QStringLiteral("title"), order.title},
                  {QStringLiteral("address"), order.address},
                  {QStringLiteral("name"), order.name},
                  {QStringLiteral("order"), kindText(order.kind)},
                  {QStringLiteral("source"), sourceText(order.source)},
                  {QStringLiteral("user"), order.user},
                  {QStringLiteral("host"), order.host}};
    if (order.kind == OperationOrder::Kind::Channels) {
        if (order.maskBefore >= 0)
            o.insert(QStringLiteral("maskBefore"), order.maskBefore);
        o.insert(QStringLiteral("maskAfter"), order.maskAfter);
    }
    if (order.forced)
        o.insert(QStringLiteral("forced"), true);
    if (order.keptMask)
        o.insert(QStringLiteral("kept"), OperationLog::channelNumbers(order.keptMask));
    if (hasNames(order.channelNames))
        o.insert(QStringLiteral("channelNames"), QJsonArray::fromStringList(order.channelNames));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray OperationLog::outcomeLine(const OperationOutcome &outcome) {
    QJsonObject o{{QStringLiteral("ref"), outcome.ref},
                  {QStringLiteral("time"), fileTimeText(outcome.time)},
                  {QStringLiteral("outcome"), outcomeKindText(outcome.kind)}};
    if (outcome.relay)
        o.insert(QStringLiteral("path"),
                 *outcome.relay ? QStringLiteral("relay") : QStringLiteral("local"));
    if (outcome.volts)
        o.insert(QStringLiteral("volts"), *outcome.volts);
    if (outcome.centiAmps)
        o.insert(QStringLiteral("centiAmps"), *outcome.centiAmps);
    if (outcome.volts && outcome.centiAmps)
        o.insert(QStringLiteral("watts"),
                 qint64(std::llround(double(*outcome.volts) * double(*outcome.centiAmps) / 100.0)));
    if (outcome.kind == OperationOutcome::Kind::Refused) {
        o.insert(QStringLiteral("why"), refusalText(outcome.why));
        if (outcome.channels)
            o.insert(QStringLiteral("channels"), OperationLog::channelNumbers(outcome.channels));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonArray OperationLog::channelNumbers(qint64 mask) {
    QJsonArray numbers;
    for (int i = 0; i < 8; ++i)
        if (mask & (qint64(1) << i))
            numbers.append(i + 1);
    return numbers;
}

qint64 OperationLog::channelMask(const QJsonValue &numbers) {
    qint64 mask = 0;
    for (const QJsonValue &number : numbers.toArray()) {
        const int n = number.toInt(0);
        if (n >= 1 && n <= 8)
            mask |= qint64(1) << (n - 1);
    }
    return mask;
}

QString OperationLog::newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<std::optional<QString>> OperationLog::appendOrder(OperationOrder &order) const {
    order.id = newId();
    if (!order.time.isValid())
        order.time = Clock::wallNow();
    const QString id = order.id;
    const QList<QByteArray> lines{orderLine(order)};
    const Appended appended = co_await append(lines, lockBound);
    if (!appended.written)
        co_return std::nullopt;
    co_return id;
}

QCoro::Task<bool> OperationLog::appendOutcome(const OperationOutcome &outcome) const {
    const QList<QByteArray> lines{outcomeLine(outcome)};
    const Appended appended = co_await append(lines, lockBound);
    co_return appended.written;
}

QCoro::Task<OperationLog::Appended> OperationLog::append(QList<QByteArray> lines,
                                                         std::chrono::milliseconds bound) const {
    // The folder is made by the program when it starts (makeFolder). One that has gone
    // since was removed on purpose: the line is not written, and no folder is made anew.
    const QString folder = QFileInfo(_path).absolutePath();
    if (!QFileInfo(folder).isDir())
        co_return Appended{false, QStringLiteral("its folder is gone: ") + folder};
    const OperationLog log = *this; // this may go while the lock is awaited
    FileLock lock(log._path + QStringLiteral(".lock"), kStaleLock);
    if (co_await lock.acquire(bound) != FileLock::Outcome::Held)
        co_return Appended{false, lock.failure()};
    co_return log._write(lines);
}

QCoro::Task<std::unique_ptr<FileLock>> OperationLog::hold(std::chrono::milliseconds bound,
                                                          QString *why) const {
    auto lock = std::make_unique<FileLock>(_path + QStringLiteral(".lock"), kStaleLock);
    if (co_await lock->acquire(bound) != FileLock::Outcome::Held) {
        if (why)
            *why = lock->failure();
        co_return std::unique_ptr<FileLock>();
    }
    co_return lock;
}

OperationLog::Appended OperationLog::_write(const QList<QByteArray> &lines) const {
    QByteArray text;
    for (const QByteArray &line : lines) {
        text += line;
        text += '\n';
    }
    qint64 size = QFileInfo(_path).exists() ? QFileInfo(_path).size() : 0;
    if (size > 0 && size + text.size() + 1 > _maxBytes && _rotate())
        size = 0;

    QFile file(_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return {false, file.errorString() + QStringLiteral(": ") + _path};
    if (size == 0)
        file.setPermissions(kOwnerOnly);
    // A line torn by a process killed mid-write ends here, not inside these.
    if (size > 0 && file.seek(size - 1) && file.read(1) != "\n")
        text.prepend('\n');
    // One write: another process's line never lands inside these.
    const bool written = file.write(text) == text.size() && file.flush();
    const QString why = written ? QString() : file.errorString() + QStringLiteral(": ") + _path;
    file.close();
    return {written, why};
}

// The full file becomes the older one, replacing what was there. Windows renames or
// removes no file that another program has open (qx7dctl log, the log screen, an
// editor): then nothing moves, and the line goes to the full file, which rotates with
// a later line instead.
bool OperationLog::_rotate() const {
    const QString older = olderPath();
    const QString dropped = older + QStringLiteral(".dropped");
    QFile::remove(dropped);       // left by a rotation that could not remove it
    if (QFileInfo(older).isDir()) // not ours to move
        return false;
    if (QFileInfo::exists(older) && !QFile::rename(older, dropped))
        return false;
    if (!QFile::rename(_path, older)) {
        QFile::rename(dropped, older);
        return false;
    }
    QFile::remove(dropped);
    return true;
}

QList<QByteArray> OperationLog::lines() const {
    QList<QByteArray> lines;
    LogFiles(*this).forEachLine(
        [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

QList<Operation> OperationLog::read() const {
    QList<Operation> operations;
    QHash<QString, qsizetype> byId;
    LogFiles(*this).forEachLine([&](QByteArrayView raw) {
        const Line line = parseLine(raw.toByteArray());
        if (line.outcome) {
            const auto at = byId.constFind(line.outcome->ref);
            if (at != byId.constEnd())
                operations[*at].take(*line.outcome);
        } else if (line.order) {
            byId.insert(line.order->id, operations.size());
            operations.append(Operation{*line.order, std::nullopt, {}});
        }
    });
    return operations;
}

OperationLog::Line OperationLog::parseLine(const QByteArray &raw) {
    Line line;
    if (raw.trimmed().isEmpty())
        return line;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return line; // a torn or foreign line
    const QJsonObject object = document.object();
    if (object.contains(QStringLiteral("ref"))) {
        line.outcome = parseOutcome(object);
    } else if (object.value(QStringLiteral("note")).isString()) {
        const auto time = parseTime(object.value(QStringLiteral("time")));
        const QString note = object.value(QStringLiteral("note")).toString();
        if (time && !note.isEmpty()) {
            Operation op;
            op.order.time = *time;
            op.order.title = object.value(QStringLiteral("title")).toString();
            op.order.address = object.value(QStringLiteral("address")).toString();
            op.order.name = object.value(QStringLiteral("name")).toString();
            op.order.user = object.value(QStringLiteral("user")).toString();
            op.order.host = object.value(QStringLiteral("host")).toString();
            op.note = note;
            line.note = std::move(op);
        }
    } else {
        line.order = parseOrder(object);
    }
    return line;
}

QByteArray OperationLog::csv(const QList<Operation> &operations) {
    QByteArray out = "\xEF\xBB\xBF";
    const QStringList header{
        QStringLiteral("시각"),    QStringLiteral("기기"),   QStringLiteral("주소"),
        QStringLiteral("이름"),    QStringLiteral("작업"),   QStringLiteral("결과"),
        QStringLiteral("경로"),    QStringLiteral("출처"),   QStringLiteral("전압(V)"),
        QStringLiteral("전류(A)"), QStringLiteral("전력(W)")};
    auto row = [&out](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += csvField(fields.at(i));
        }
        out += "\r\n";
    };
    row(header);
    for (const Operation &op : operations) {
        const auto &o = op.order;
        const QString source = o.source == OperationOrder::Source::Screen ? QStringLiteral("화면")
                               : o.source == OperationOrder::Source::Sequence
                                   ? QStringLiteral("전원 순서")
                                   : QStringLiteral("qx7dctl");
        if (op.isNote()) {
            row({fileTimeText(o.time),
                 o.title,
                 o.address,
                 o.name,
                 op.note,
                 {},
                 {},
                 {},
                 {},
                 {},
                 {}});
            continue;
        }
        QString outcome = op.outcomeText();
        if (o.keptMask)
            outcome += QStringLiteral(" · 잠긴 ") + op.channelsText(o.keptMask) +
                       QStringLiteral(" 채널 그대로");
        if (o.forced)
            outcome += QStringLiteral(" · 잠금 무시");
        row({fileTimeText(o.time), o.title, o.address, o.name, op.orderText(), outcome,
             o.relay ? QStringLiteral("원격") : QStringLiteral("직접"), source,
             op.outcome ? number(op.outcome->volts) : QString(),
             op.outcome ? amps(op.outcome->centiAmps) : QString(), number(op.watts())});
    }
    return out;
}
