// Commands that send one protocol operation to a bridge.

#include "console.h"
#include "ctl_command.h"
#include "link/wifi_rules.h"
#include "oplog/log_writer.h"
#include "oplog/operation_codec.h"
#include "oplog/operation_log.h"
#include "options/bridge_options.h"
#include "orders/order_service.h"
#include "status_text.h"
#include "target.h"
#include "visible_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

// Returns the exit code so that a command can print the failure and end in one statement. Orders
// pass "not confirmed" in place of the default text.
int noAnswer(const QString &target, const QString &what = QStringLiteral("no answer")) {
    // Both texts go into a single arg call, which fills the places in one pass, so a "%1" inside
    // the target is not taken for a place to fill.
    ctlErr(QStringLiteral("qx7dctl: %1 from %2").arg(what, visibleText(target)));
    return CtlNoAnswer;
}

QString via(const Qx7d &link) {
    return link.viaCloud() ? QStringLiteral("relay") : QStringLiteral("local");
}

// The channels' names and locks under the status line, for the channels that have
// either: "channel 3  on  locked  무선 마이크 수신기".
void printChannels(const DeviceStatus &status, const BridgeOptions &options) {
    if (options.locked)
        ctlOut(QStringLiteral("bridge locked: it takes no power or channel order"));
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        const QString name = options.channelName(i);
        if (name.isEmpty() && !options.channelLocked(i))
            continue;
        QStringList fields{QStringLiteral("channel %1").arg(i + 1),
                           status.useMask & (qint64(1) << i) ? QStringLiteral("on")
                                                             : QStringLiteral("off")};
        if (options.channelLocked(i))
            fields << QStringLiteral("locked");
        if (!name.isEmpty())
            fields << visibleText(name);
        ctlOut(fields.join(QStringLiteral("  ")));
    }
}

QJsonArray channelsJson(const DeviceStatus &status, const BridgeOptions &options) {
    QJsonArray channels;
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        const qint64 bit = qint64(1) << i;
        channels.append(QJsonObject{{QStringLiteral("channel"), i + 1},
                                    {QStringLiteral("name"), options.channelName(i)},
                                    {QStringLiteral("active"), bool(status.activeMask & bit)},
                                    {QStringLiteral("inUse"), bool(status.useMask & bit)},
                                    {QStringLiteral("locked"), options.channelLocked(i)}});
    }
    return channels;
}

int printStatus(const Qx7d &link, const std::optional<DeviceStatus> &status, bool json,
                const QString &target, const BridgeOptions &options = {}) {
    if (!status)
        return noAnswer(target);
    if (json) {
        ctlJson(QJsonObject{{QStringLiteral("powerState"), status->powerDigit},
                            {QStringLiteral("activeMask"), status->activeMask},
                            {QStringLiteral("useMask"), status->useMask},
                            {QStringLiteral("volts"), status->volts},
                            {QStringLiteral("centiAmps"), status->centiAmps},
                            {QStringLiteral("via"), via(link)},
                            {QStringLiteral("locked"), options.locked},
                            {QStringLiteral("channels"), channelsJson(*status, options)}});
    } else {
        ctlOut(statusLine(*status) + (link.viaCloud() ? QStringLiteral("  (relay)") : QString()));
        printChannels(*status, options);
    }
    return CtlOk;
}

// The member is the key in the JSON object. The plain form goes through visibleText, since the
// text comes from the bridge and is about to be shown on a terminal.
int printText(const std::optional<QString> &text, const QString &member, bool json,
              const QString &target) {
    if (!text)
        return noAnswer(target);
    if (json)
        ctlJson(QJsonObject{{member, *text}});
    else
        ctlOut(visibleText(*text));
    return CtlOk;
}

// With --json a failure gives {"ok":false} on standard output as well as the line on the error
// stream; without it standard output stays empty.
int printConfirmed(bool ok, bool json, const QString &target) {
    if (json)
        ctlJson(QJsonObject{{QStringLiteral("ok"), ok}});
    else if (ok)
        ctlOut(QStringLiteral("ok"));
    if (!ok)
        return noAnswer(target, QStringLiteral("not confirmed"));
    return CtlOk;
}

// How long an order waits for the operations log to take its line (the lock held by
// another program) before it is given up unsent, and its outcome before the command
// says it could not be written.
constexpr std::chrono::milliseconds kLogBound{10000};

