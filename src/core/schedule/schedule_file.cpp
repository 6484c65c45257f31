#include "schedule/schedule_file.h"

#include "base/clock.h"
#include "registry/beside_registry.h"
#include "schedule/schedule_tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

QJsonObject entryObject(const ScheduleEntry &entry) {
    QJsonObject o{{QStringLiteral("id"), entry.id},
                  {QStringLiteral("action"), entry.action.key()},
                  {QStringLiteral("enabled"), entry.enabled},
                  {QStringLiteral("late"), qint64(entry.lateLimit.count())}};
    if (entry.isWeekly()) {
        QJsonArray days;
        for (int day = 1; day <= 7; ++day) {
            if (entry.days & (1 << (day - 1)))
                days.append(day);
        }
        o.insert(QStringLiteral("days"), days);
        o.insert(QStringLiteral("time"), entry.time.toString(QStringLiteral("HH:mm")));
    } else {
        o.insert(QStringLiteral("once"), entry.once.text());
    }
    if (!entry.action.isSequence()) {
        o.insert(QStringLiteral("ip"), entry.action.bridge.ip);
        o.insert(QStringLiteral("name"), entry.action.bridge.name);
    }
    if (entry.skip.isValid())
        o.insert(QStringLiteral("skip"), entry.skip.text());
    if (entry.created.isValid())
        o.insert(QStringLiteral("created"), fileTimeText(entry.created));
    return o;
}

std::optional<ScheduleEntry> entryOf(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ScheduleEntry entry;
    entry.id = o.value(QStringLiteral("id")).toString();
    const auto kind = ScheduleAction::kindOf(o.value(QStringLiteral("action")).toString());
    if (entry.id.isEmpty() || !kind)
        return std::nullopt;
    entry.action.kind = *kind;
    if (!entry.action.isSequence()) {
        entry.action.bridge = {o.value(QStringLiteral("ip")).toString(),
                               o.value(QStringLiteral("name")).toString()};
        if (entry.action.bridge.ip.isEmpty() && entry.action.bridge.name.isEmpty())
            return std::nullopt;
    }
    if (o.contains(QStringLiteral("days"))) {
        for (const QJsonValue &day : o.value(QStringLiteral("days")).toArray()) {
            const int d = day.toInt(0);
            if (d < 1 || d > 7)
                return std::nullopt;
            entry.days |= 1 << (d - 1);
        }
        entry.time =
            QTime::fromString(o.value(QStringLiteral("time")).toString(), QStringLiteral("HH:mm"));
        if (!entry.days || !entry.time.isValid())
            return std::nullopt;
    } else {
        entry.once = WallTime::parse(o.value(QStringLiteral("once")).toString());
        if (!entry.once.isValid())
            return std::nullopt;
    }
    entry.enabled = o.value(QStringLiteral("enabled")).toBool(true);
    entry.skip = WallTime::parse(o.value(QStringLiteral("skip")).toString());
    const qint64 late = o.value(QStringLiteral("late")).toInteger(-1);
    if (late >= 0 && late <= ScheduleEntry::maxLateLimit.count())
        entry.lateLimit = std::chrono::minutes(late);
    entry.created =
        QDateTime::fromString(o.value(QStringLiteral("created")).toString(), Qt::ISODateWithMs);
    return entry;
}

} // namespace

