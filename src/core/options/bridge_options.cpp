#include "options/bridge_options.h"

#include "base/channel_words.h"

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
    return ChannelWords::labelled(index + 1, name);
}

QString BridgeOptions::channelList(qint64 mask) const {
    return ChannelWords::named(mask, [this](int number) { return channelName(number - 1); });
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