// An order from the shell, by the rules every sender shares: judged by the bridge's
// locks, recorded before it is sent, then followed up with status requests until a
// status shows it or its limit passes. The exit status is the verdict: 0 only when
// confirmed, 7 when a lock refused it. Prints the status that confirmed it, or the last
// one the bridge gave, with the channels' names and locks.
QCoro::Task<int> sendOrder(const CtlContext &c, const OrderTarget &target, Order order) {
    if (c.flags.contains(QStringLiteral("--force")))
        order = order.forced();
    const OperationLog log;
    log.makeFolder();
    const auto writer = std::make_shared<LogWriter>(log);
    OrderService service(writer, c.router, {.recordFirst = true, .recordBound = kLogBound});
    const std::shared_ptr<PlacedOrder> placed =
        service.place(target, order, OperationOrder::Source::Ctl);
    const PlacedOrder::State state = co_await placed->settle();
    if (state == PlacedOrder::State::NotSent) {
        ctlErr(QStringLiteral("qx7dctl: the operations log could not be written (%1); the "
                              "order was not sent")
                   .arg(visibleText(placed->notSentWhy())));
        co_return CtlNoAnswer;
    }
    const Result<void> logged = co_await writer->flush(kLogBound);
    if (state == PlacedOrder::State::Refused) {
        if (c.json())
            ctlJson(QJsonObject{
                {QStringLiteral("refused"), OperationCodec::refusalKey(*placed->refusal())},
                {QStringLiteral("channels"),
                 OperationCodec::channelNumbers(placed->refusedChannels())}});
        // A forced order is refused only by a lock set while it waited for the log: its
        // line, written by then, does not say it passes that lock.
        const bool forced = c.flags.contains(QStringLiteral("--force"));
        ctlErr(QStringLiteral("qx7dctl: nothing sent to %1: %2; %3")
                   .arg(visibleText(c.args[0]),
                        ctlRefusalText(*placed->refusal(), placed->refusedChannels()),
                        forced ? QStringLiteral("the lock was set while the order waited, run it "
                                                "again to send it past the lock")
                               : QStringLiteral("--force sends it anyway")));
        if (!logged)
            ctlErr(QStringLiteral("qx7dctl: the operations log could not be written: ") +
                   visibleText(logged.why()));
        co_return CtlLocked;
    }
    if (placed->record().keptMask)
        ctlErr(QStringLiteral("qx7dctl: locked channel %1 kept as it was")
                   .arg(ctlChannelNumbers(placed->record().keptMask)));
    const std::optional<DeviceStatus> &shown =
        placed->confirmedBy() ? placed->confirmedBy() : placed->lastStatus();
    // The names and locks as the order met them, not as another program may have set
    // them since: the output says what was done.
    int code = printStatus(placed->link(), shown, c.json(), c.args[0],
                           placed->options().value_or(BridgeOptions()));
    if (code == CtlOk && state != PlacedOrder::State::Confirmed)
        code = noAnswer(c.args[0], QStringLiteral("not confirmed"));
    if (!logged) {
        ctlErr(QStringLiteral("qx7dctl: the operations log could not be written: ") +
               visibleText(logged.why()));
        code = CtlNoAnswer;
    }
    co_return code;
}

// The channel a word names on a bridge: its number, 1 to 8, or its name (exactly, or
// else regardless of case); -1 when it names none, -2 when several channels have that
// name.
int channelIndex(const QString &word, const BridgeOptions &options) {
    bool number = false;
    const int n = word.toInt(&number);
    if (number)
        return n >= 1 && n <= BridgeOptions::channelCount ? n - 1 : -1;
    const QString wanted = word.trimmed();
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        int found = -1;
        for (int i = 0; i < BridgeOptions::channelCount; ++i) {
            const QString name = options.channelName(i);
            if (name.isEmpty() || name.compare(wanted, cs) != 0)
                continue;
            if (found >= 0)
                return -2;
            found = i;
        }
        if (found >= 0)
            return found;
    }
    return -1;
}

// Accepts 0 to 255 in either notation: "0x81" loses its prefix and is read in base 16 as 129, the
// same mask as "129". A bare "0x" leaves an empty text and fails, and "256" and "-1" fail the
// range test.
std::optional<qint64> parseMask(const QString &text) {
    bool ok = false;
    const qint64 value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                             ? text.mid(2).toLongLong(&ok, 16)
                             : text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > 0xFF)
        return std::nullopt;
    return value;
}