const ScheduleEntry *ScheduleFile::Content::find(const QString &id) const {
    for (const ScheduleEntry &entry : entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

ScheduleEntry *ScheduleFile::Content::find(const QString &id) {
    for (ScheduleEntry &entry : entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

QString ScheduleFile::location() {
    return BesideRegistry::location(QStringLiteral("schedules.json"));
}

QByteArray ScheduleFile::encode(const Content &content) {
    QJsonArray entries;
    for (const ScheduleEntry &entry : content.entries)
        entries.append(entryObject(entry));
    for (const QJsonValue &kept : content.unread)
        entries.append(kept);
    QJsonObject o{{QStringLiteral("entries"), entries}};
    if (content.pausedThrough)
        o.insert(QStringLiteral("pausedThrough"),
                 content.pausedThrough->toString(QStringLiteral("yyyy-MM-dd")));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

ScheduleFile::Content ScheduleFile::decode(const QByteArray &bytes) {
    Content content;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue entries = document.object().value(QStringLiteral("entries"));
    if (!document.isObject() || !(entries.isArray() || entries.isUndefined())) {
        content.unreadable = !bytes.trimmed().isEmpty();
        return content;
    }
    const QJsonObject o = document.object();
    QSet<QString> ids;
    for (const QJsonValue &element : entries.toArray()) {
        if (const std::optional<ScheduleEntry> entry = entryOf(element);
            entry && !ids.contains(entry->id)) {
            ids.insert(entry->id);
            content.entries.append(*entry);
        } else {
            content.unread.append(element);
        }
    }
    const QDate paused = QDate::fromString(o.value(QStringLiteral("pausedThrough")).toString(),
                                           QStringLiteral("yyyy-MM-dd"));
    if (paused.isValid())
        content.pausedThrough = paused;
    return content;
}

QCoro::Task<ScheduleFile::Content> ScheduleFile::load(FileStamp *stamp) {
    const BesideRegistry::Read read = co_await BesideRegistry::read(location());
    if (stamp)
        *stamp = read.stamp;
    if (!read.bytes) {
        // A file that is there and cannot be opened is no more known than one that does
        // not read.
        Content content;
        content.unreadable = read.stamp.exists;
        co_return content;
    }
    co_return decode(*read.bytes);
}

QCoro::Task<Result<void>> ScheduleFile::update(std::function<bool(Content &)> change,
                                               QString *kept) {
    const QString path = location();
    QString copy;
    const BesideRegistry::Change edit =
        [&change, &path,
         &copy](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        Content content = bytes ? decode(*bytes) : Content{};
        if (!change(content))
            return std::nullopt;
        if (content.unreadable)
            copy = BesideRegistry::keepBroken(path);
        content.unreadable = false;
        return encode(content);
    };
    Result<void> saved = co_await BesideRegistry::update(path, edit);
    if (kept)
        *kept = saved ? copy : QString();
    co_return saved;
}

QString ScheduleFile::unreadableText() {
    return QFileInfo(location()).fileName() + QStringLiteral(" cannot be read");
}

QHash<QString, QString> ScheduleFile::keptEntries() {
    const QFileInfo file(location());
    // Each "id" member wherever it stands: the copy does not read as JSON as a whole.
    static const QRegularExpression kId(QStringLiteral(R"re("id"\s*:\s*("(?:[^"\\]|\\.)*"))re"));
    QHash<QString, QString> kept;
    const QStringList copies = file.dir().entryList({file.fileName() + QStringLiteral(".broken*")},
                                                    QDir::Files, QDir::Name);
    for (const QString &name : copies) {
        QFile copy(file.dir().filePath(name));
        if (!copy.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(copy.readAll());
        for (QRegularExpressionMatchIterator it = kId.globalMatch(text); it.hasNext();) {
            const QJsonDocument id =
                QJsonDocument::fromJson('[' + it.next().captured(1).toUtf8() + ']');
            const QString entry = id.array().at(0).toString();
            if (!entry.isEmpty() && !kept.contains(entry))
                kept.insert(entry, copy.fileName());
        }
    }
    return kept;
}

namespace {

// The schedules let go of a bridge removed from the registry on purpose.
[[maybe_unused]] const bool kKeepsBridges =
    BesideRegistry::keepsBridges(&ScheduleFile::forgetBridge);

} // namespace

QCoro::Task<void> ScheduleFile::forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices) {
    if (!QFileInfo::exists(location()))
        co_return;
    QStringList goneIds;
    const std::function<bool(Content &)> change = [&](Content &content) {
        goneIds.clear();
        QList<BridgeRef> refs;
        QList<qsizetype> at;
        for (qsizetype i = 0; i < content.entries.size(); ++i) {
            if (!content.entries.at(i).action.isSequence()) {
                refs.append(content.entries.at(i).action.bridge);
                at.append(i);
            }
        }
        // Each entry names its bridge on its own: several may switch the same one.
        const BridgeLookup lookup(devices);
        QList<qsizetype> gone;
        for (qsizetype k = 0; k < refs.size(); ++k) {
            if (devices.value(lookup.find(refs.at(k))) == device)
                gone.append(at.at(k));
        }
        for (qsizetype k = gone.size() - 1; k >= 0; --k)
            goneIds.append(content.entries.takeAt(gone.at(k)).id);
        return !gone.isEmpty();
    };
    if (!co_await update(change))
        co_return;
    // Their tasks go with them: nothing would start them but to find no entry.
    const ScheduleTasks tasks;
    for (const QString &id : std::as_const(goneIds))
        std::ignore = co_await tasks.remove(id);
}
