#include "registry/store_file.h"

#include "base/clock.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUtf8StringView>
#include <utility>

namespace {

constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The standard JSON escape of one character: the short form where JSON has one,
// else \u and four lower-case hex digits.
void appendEscape(QByteArray &out, char16_t c) {
    static constexpr std::pair<char16_t, const char *> shortForms[] = {
        {u'"', "\\\""}, {u'\\', "\\\\"}, {u'\b', "\\b"}, {u'\f', "\\f"},
        {u'\n', "\\n"}, {u'\r', "\\r"},  {u'\t', "\\t"}};
    for (const auto &[character, escape] : shortForms) {
        if (c == character) {
            out += escape;
            return;
        }
    }
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 0xF];
}

// A JSON string: the quotation mark, the backslash and the control codes are
// escaped; everything else is written as UTF-8. A lone surrogate has no UTF-8
// form, so it is escaped too, which keeps the file valid UTF-8.
void appendString(QByteArray &out, const QString &text) {
    out += '"';
    qsizetype plainStart = 0;
    auto flushPlain = [&](qsizetype end) {
        out += QStringView(text).mid(plainStart, end - plainStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool special = c < 0x20 || c == u'"' || c == u'\\' || QChar::isSurrogate(c);
        if (!special)
            continue;
        flushPlain(i);
        plainStart = i + 1;
        appendEscape(out, c);
    }
    flushPlain(text.size());
    out += '"';
}

// Checked without decoding: a registry may be large, and the JSON reader decodes it anyway.
bool isUtf8(const QByteArray &bytes) {
    return QUtf8StringView(bytes).isValidUtf8();
}

} // namespace

QString StoreFile::location() {
    QString base = qEnvironmentVariable("APPDATA");
    // An empty value counts as unset: it would put the file at the file system's root.
    if (base.isEmpty()) {
#ifdef Q_OS_WIN
        base = QDir::tempPath();
#else
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
#endif
    }
    const QChar sep = QDir::separator();
    return QDir::toNativeSeparators(base) + sep + QStringLiteral("QX7D") + sep +
           QStringLiteral("devices.json");
}

QByteArray StoreFile::encode(const QList<SavedDevicePtr> &devices) {
    QByteArray out = "[";
    for (qsizetype d = 0; d < devices.size(); ++d) {
        if (d > 0)
            out += ',';
        const QJsonObject object = devices.at(d)->toJson();
        out += '{';
        const QStringList &keys = SavedDevice::jsonKeys();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (k > 0)
                out += ',';
            appendString(out, keys.at(k));
            out += ':';
            appendString(out, object.value(keys.at(k)).toString());
        }
        out += '}';
    }
    out += ']';
    return out;
}

StoreFile::ReadResult StoreFile::read(const QString &path) {
    ReadResult result;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return result;
    result.exists = true;
    result.complete = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.bytes = file.readAll();
    const QByteArray &bytes = result.bytes;
    if (file.error() != QFileDevice::NoError || !isUtf8(bytes))
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return result;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return result;
        const std::optional<SavedDevice> device = SavedDevice::fromJson(element.toObject());
        if (!device)
            return result;
        result.devices.append(std::make_shared<SavedDevice>(*device));
    }
    result.complete = true;
    return result;
}

QCoro::Task<Result<void>> StoreFile::write(QString path, QByteArray bytes) {
    using namespace std::chrono_literals;
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        co_return Failure{QStringLiteral("its folder cannot be made")};
    // Never empty: Qt leaves some failures without a text.
    const auto reasonOf = [](const QSaveFile &file) {
        return Failure{file.errorString().isEmpty() ? QStringLiteral("it cannot be written")
                                                    : file.errorString()};
    };
    const Clock::Duration deadline = Clock::now() + replaceBound;
    for (;;) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            co_return reasonOf(file);
        // The file holds cloud keys. Set on the new file before it takes the name, so
        // the content is never readable by others, not even for a moment.
        file.setPermissions(ownerOnly);
        if (file.write(bytes) != bytes.size()) {
            Failure reason = reasonOf(file);
            file.cancelWriting();
            co_return reason;
        }
        if (file.commit())
            co_return Result<void>::done();
        // On Windows a file that another program has open (qx7dctl or the application
        // reading it, an editor, a virus scanner) cannot be replaced until it is closed.
        if (file.error() != QFileDevice::RenameError || Clock::now() >= deadline)
            co_return reasonOf(file);
        co_await QCoro::sleepFor(50ms);
    }
}

bool StoreFile::mayReplace(const QString &path, const ReadResult &read) {
    if (!QFileInfo(path).isSymLink())
        return true;
    return read.exists && read.complete;
}

bool StoreFile::keepCopy(const QString &path) {
    if (!QFileInfo::exists(path))
        return true;
    const QString base = path + QStringLiteral(".broken");
    for (int n = 0; n < 10000; ++n) {
        const QString copy = n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
        if (QFileInfo::exists(copy))
            continue;
        if (QFile::copy(path, copy)) {
            QFile::setPermissions(copy, ownerOnly);
            return true;
        }
        // A file that cannot even be read is moved aside whole instead.
        return QFile::rename(path, copy);
    }
    return false;
}