// The password from standard input, without one trailing line break: empty, or 8 to 64
// bytes of UTF-8, as the application takes it (the caller refuses an empty one). Reads
// no more than the longest and a line break, whatever waits on the input; none with
// *error set for anything else. At a terminal it is asked for, and what is typed is not
// shown.
std::optional<QString> readPassword(const QString &network, QString *error) {
    constexpr qsizetype maxPasswordBytes = WifiRules::maxPasswordBytes;
    QByteArray bytes = ctlReadSecret(QStringLiteral("Password for %1: ").arg(visibleText(network)),
                                     maxPasswordBytes + 3);
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.size() > maxPasswordBytes) {
        *error = QStringLiteral("the password on standard input is longer than %1 bytes")
                     .arg(maxPasswordBytes);
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString password = utf8(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral("the password on standard input is not UTF-8 text");
        return std::nullopt;
    }
    if (!WifiRules::passwordFits(password)) {
        *error = QStringLiteral("the password on standard input is %1 bytes; a network's "
                                "password is %2 to %3 bytes (an open network: --open)")
                     .arg(bytes.size())
                     .arg(WifiRules::minPasswordBytes)
                     .arg(maxPasswordBytes);
        return std::nullopt;
    }
    return password;
}

// A command on one TARGET, which may be an address (so --host may say it is a host).
CtlCommand simple(QString name, QString usage, QString description,
                  std::function<QCoro::Task<int>(CtlContext)> run) {
    return CtlCommand{
        std::move(name),       std::move(usage), {ctlHostFlag()}, 1, 1, std::move(run), {},
        std::move(description)};
}

// A query whose answer is one text.
CtlCommand textQuery(QString name, QString usage, QString description,
                     QCoro::Task<std::optional<QString>> (Qx7d::*query)() const) {
    const QString member = name;
    return simple(std::move(name), std::move(usage), std::move(description),
                  [member, query](CtlContext c) -> QCoro::Task<int> {
                      const auto link = co_await ctlLink(c);
                      if (!link)
                          co_return CtlUsage;
                      const auto text = co_await ((*link).*query)();
                      co_return printText(text, member, c.json(), c.args[0]);
                  });
}

const CtlRegistrar statusCommand(simple(
    QStringLiteral("status"), QStringLiteral("status TARGET"),
    QStringLiteral("The bridge's power, the channels lit and in use, the voltage, current\n"
                   "and power, and the channels' names and locks set on this computer."),
    [](CtlContext c) -> QCoro::Task<int> {
        const auto target = co_await ctlOrderTarget(c);
        if (!target)
            co_return CtlUsage;
        const Qx7d link = target->link(c.router);
        const auto status = co_await link.status();
        bool unreadable = false;
        const auto options = co_await ctlOptionsOf(*target, &unreadable);
        if (unreadable)
            ctlErr(QStringLiteral("qx7dctl: locks and channel names not "
                                  "shown: bridge-options.json cannot be read"));
        co_return printStatus(link, status, c.json(), c.args[0], options.value_or(BridgeOptions()));
    }));

const CtlRegistrar powerCommand(CtlCommand{
    QStringLiteral("power"),
    QStringLiteral("power TARGET on|off [--force]"),
    {QStringLiteral("--force"), ctlHostFlag()},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        const QString state = c.args[1];
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            co_return ctlUsageOf(QStringLiteral("power"),
                                 QStringLiteral("power takes on or off, not ") +
                                     visibleText(state));
        const auto target = co_await ctlOrderTarget(c);
        if (!target)
            co_return CtlUsage;
        co_return co_await sendOrder(c, *target, Order::power(state == QLatin1String("on")));
    },
    {},
    QStringLiteral("Switches the bridge's power on or off; exit 0 once a status shows it.\n"
                   "--force sends the order past the bridge's locks.")});

