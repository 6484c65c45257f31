#include "base/channel_words.h"

#include <QStringList>

QString ChannelWords::channel(int number) {
    return QString::number(number) + QStringLiteral("번 채널");
}

QString ChannelWords::labelled(int number, const QString &name) {
    return name.isEmpty() ? channel(number) : channel(number) + u' ' + name;
}

QString ChannelWords::numbers(qint64 mask) {
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        if (mask & (qint64(1) << i))
            parts << QString::number(i + 1);
    }
    return parts.join(u',');
}

QString ChannelWords::channels(qint64 mask) {
    return numbers(mask) + QStringLiteral("번 채널");
}

QString ChannelWords::named(qint64 mask, const std::function<QString(int)> &nameOf) {
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        if (!(mask & (qint64(1) << i)))
            continue;
        const QString name = nameOf(i + 1);
        parts << QString::number(i + 1) + QStringLiteral("번") +
                     (name.isEmpty() ? QString() : u'(' + name + u')');
    }
    return parts.join(QStringLiteral(", "));
}
