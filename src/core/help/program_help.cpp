#include "help/program_help.h"

#include "link/setup_settings.h"
#include "oplog/operation_log.h"
#include "options/bridge_options_file.h"
#include "registry/store_file.h"
#include "relay/relay_settings.h"
#include "scan/lan_scan_settings.h"
#include "schedule/schedule_file.h"
#include "sequence/sequence_file.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>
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
    constexpr qsizetype kColumn = 27;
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
        {fileName(log),
         {QStringLiteral("every order sent and how it ended (the operations log);"),
          QStringLiteral("older ones in ") + fileName(OperationLog(log).olderPath())}},
    };
    return QStringLiteral("files, in %1\n(the folder QX7D under APPDATA; on Linux without "
                          "APPDATA, under ~/.local/share):\n")
               .arg(folder) +
           table(files);
}

QString ProgramHelp::environment() {
    const LanScanSettings scan;
    const QList<Line> variables{
        {QStringLiteral("APPDATA"), {QStringLiteral("the folder that holds QX7D")}},
        {QStringLiteral("QX7D_RELAY_HOST"),
         {QStringLiteral("the relay server (default %1)").arg(RelaySettings::builtInHost)}},
        {QStringLiteral("QX7D_RELAY_PORT"),
         {QStringLiteral("its port (default %1)").arg(RelaySettings::builtInPort)}},
        {QStringLiteral("QX7D_RELAY_CERT"),
         {QStringLiteral("a PEM file with the certificate the relay must present")}},
        {QStringLiteral("QX7D_SETUP_ADDRESS"),
         {QStringLiteral("a new bridge in setup mode, for the application's Wi-Fi"),
          QStringLiteral("setup (default %1)").arg(SetupSettings::builtInAccessPoint)}},
        {QStringLiteral("QX7D_SCAN_LOCALS"),
         {QStringLiteral("loopback addresses a scan starts from instead of this"),
          QStringLiteral("computer's own, comma-separated")}},
        {QStringLiteral("QX7D_SCAN_PORT"),
         {QStringLiteral("the port a scan probes (default %1)").arg(scan.probePort)}},
        {QStringLiteral("QX7D_SCAN_RESOLVERS"),
         {QStringLiteral("the resolvers that tell this computer's address when its"),
          QStringLiteral("interfaces give none (default %1)").arg(scan.resolvers.join(u','))}},
        {QStringLiteral("QX7D_SCAN_RESOLVER_PORT"),
         {QStringLiteral("their port (default %1)").arg(scan.resolverPort)}},
    };
    return QStringLiteral("environment:\n") + table(variables);
}
