#include "settings/api_settings.h"

#include <QJsonArray>

namespace {

const QLatin1String kEnabled("enabled");
const QLatin1String kPort("port");
const QLatin1String kLan("lan");
const QLatin1String kToken("token");
const QLatin1String kOsc("osc");
const QLatin1String kTargets("targets");

int portOf(const QJsonValue &value, int fallback) {
    const double port = value.toDouble(-1);
    if (!value.isDouble() || port != double(int(port)) || port < 1 || port > 65535)
        return fallback;
    return int(port);
}

bool switchOf(const QJsonValue &value, bool fallback) {
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace

ApiSettings ApiSettings::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    ApiSettings settings;
    settings.enabled = switchOf(object.value(kEnabled), settings.enabled);
    settings.port = portOf(object.value(kPort), settings.port);
    settings.lan = switchOf(object.value(kLan), settings.lan);
    settings.token = object.value(kToken).toString();
    const QJsonObject osc = object.value(kOsc).toObject();
    settings.osc.port = portOf(osc.value(kPort), settings.osc.port);
    for (const QJsonValue &target : osc.value(kTargets).toArray()) {
        if (target.isString() && !target.toString().trimmed().isEmpty())
            settings.osc.targets.append(target.toString().trimmed());
    }
    return settings;
}

QJsonObject ApiSettings::toJson(QJsonObject kept) const {
    kept.insert(kEnabled, enabled);
    kept.insert(kPort, port);
    kept.insert(kLan, lan);
    kept.insert(kToken, token);
    QJsonObject oscJson = kept.value(kOsc).toObject();
    oscJson.insert(kPort, osc.port);
    oscJson.insert(kTargets, QJsonArray::fromStringList(osc.targets));
    kept.insert(kOsc, oscJson);
    return kept;
}
