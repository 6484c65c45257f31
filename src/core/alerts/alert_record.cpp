#include "alerts/alert_record.h"

#include "base/clock.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QDateTime timeOf(const QJsonValue &value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

std::optional<qint64> numberOf(const QJsonObject &o, const QString &key) {
    if (!o.value(key).isDouble())
        return std::nullopt;
    return o.value(key).toInteger();
}

// Why one cleared, for the log screen and for a shell, in Alert::Why's order.
const QString kWhyTexts[] = {
    QStringLiteral("정상 범위로 돌아옴"), QStringLiteral("감시 끔"),
    QStringLiteral("전원 꺼짐"),          QStringLiteral("다시 응답함"),
    QStringLiteral("이후 확인됨"),        QStringLiteral("닫음"),
    QStringLiteral("목록에서 지움"),      QStringLiteral("응답이 다시 안정됨"),
};
const QString kWhyShellTexts[] = {
    QStringLiteral("back inside the limit"),  QStringLiteral("no longer watched"),
    QStringLiteral("the unit is off"),        QStringLiteral("answered again"),
    QStringLiteral("confirmed later"),        QStringLiteral("dismissed"),
    QStringLiteral("the bridge was removed"), QStringLiteral("answering steadily again"),
};

} // namespace

AlertRecord AlertRecord::raisedNow(const Alert &alert) {
    return AlertRecord{alert, true, Clock::wallNow(), std::nullopt};
}

AlertRecord AlertRecord::clearedNow(const Alert &alert, Alert::Why why) {
    return AlertRecord{alert, false, Clock::wallNow(), why};
}

QByteArray AlertRecord::line() const {
    QJsonObject o{
        {QStringLiteral("alert"), Alert::kindKey(alert.kind)},
        {QStringLiteral("occurrence"), alert.occurrence},
        {QStringLiteral("state"), raised ? QStringLiteral("raised") : QStringLiteral("cleared")},
        {QStringLiteral("time"), fileTimeText(time)},
        {QStringLiteral("since"), fileTimeText(alert.since)},
        {QStringLiteral("title"), alert.title},
        {QStringLiteral("address"), alert.address},
        {QStringLiteral("name"), alert.name}};
    if (alert.raised.isValid())
        o.insert(QStringLiteral("raisedAt"), fileTimeText(alert.raised));
    if (why)
        o.insert(QStringLiteral("why"), Alert::whyKey(*why));
    if (alert.reading)
        o.insert(QStringLiteral("reading"), *alert.reading);
    if (alert.limit)
        o.insert(QStringLiteral("limit"), *alert.limit);
    if (!alert.action.isEmpty())
        o.insert(QStringLiteral("action"), alert.action);
    if (!alert.entry.isEmpty())
        o.insert(QStringLiteral("entry"), alert.entry);
    if (alert.wall.isValid())
        o.insert(QStringLiteral("wall"), alert.wall.text());
    // What the log screen and qx7dctl log show of it.
    o.insert(QStringLiteral("note"), text());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<AlertRecord> AlertRecord::parse(const QByteArray &line) {
    // Most lines are orders: pass them over before parsing them.
    if (!line.contains("\"alert\""))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const std::optional<Alert::Kind> kind =
        Alert::kindOf(o.value(QStringLiteral("alert")).toString());
    const QString state = o.value(QStringLiteral("state")).toString();
    AlertRecord record;
    record.raised = state == QLatin1String("raised");
    record.time = timeOf(o.value(QStringLiteral("time")));
    Alert &alert = record.alert;
    alert.occurrence = o.value(QStringLiteral("occurrence")).toString();
    if (!kind || alert.occurrence.isEmpty() || !record.time.isValid() ||
        (!record.raised && state != QLatin1String("cleared")))
        return std::nullopt;
    alert.kind = *kind;
    alert.since = timeOf(o.value(QStringLiteral("since")));
    alert.raised = timeOf(o.value(QStringLiteral("raisedAt")));
    alert.title = o.value(QStringLiteral("title")).toString();
    alert.address = o.value(QStringLiteral("address")).toString();
    alert.name = o.value(QStringLiteral("name")).toString();
    alert.reading = numberOf(o, QStringLiteral("reading"));
    alert.limit = numberOf(o, QStringLiteral("limit"));
    alert.action = o.value(QStringLiteral("action")).toString();
    alert.entry = o.value(QStringLiteral("entry")).toString();
    alert.wall = WallTime::parse(o.value(QStringLiteral("wall")).toString());
    if (!record.raised)
        record.why = Alert::whyOf(o.value(QStringLiteral("why")).toString());
    return record;
}

QString AlertRecord::text() const {
    if (raised)
        return QStringLiteral("경고 · ") + alert.text();
    QString text = QStringLiteral("경고 해제 · ") + Alert::kindText(alert.kind);
    if (why)
        text += QStringLiteral(" · ") + kWhyTexts[int(*why)];
    return text;
}

QString AlertRecord::shellText() const {
    if (raised)
        return QStringLiteral("raised: ") + alert.shellText();
    QString text = QStringLiteral("cleared: ") + Alert::kindShellText(alert.kind);
    if (why)
        text += QStringLiteral(" (") + kWhyShellTexts[int(*why)] + u')';
    return text;
}
