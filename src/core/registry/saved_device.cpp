#include "registry/saved_device.h"

namespace {

struct Member {
    QString key;
    QString SavedDevice::*field;
};

const QList<Member> &members() {
    static const QList<Member> list{
        {QStringLiteral("ip"), &SavedDevice::ip},
        {QStringLiteral("name"), &SavedDevice::name},
        {QStringLiteral("nick"), &SavedDevice::nick},
        {QStringLiteral("version"), &SavedDevice::version},
        {QStringLiteral("key"), &SavedDevice::key},
    };
    return list;
}

} // namespace

QString SavedDevice::title() const {
    if (!nick.isEmpty())
        return nick;
    if (!name.isEmpty())
        return name;
    return QStringLiteral("QX7D");
}

bool SavedDevice::isSameBridge(const SavedDevice &other) const {
    if (!name.isEmpty() && name == other.name)
        return true;
    return ip == other.ip && (name.isEmpty() || other.name.isEmpty());
}

bool SavedDevice::remoteReady() const {
    return !name.isEmpty() && !key.isEmpty();
}

Qx7d SavedDevice::link() const {
    if (remoteReady())
        return Qx7d(ip, name + QLatin1Char('-') + key);
    return Qx7d(ip);
}

const QStringList &SavedDevice::jsonKeys() {
    static const QStringList keys = [] {
        QStringList list;
        for (const Member &m : members())
            list.append(m.key);
        return list;
    }();
    return keys;
}

QJsonObject SavedDevice::toJson() const {
    QJsonObject object;
    for (const Member &m : members())
        object.insert(m.key, this->*m.field);
    return object;
}

std::optional<SavedDevice> SavedDevice::fromJson(const QJsonObject &object) {
    SavedDevice device;
    for (const Member &m : members()) {
        const QJsonValue value = object.value(m.key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt;
        device.*m.field = value.toString();
    }
    return device;
}
