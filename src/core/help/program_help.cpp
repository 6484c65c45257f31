#include "help/program_help.h"

#include "energy/energy_database.h"
#include "link/setup_settings.h"
#include "oplog/operation_log.h"
#include "options/bridge_options_file.h"
#include "registry/store_file.h"
#include "relay/relay_settings.h"
#include "scan/lan_scan_settings.h"
#include "schedule/schedule_file.h"
#include "sequence/sequence_file.h"
#include "settings/relay_server_settings.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QStringList>

namespace {

// A name and what it is, in one or more lines of text.
struct Line {
    QString name;
    QStringList what;
};

// Two columns, the second one starting at the same place on every line; a name that
// reaches it puts its text on the next line.
QString table(const QList<Line> &lines) {
    constexpr qsizetype kColumn = 26;
    const QString indent(kColumn, u' ');
    QString text;
    for (const Line &line : lines) {
        const QString name = QStringLiteral("  ") + line.name;
        text += name.size() >= kColumn ? name + u'\n' + indent : name.leftJustified(kColumn);
        text += line.what.join(u'\n' + indent) + u'\n';
    }
    return text;
}

QString fileName(const QString &path) {
    return QFileInfo(path).fileName();
}

} // namespace

QString ProgramHelp::files() {
    const QString log = OperationLog::location();
    const QString folder = QDir::toNativeSeparators(QFileInfo(StoreFile::location()).path());
    const QList<Line> files{
        {fileName(StoreFile::location()), {QStringLiteral("the saved bridges")}},
        {fileName(SequenceFile::location()), {QStringLiteral("the power sequence")}},
        {fileName(ScheduleFile::location()), {QStringLiteral("the schedules")}},
        {fileName(BridgeOptionsFile::location()),
         {QStringLiteral("channel names, locks and a bridge's own alert limits")}},
        {fileName(SettingsFile::location()), {QStringLiteral("the application's settings")}},
        {EnergyDatabase::fileName(),
         {QStringLiteral("the energy each bridge used, by minute, hour"),
          QStringLiteral("and day (SQLite)")}},
        {fileName(log),
         {QStringLiteral("every order sent and how it ended (the"),
          QStringLiteral("operations log); older ones in ") +
              fileName(OperationLog(log).olderPath())}},
    };
    return QStringLiteral("files, in %1\n(QX7D under APPDATA; on Linux without APPDATA, under "
                          "~/.local/share):\n")
               .arg(folder) +
           table(files);
}

