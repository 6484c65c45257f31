#include "options/bridge_options.h"

#include <QStringList>

QString BridgeOptions::channelName(int index) const {
    if (index < 0 || index >= channelCount)
        return {};
    return channelNames[size_t(index)].trimmed();
}

QString BridgeOptions::channelLabel(int index) const {
    return channelLabel(index, channelName(index));
}

QString BridgeOptions::channelLabel(int index, const QString &name) {
    const QString number = QString::number(index + 1) + QStringLiteral("번 채널");
    return name.isEmpty() ? number : number + u' ' + name;
}

QString BridgeOptions::channelList(qint64 mask) const {
    QStringList parts;
    for (int i = 0; i < channelCount; ++i) {
        if (!(mask & (qint64(1) << i)))
            continue;
        const QString name = channelName(i);
        parts << QString::number(i + 1) + QStringLiteral("번") +
                     (name.isEmpty() ? QString() : u'(' + name + u')');
    }
    return parts.join(QStringLiteral(", "));
}

AlertLimits BridgeOptions::limits(const AlertLimits &defaults) const {
    return alerts ? AlertLimits::fromJson(*alerts, defaults) : defaults;
}

bool BridgeOptions::hasNames() const {
    for (int i = 0; i < channelCount; ++i) {
        if (!channelName(i).isEmpty())
            return true;
    }
    return false;
}

bool BridgeOptions::isEmpty() const {
    return !hasNames() && !locked && !lockedChannels && (!alerts || alerts->isEmpty()) &&
           others.isEmpty();
}

QString BridgeOptions::cleanName(const QString &name) {
    QString clean = name;
    for (QChar &c : clean) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    clean = clean.trimmed();
    if (clean.size() > maxNameLength) {
        clean.truncate(maxNameLength);
        // Never half of a character outside the basic plane.
        if (clean.back().isHighSurrogate())
            clean.chop(1);
        clean = clean.trimmed();
    }
    return clean;
}
