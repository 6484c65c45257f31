#include "transfer/transfer_file.h"

#include "base/clock.h"
#include "options/bridge_options_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace {

const QString kFormat = QStringLiteral("format");
const QString kVersion = QStringLiteral("version");
const QString kProgram = QStringLiteral("program");
const QString kExported = QStringLiteral("exported");
const QString kComputer = QStringLiteral("computer");
const QString kDevices = QStringLiteral("devices");

TransferFile::Decoded damaged(const QString &detail) {
    TransferFile::Decoded decoded;
    decoded.refusal = TransferFile::Refusal::Damaged;
    decoded.detail = detail;
    return decoded;
}

// The members that name a bridge in a file beside the registry are text.
bool namesBridges(const QJsonObject &part) {
    if (!part.contains(QStringLiteral("bridges")))
        return true;
    const QJsonValue bridges = part.value(QStringLiteral("bridges"));
    if (!bridges.isArray())
        return false;
    for (const QJsonValue &element : bridges.toArray()) {
        if (!element.isObject())
            return false;
        for (const QString &key : {QStringLiteral("ip"), QStringLiteral("name")}) {
            const QJsonValue value = element.toObject().value(key);
            if (!value.isUndefined() && !value.isString())
                return false;
        }
    }
    return true;
}

// The bridges' options with every lock of a kind that reads: a lock that cannot be
// read must not become no lock on the next computer.
bool locksRead(const QJsonObject &part) {
    return !BridgeOptionsFile::decode(QJsonDocument(part).toJson(QJsonDocument::Compact))
                .unreadable;
}

} // namespace

const QString TransferFile::formatName = QStringLiteral("qx7d-settings");

const QList<TransferFile::Part> &TransferFile::besideParts() {
    static const QList<Part> all{
        {QStringLiteral("sequence.json"), QStringLiteral("sequence"), &Content::sequence},
        {QStringLiteral("schedules.json"), QStringLiteral("schedules"), &Content::schedules},
        {QStringLiteral("bridge-options.json"), QStringLiteral("bridgeOptions"),
         &Content::bridgeOptions},
        {QStringLiteral("settings.json"), QStringLiteral("settings"), &Content::settings},
    };
    return all;
}

QByteArray TransferFile::encode(const Content &content) {
    QJsonObject object{{kFormat, formatName},
                       {kVersion, formatVersion},
                       {kProgram, content.program},
                       {kExported, fileTimeText(content.exported)},
                       {kComputer, content.computer}};
    QJsonArray devices;
    for (const SavedDevice &device : content.devices)
        devices.append(device.toJson());
    object.insert(kDevices, devices);
    for (const Part &part : besideParts()) {
        if (const std::optional<QJsonObject> &value = content.*part.field)
            object.insert(part.member, *value);
    }
    // Indented: a person may look inside before giving it to another computer.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

TransferFile::Decoded TransferFile::decode(const QByteArray &bytes) {
    if (bytes.size() > maxBytes) {
        Decoded decoded;
        decoded.refusal = Refusal::TooBig;
        return decoded;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // A file that is not JSON from its first character is someone else's.
        if (!bytes.trimmed().startsWith('{')) {
            Decoded decoded;
            decoded.refusal = Refusal::Foreign;
            return decoded;
        }
        return damaged(QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
    }
    Decoded decoded;
    if (!document.isObject() || document.object().value(kFormat).toString() != formatName) {
        decoded.refusal = Refusal::Foreign;
        return decoded;
    }
    const QJsonObject object = document.object();
    // A whole number from 1, however large: a version past what this program knows is a
    // later one, not damage.
    const QJsonValue version = object.value(kVersion);
    const double number = version.toDouble();
    if (!version.isDouble() || !std::isfinite(number) || number != std::floor(number) || number < 1)
        return damaged(QStringLiteral("its format version is missing"));
    if (number > formatVersion) {
        decoded.refusal = Refusal::Newer;
        decoded.version = number > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                   : int(number);
        decoded.detail = QString::number(number, 'f', 0);
        return decoded;
    }
    decoded.version = int(number);

    Content content;
    content.program = object.value(kProgram).toString();
    content.exported = QDateTime::fromString(object.value(kExported).toString(), Qt::ISODateWithMs);
    content.computer = object.value(kComputer).toString();
    const QJsonValue devices = object.value(kDevices);
    if (!devices.isArray())
        return damaged(QStringLiteral("it holds no list of bridges"));
    const QJsonArray list = devices.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        std::optional<SavedDevice> device;
        if (list.at(i).isObject())
            device = SavedDevice::fromJson(list.at(i).toObject());
        if (!device)
            return damaged(QStringLiteral("bridge %1 is not a saved bridge").arg(i + 1));
        content.devices.append(*device);
    }
    for (const Part &part : besideParts()) {
        const QJsonValue value = object.value(part.member);
        if (value.isUndefined())
            continue;
        if (!value.isObject() || !namesBridges(value.toObject()) ||
            (part.field == &Content::bridgeOptions && !locksRead(value.toObject())))
            return damaged(
                QStringLiteral("its part \"%1\" is not what it must be").arg(part.member));
        content.*part.field = value.toObject();
    }
    decoded.content = std::move(content);
    return decoded;
}

TransferFile::Decoded TransferFile::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Decoded decoded;
        decoded.refusal = Refusal::Unreadable;
        decoded.detail = file.errorString();
        return decoded;
    }
    if (file.size() > maxBytes) {
        Decoded decoded;
        decoded.refusal = Refusal::TooBig;
        return decoded;
    }
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        Decoded decoded;
        decoded.refusal = Refusal::Unreadable;
        decoded.detail = file.errorString();
        return decoded;
    }
    return decode(bytes);
}

QString TransferFile::reason(const Decoded &decoded) {
    switch (decoded.refusal) {
    case Refusal::None:
        break;
    case Refusal::Unreadable:
        return QStringLiteral("it cannot be read: ") + decoded.detail;
    case Refusal::TooBig:
        return QStringLiteral("it is too big to be a QX7D settings file");
    case Refusal::Damaged:
        return QStringLiteral("it is damaged (") + decoded.detail + u')';
    case Refusal::Foreign:
        return QStringLiteral("it is not a QX7D settings file");
    case Refusal::Newer:
        return QStringLiteral("it was made by a newer QX7D (format %1; this one reads %2)")
            .arg(decoded.detail)
            .arg(formatVersion);
    }
    return {};
}

QString TransferFile::koreanReason(const Decoded &decoded) {
    switch (decoded.refusal) {
    case Refusal::None:
        break;
    case Refusal::Unreadable:
        return QStringLiteral("파일을 읽을 수 없습니다.");
    case Refusal::TooBig:
        return QStringLiteral("QX7D 설정 파일이라기에는 너무 큽니다.");
    case Refusal::Damaged:
        return QStringLiteral("파일이 손상되어 읽을 수 없습니다.");
    case Refusal::Foreign:
        return QStringLiteral("QX7D 설정 파일이 아닙니다.");
    case Refusal::Newer:
        return QStringLiteral(
            "더 새로운 QX7D에서 만든 파일입니다. QX7D를 업데이트한 뒤 가져오세요.");
    }
    return {};
}