namespace {

// An environment variable's text as the help shows it: control characters as escapes,
// so that a value cannot drive the terminal.
QString shown(const QString &text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            out += QStringLiteral("\\x") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

// The value in force, and the built-in one where it differs; what the variable holds
// when it could not be used ("QX7D_RELAY_PORT=abc").
QString inForce(const char *variable, const QString &now, const QString &builtIn) {
    const QString set = qEnvironmentVariable(variable);
    QString line = QStringLiteral("(now ") + shown(now);
    if (now == builtIn)
        line += QStringLiteral(", the default");
    else
        line += QStringLiteral("; default ") + builtIn;
    if (!set.isEmpty() && set != now)
        line += QStringLiteral("; not used: ") + shown(set);
    return line + u')';
}

} // namespace

namespace {

const QString kFromFile = QStringLiteral("from settings.json");

// A text in one line when it fits beside the names (80 columns), else in two, the second
// from where.
QStringList fitted(const QString &first, const QString &second) {
    constexpr qsizetype kRoom = 80 - 26 - 1;
    if (first.size() + 1 + second.size() <= kRoom)
        return {first + u' ' + second};
    return {first, second};
}

// A relay value as the help shows it: from the variable as inForce() tells it, from the
// settings file, or built in; a value of the file that the variable sets aside is named.
QStringList relayInForce(const char *variable, RelaySettings::Source source, const QString &now,
                         const QString &builtIn, const QString &named) {
    using Source = RelaySettings::Source;
    if (source == Source::Environment) {
        QStringList lines{inForce(variable, now, builtIn)};
        if (!named.isEmpty() && named != now)
            lines.append(QStringLiteral("(over settings.json's ") + shown(named) + u')');
        return lines;
    }
    if (source == Source::BuiltIn)
        return {inForce(variable, now, builtIn)};
    const QString set = qEnvironmentVariable(variable);
    const QString notUsed = set.isEmpty() ? QString() : QStringLiteral("; not used: ") + shown(set);
    if (now == builtIn)
        return {QStringLiteral("(now ") + shown(now) + u' ' + kFromFile +
                QStringLiteral(", the default") + notUsed + u')'};
    return fitted(QStringLiteral("(now ") + shown(now) + QStringLiteral(", ") + kFromFile + u';',
                  QStringLiteral("default ") + builtIn + notUsed + u')');
}

QStringList certificateInForce(const RelaySettings &relay, const QString &named) {
    using Source = RelaySettings::Source;
    // The variable's path as it was set; the file's, made whole, as the system writes it.
    const QString path = shown(relay.certificateSource == Source::Environment
                                   ? relay.certificatePath
                                   : QDir::toNativeSeparators(relay.certificatePath));
    switch (relay.certificateSource) {
    case Source::BuiltIn:
        break;
    case Source::Environment: {
        QStringList lines{relay.certificate.isEmpty()
                              ? QStringLiteral("(now none: %1 cannot be read)").arg(path)
                              : QStringLiteral("(now ") + path + u')'};
        if (!named.isEmpty())
            lines.append(QStringLiteral("(over settings.json's ") +
                         shown(QDir::toNativeSeparators(named)) + u')');
        return lines;
    }
    case Source::Settings:
        if (relay.certificate.isEmpty())
            return fitted(QStringLiteral("(now none: %1 cannot be read,").arg(path),
                          kFromFile + u')');
        return fitted(QStringLiteral("(now ") + path + u',', kFromFile + u')');
    }
    return {QStringLiteral("(now none: the system's trusted ones, the default)")};
}

} // namespace

QString ProgramHelp::environment() {
    const LanScanSettings scan = LanScanSettings::fromEnvironment();
    const LanScanSettings builtIn;
    // What the settings file names now: the help is printed before either program has
    // handed its settings to the relay.
    const RelayServerSettings file =
        RelayServerSettings::fromJson(SettingsFile::loadNow().value(RelayServerSettings::key()));
    const RelaySettings relay = RelaySettings::over(file.named());
    const QString appData = qEnvironmentVariable("APPDATA");
    // A scan keeps only the loopback addresses of the list.
    QStringList locals;
    for (const QString &text : scan.loopbackLocals.value_or(QStringList())) {
        const QHostAddress address(text.trimmed());
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback())
            locals.append(address.toString());
    }
    QString localsNow = QStringLiteral("(now this computer's own, the default)");
    if (scan.loopbackLocals)
        localsNow = locals.isEmpty() ? QStringLiteral("(now none: it holds no loopback address)")
                                     : QStringLiteral("(now ") + locals.join(u',') + u')';
    const QList<Line> variables{
        {QStringLiteral("APPDATA"),
         {QStringLiteral("the folder that holds QX7D"),
          appData.isEmpty() ? QStringLiteral("(not set)")
                            : QStringLiteral("(now ") + shown(appData) + u')'}},
        {QStringLiteral("QX7D_RELAY_HOST"),
         QStringList{QStringLiteral("the relay server, over settings.json's"),
                     QStringLiteral("\"relay\": {\"host\", \"port\", \"certificate\"}")} +
             relayInForce("QX7D_RELAY_HOST", relay.hostSource, relay.host,
                          QString::fromLatin1(RelaySettings::builtInHost), file.host)},
        {QStringLiteral("QX7D_RELAY_PORT"),
         QStringList{QStringLiteral("its port")} +
             relayInForce("QX7D_RELAY_PORT", relay.portSource, QString::number(relay.port),
                          QString::number(RelaySettings::builtInPort),
                          file.port ? QString::number(file.port) : QString())},
        {QStringLiteral("QX7D_RELAY_CERT"),
         QStringList{QStringLiteral("a PEM file with the certificate the relay"),
                     QStringLiteral("must present")} +
             certificateInForce(relay, file.certificatePath())},
        {QStringLiteral("QX7D_SETUP_ADDRESS"),
         {QStringLiteral("a new bridge in setup mode, for the"),
          QStringLiteral("application's Wi-Fi setup"),
          inForce("QX7D_SETUP_ADDRESS", SetupSettings::accessPointAddress(),
                  QString::fromLatin1(SetupSettings::builtInAccessPoint))}},
        {QStringLiteral("QX7D_SCAN_LOCALS"),
         {QStringLiteral("loopback addresses a scan starts from"),
          QStringLiteral("instead of this computer's own,"), QStringLiteral("comma-separated"),
          localsNow}},
        {QStringLiteral("QX7D_SCAN_PORT"),
         {QStringLiteral("the port a scan probes"),
          inForce("QX7D_SCAN_PORT", QString::number(scan.probePort),
                  QString::number(builtIn.probePort))}},
        {QStringLiteral("QX7D_SCAN_RESOLVERS"),
         {QStringLiteral("the resolvers that tell this computer's"),
          QStringLiteral("address when its interfaces give none"),
          inForce("QX7D_SCAN_RESOLVERS", scan.resolvers.join(u','), builtIn.resolvers.join(u','))}},
        {QStringLiteral("QX7D_SCAN_RESOLVER_PORT"),
         {QStringLiteral("their port"),
          inForce("QX7D_SCAN_RESOLVER_PORT", QString::number(scan.resolverPort),
                  QString::number(builtIn.resolverPort))}},
    };
    return QStringLiteral("environment:\n") + table(variables);
}