// One channel switched: its number or name, on or off, from the channels in use now.
QCoro::Task<int> useChannel(CtlContext c, OrderTarget target) {
    const QString use = QStringLiteral("use");
    const QString state = c.args[2];
    if (state != QLatin1String("on") && state != QLatin1String("off"))
        co_return ctlUsageOf(use, QStringLiteral("use TARGET CHANNEL takes on or off, not ") +
                                      visibleText(state));
    bool unreadable = false;
    const BridgeOptions options =
        (co_await ctlOptionsOf(target, &unreadable)).value_or(BridgeOptions());
    const int index = channelIndex(c.args[1], options);
    // A name is looked for in the file; one that cannot be read names no channel.
    bool number = false;
    c.args[1].toInt(&number);
    if (index == -1 && unreadable && !number) {
        ctlErr(QStringLiteral("qx7dctl: no channel named ") + visibleText(c.args[1]) +
               QStringLiteral(" can be found: bridge-options.json cannot be read"));
        co_return CtlNoAnswer;
    }
    if (index == -2)
        co_return ctlUsageOf(use, QStringLiteral("several channels are named ") +
                                      visibleText(c.args[1]));
    if (index < 0)
        co_return ctlUsageOf(use, QStringLiteral("no channel 1 to 8 or channel name ") +
                                      visibleText(c.args[1]));
    const Qx7d link = target.link(c.router);
    const auto status = co_await link.status();
    if (!status)
        co_return noAnswer(c.args[0]);
    const qint64 bit = qint64(1) << index;
    const qint64 mask =
        state == QLatin1String("on") ? status->useMask | bit : status->useMask & ~bit;
    co_return co_await sendOrder(c, target, Order::channels(mask, status->useMask));
}

const CtlRegistrar useCommand(CtlCommand{
    QStringLiteral("use"),
    QStringLiteral("use TARGET MASK|CHANNEL [on|off] [--force]"),
    {QStringLiteral("--force"), ctlHostFlag()},
    2,
    3,
    [](CtlContext c) -> QCoro::Task<int> {
        std::optional<qint64> mask;
        if (c.args.size() == 2) {
            mask = parseMask(c.args[1]);
            if (!mask)
                co_return ctlUsageOf(QStringLiteral("use"),
                                     QStringLiteral("not a channel mask from 0 to 255: ") +
                                         visibleText(c.args[1]));
        }
        const auto target = co_await ctlOrderTarget(c);
        if (!target)
            co_return CtlUsage;
        if (!mask)
            co_return co_await useChannel(c, *target);
        // The mask before is not asked for; the locks read it where they must.
        co_return co_await sendOrder(c, *target, Order::channels(*mask));
    },
    {},
    QStringLiteral("The channels in use. MASK sets all eight at once, in hex (0x81) or\n"
                   "decimal, 0 to 255; CHANNEL, 1 to 8 or a channel's name, is switched\n"
                   "on or off alone. Locked channels are kept as they are; --force sends\n"
                   "the order past the bridge's locks.")});

const CtlRegistrar versionCommand(simple(
    QStringLiteral("version"), QStringLiteral("version TARGET"),
    QStringLiteral("The version of the bridge's firmware."), [](CtlContext c) -> QCoro::Task<int> {
        const auto link = co_await ctlLink(c);
        if (!link)
            co_return CtlUsage;
        const auto text = co_await link->version();
        co_return printText(text, QStringLiteral("version"), c.json(), c.args[0]);
    }));

const CtlRegistrar nameCommand(textQuery(QStringLiteral("name"), QStringLiteral("name TARGET"),
                                         QStringLiteral("The name the bridge gives itself."),
                                         &Qx7d::name));

const CtlRegistrar keyCommand(textQuery(
    QStringLiteral("key"), QStringLiteral("key TARGET"),
    QStringLiteral("The bridge's relay key, asked over the local network only. With the\n"
                   "bridge's name it lets anyone who reaches the relay switch the bridge:\n"
                   "keep it like a password."),
    &Qx7d::key));

// What the bridge's Wi-Fi answer means: 1 connected, 0 not; any other digit is a state
// this program does not know.
QString wifiState(const WifiInfo &info) {
    switch (info.code) {
    case 0:
        return QStringLiteral("not-connected");
    case 1:
        return QStringLiteral("connected");
    default:
        break;
    }
    return QStringLiteral("unknown");
}

QString wifiText(const WifiInfo &info) {
    const QString network = visibleText(info.text);
    switch (info.code) {
    case 0:
        return network.isEmpty() ? QStringLiteral("not connected to any network")
                                 : QStringLiteral("not connected to ") + network;
    case 1:
        return network.isEmpty() ? QStringLiteral("connected")
                                 : QStringLiteral("connected to ") + network;
    default:
        break;
    }
    return QStringLiteral("state %1, not known to qx7dctl").arg(info.code) +
           (network.isEmpty() ? QString() : QStringLiteral(": ") + network);
}

