#include "relay_options.h"

#include <QFile>

namespace {

// The value of option `name` at `index`, removed with it; none when it is missing.
std::optional<QString> takeValue(QStringList &arguments, qsizetype index) {
    if (index + 1 >= arguments.size())
        return std::nullopt;
    const QString value = arguments.at(index + 1);
    arguments.remove(index, 2);
    return value;
}

} // namespace

std::optional<RelayOptions> RelayOptions::take(QStringList &arguments, QString *error) {
    RelayOptions options;
    QString certificatePath;
    qsizetype i = 0;
    while (i < arguments.size()) {
        const QString name = arguments.at(i);
        if (name == QStringLiteral("--relay") || name == QStringLiteral("--relay-cert") ||
            name == QStringLiteral("--relay-delay")) {
            const auto value = takeValue(arguments, i);
            if (!value) {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            if (name == QStringLiteral("--relay")) {
                const qsizetype colon = value->lastIndexOf(u':');
                bool ok = false;
                const uint port = colon > 0 ? value->mid(colon + 1).toUInt(&ok) : 0;
                if (!ok || port == 0 || port > 65535) {
                    *error = QStringLiteral("--relay: expected HOST:PORT: %1").arg(*value);
                    return std::nullopt;
                }
                options.host = value->left(colon);
                options.port = quint16(port);
            } else if (name == QStringLiteral("--relay-cert")) {
                certificatePath = *value;
            } else {
                bool ok = false;
                const int ms = value->toInt(&ok);
                if (!ok || ms < 0) {
                    *error = QStringLiteral("--relay-delay: expected milliseconds: %1").arg(*value);
                    return std::nullopt;
                }
                options.faults.delay = std::chrono::milliseconds(ms);
            }
            continue;
        }
        bool flag = true;
        if (name == QStringLiteral("--relay-drop"))
            options.faults.dropAnswers = true;
        else if (name == QStringLiteral("--relay-wrong-id"))
            options.faults.wrongId = true;
        else if (name == QStringLiteral("--relay-disconnect"))
            options.faults.disconnect = true;
        else if (name == QStringLiteral("--no-http"))
            options.noHttp = true;
        else
            flag = false;
        if (flag)
            arguments.remove(i);
        else
            ++i;
    }

    if (options.host.isEmpty() != certificatePath.isEmpty()) {
        *error = QStringLiteral("--relay and --relay-cert go together");
        return std::nullopt;
    }
    if (!certificatePath.isEmpty()) {
        QFile file(certificatePath);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("--relay-cert: cannot read %1").arg(certificatePath);
            return std::nullopt;
        }
        options.certificatePem = QString::fromLatin1(file.read(1 << 20));
    }
    return options;
}

QString RelayOptions::helpText() {
    return QStringLiteral(
        "\nRelay side (each bridge connects as user NAME-KEY and answers on qx7d/NAME-KEY/rsp):\n"
        "  --relay HOST:PORT     connect every bridge to this MQTT broker over TLS\n"
        "  --relay-cert FILE     PEM certificate the broker must present\n"
        "  --relay-drop          carry commands out but publish no answer\n"
        "  --relay-delay MS      wait MS milliseconds before each answer\n"
        "  --relay-wrong-id      answer with a correlation id nobody issued\n"
        "  --relay-disconnect    cut the connection when a command arrives\n"
        "  --no-http             no HTTP side: the bridges' ports refuse connections\n");
}
