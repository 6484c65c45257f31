#include "options/lock_record.h"

#include "base/clock.h"
#include "oplog/operation_codec.h"
#include "oplog/operation_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray LockRecord::line() const {
    QJsonObject o{
        {QStringLiteral("lock"),
         what == What::Bridge ? QStringLiteral("bridge") : QStringLiteral("channels")},
        {QStringLiteral("locked"), locked},
        {QStringLiteral("lockedChannels"), OperationCodec::channelNumbers(lockedChannels)},
        {QStringLiteral("time"), fileTimeText(time)},
        {QStringLiteral("title"), title},
        {QStringLiteral("address"), address},
        {QStringLiteral("name"), name},
        {QStringLiteral("user"), user},
        {QStringLiteral("host"), host}};
    if (!channelNames.isEmpty())
        o.insert(QStringLiteral("channelNames"), QJsonArray::fromStringList(channelNames));
    // What the log screen and qx7dctl log show of it.
    o.insert(QStringLiteral("note"), note());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LockRecord> LockRecord::parse(const QByteArray &line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const QString what = o.value(QStringLiteral("lock")).toString();
    if (what != QLatin1String("bridge") && what != QLatin1String("channels"))
        return std::nullopt;
    LockRecord record;
    record.what = what == QLatin1String("bridge") ? What::Bridge : What::Channels;
    record.time =
        QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!record.time.isValid())
        return std::nullopt;
    record.locked = o.value(QStringLiteral("locked")).toBool();
    record.lockedChannels = OperationCodec::channelMask(o.value(QStringLiteral("lockedChannels")));
    record.title = o.value(QStringLiteral("title")).toString();
    record.address = o.value(QStringLiteral("address")).toString();
    record.name = o.value(QStringLiteral("name")).toString();
    record.user = o.value(QStringLiteral("user")).toString();
    record.host = o.value(QStringLiteral("host")).toString();
    for (const QJsonValue &name : o.value(QStringLiteral("channelNames")).toArray())
        record.channelNames.append(name.toString());
    return record;
}

QString LockRecord::text() const {
    if (what == What::Bridge)
        return title + (locked ? QStringLiteral(" 잠금") : QStringLiteral(" 잠금 풀림"));
    if (!lockedChannels)
        return title + QStringLiteral(" 채널 잠금 모두 풀림");
    BridgeOptions named;
    for (int i = 0; i < BridgeOptions::channelCount && i < channelNames.size(); ++i)
        named.channelNames[size_t(i)] = channelNames.at(i);
    return title + QStringLiteral(" 채널 잠금: ") + named.channelList(lockedChannels);
}

QString LockRecord::note() const {
    if (what == What::Bridge)
        return locked ? QStringLiteral("기기 잠금") : QStringLiteral("기기 잠금 풀림");
    return text().mid(title.size() + 1);
}