const CtlRegistrar wifiCommand(
    simple(QStringLiteral("wifi"), QStringLiteral("wifi TARGET"),
           QStringLiteral("Whether the bridge is connected to a Wi-Fi network, and to which:\n"
                          "\"connected to Office 2.4G\", \"not connected to any network\"."),
           [](CtlContext c) -> QCoro::Task<int> {
               const auto link = co_await ctlLink(c);
               if (!link)
                   co_return CtlUsage;
               const auto info = co_await link->wifi();
               if (!info)
                   co_return noAnswer(c.args[0]);
               if (c.json())
                   ctlJson(QJsonObject{{QStringLiteral("state"), wifiState(*info)},
                                       {QStringLiteral("network"), info->text},
                                       {QStringLiteral("code"), info->code},
                                       {QStringLiteral("text"), info->text}});
               else
                   ctlOut(wifiText(*info));
               co_return CtlOk;
           }));

const CtlRegistrar routerCommand(simple(
    QStringLiteral("router"), QStringLiteral("router TARGET"),
    QStringLiteral("The Wi-Fi network stored in the bridge, the one it connects to."),
    [](CtlContext c) -> QCoro::Task<int> {
        const auto link = co_await ctlLink(c);
        if (!link)
            co_return CtlUsage;
        const auto network = co_await link->savedRouter();
        if (!network)
            co_return noAnswer(c.args[0]);
        if (c.json())
            ctlJson(QJsonObject{{QStringLiteral("router"), *network}});
        else if (network->isEmpty())
            // An answer, with nothing in it: said where a reader of the line does not
            // take it for a network's name.
            ctlErr(QStringLiteral("qx7dctl: no network stored in ") + visibleText(c.args[0]));
        else
            ctlOut(visibleText(*network));
        co_return CtlOk;
    }));

const CtlRegistrar
    routersCommand(simple(QStringLiteral("routers"), QStringLiteral("routers TARGET"),
                          QStringLiteral("The Wi-Fi networks the bridge sees, one per line."),
                          [](CtlContext c) -> QCoro::Task<int> {
                              const auto link = co_await ctlLink(c);
                              if (!link)
                                  co_return CtlUsage;
                              const auto names = co_await link->routers();
                              if (!names)
                                  co_return noAnswer(c.args[0]);
                              if (c.json()) {
                                  ctlJson(QJsonArray::fromStringList(*names));
                              } else {
                                  for (const QString &name : *names)
                                      ctlOut(visibleText(name));
                              }
                              co_return CtlOk;
                          }));

const CtlRegistrar rescanCommand(
    simple(QStringLiteral("rescan"), QStringLiteral("rescan TARGET"),
           QStringLiteral("Starts a new survey of the networks the bridge sees (then: routers)."),
           [](CtlContext c) -> QCoro::Task<int> {
               const auto link = co_await ctlLink(c);
               if (!link)
                   co_return CtlUsage;
               const bool ok = co_await link->rescan();
               co_return printConfirmed(ok, c.json(), c.args[0]);
           }));

const CtlRegistrar saveRouterCommand(CtlCommand{
    QStringLiteral("save-router"),
    QStringLiteral("save-router TARGET NETWORK [--open] < PASSWORD"),
    {QStringLiteral("--open"), ctlHostFlag()},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        const QString command = QStringLiteral("save-router");
        if (c.args[1].trimmed().isEmpty())
            co_return ctlUsageOf(command, QStringLiteral("no network name given"));
        if (!WifiRules::nameFits(c.args[1]))
            co_return ctlUsageOf(command, QStringLiteral("the network name is longer than %1 bytes")
                                              .arg(WifiRules::maxNameBytes));
        const bool open = c.flags.contains(QStringLiteral("--open"));
        // An open network is asked for by name, and its standard input is not read: an
        // empty input is as often a password lost on the way (an empty variable, a file
        // that is not there) as one meant.
        QString password;
        if (!open) {
            QString error;
            const auto read = readPassword(c.args[1], &error);
            if (!read)
                co_return ctlUsageOf(command, error);
            password = *read;
        }
        if (!open && password.isEmpty())
            co_return ctlUsageOf(command, QStringLiteral("no password on standard input; an "
                                                         "open network needs --open"));
        const auto link = co_await ctlLink(c);
        if (!link)
            co_return CtlUsage;
        const bool ok = co_await link->saveRouter(c.args[1], password);
        co_return printConfirmed(ok, c.json(), c.args[0]);
    },
    {},
    QStringLiteral("Stores NETWORK, at most 32 bytes of UTF-8, in the bridge, with the\n"
                   "password read from standard input (one trailing line break removed),\n"
                   "8 to 64 bytes of UTF-8; at a terminal it is asked for and not shown.\n"
                   "--open stores an open network, without a password (standard input is\n"
                   "not read).")});

} // namespace
