#include "settings/settings_file.h"

#include "registry/beside_registry.h"

#include <QFile>
#include <QJsonDocument>

namespace {

std::optional<QJsonObject> objectOf(const QByteArray &bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// The settings a change starts from: the file's, or none when there is no file or it is
// not settings (kept aside then, before the change replaces it).
QJsonObject settingsOf(const std::optional<QByteArray> &bytes, const QString &path) {
    if (!bytes || bytes->trimmed().isEmpty())
        return {};
    if (const std::optional<QJsonObject> read = objectOf(*bytes))
        return *read;
    BesideRegistry::keepBroken(path);
    return {};
}

} // namespace

QString SettingsFile::location() {
    return BesideRegistry::location(QStringLiteral("settings.json"));
}

QCoro::Task<QJsonObject> SettingsFile::load(FileStamp *stamp) {
    const BesideRegistry::Read read = co_await BesideRegistry::read(location());
    if (stamp)
        *stamp = read.stamp;
    co_return read.bytes ? objectOf(*read.bytes).value_or(QJsonObject()) : QJsonObject();
}

QJsonObject SettingsFile::loadNow() {
    QFile file(location());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return objectOf(file.readAll()).value_or(QJsonObject());
}

QCoro::Task<Result<void>> SettingsFile::set(QString key, QJsonValue value, FileStamp *stamp,
                                            QJsonObject *now) {
    const QString path = location();
    QJsonObject after;
    const BesideRegistry::Change change =
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        QJsonObject &settings = after;
        settings = settingsOf(bytes, path);
        if (value.isUndefined()) {
            if (!settings.contains(key))
                return std::nullopt;
            settings.remove(key);
        } else {
            if (settings.value(key) == value && bytes)
                return std::nullopt;
            settings.insert(key, value);
        }
        return QJsonDocument(settings).toJson(QJsonDocument::Compact);
    };
    Result<void> saved = co_await BesideRegistry::update(path, change, stamp);
    if (saved && now)
        *now = after;
    co_return saved;
}

QCoro::Task<Result<void>> SettingsFile::merge(QJsonObject members, FileStamp *stamp) {
    const QString path = location();
    const BesideRegistry::Change change =
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        QJsonObject settings = settingsOf(bytes, path);
        const QJsonObject before = settings;
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            settings.insert(it.key(), it.value());
        if (settings == before && bytes)
            return std::nullopt;
        return QJsonDocument(settings).toJson(QJsonDocument::Compact);
    };
    co_return co_await BesideRegistry::update(path, change, stamp);
}
