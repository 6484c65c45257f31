// Commands that send one protocol operation to a bridge.

#include "ctl_command.h"
#include "status_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

int noAnswer(const QString &target, const QString &what = QStringLiteral("no answer")) {
    ctlErr(QStringLiteral("qx7dctl: %1 from %2").arg(what, target));
    return CtlNoAnswer;
}

QString via(const Qx7d &link) {
    return link.viaCloud() ? QStringLiteral("relay") : QStringLiteral("local");
}

int printStatus(const Qx7d &link, const std::optional<DeviceStatus> &status, bool json,
                const QString &target) {
    if (!status)
        return noAnswer(target);
    if (json) {
        ctlJson(QJsonObject{{QStringLiteral("powerState"), status->powerState},
                            {QStringLiteral("activeMask"), status->activeMask},
                            {QStringLiteral("useMask"), status->useMask},
                            {QStringLiteral("volts"), status->volts},
                            {QStringLiteral("centiAmps"), status->centiAmps},
                            {QStringLiteral("via"), via(link)}});
    } else {
        ctlOut(statusLine(*status) + (link.viaCloud() ? QStringLiteral("  (relay)") : QString()));
    }
    return CtlOk;
}

int printText(const std::optional<QString> &text, const QString &member, bool json,
              const QString &target) {
    if (!text)
        return noAnswer(target);
    if (json)
        ctlJson(QJsonObject{{member, *text}});
    else
        ctlOut(*text);
    return CtlOk;
}

int printConfirmed(bool ok, bool json, const QString &target) {
    if (json)
        ctlJson(QJsonObject{{QStringLiteral("ok"), ok}});
    else if (ok)
        ctlOut(QStringLiteral("ok"));
    if (!ok)
        return noAnswer(target, QStringLiteral("not confirmed"));
    return CtlOk;
}

std::optional<qint64> parseMask(const QString &text) {
    bool ok = false;
    const qint64 value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                             ? text.mid(2).toLongLong(&ok, 16)
                             : text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > 0xFF)
        return std::nullopt;
    return value;
}

QString readPassword() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(input.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

CtlCommand simple(QString name, QString usage, std::function<QCoro::Task<int>(CtlContext)> run) {
    return CtlCommand{std::move(name), std::move(usage), {}, 1, 1, std::move(run)};
}

const CtlRegistrar statusCommand(simple(QStringLiteral("status"), QStringLiteral("status TARGET"),
                                        [](CtlContext c) -> QCoro::Task<int> {
                                            const Qx7d link = ctlLink(c.args[0]);
                                            const auto status = co_await link.status();
                                            co_return printStatus(link, status, c.json(),
                                                                  c.args[0]);
                                        }));

const CtlRegistrar powerCommand(CtlCommand{
    QStringLiteral("power"),
    QStringLiteral("power TARGET on|off"),
    {},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        const QString state = c.args[1];
        if (state != QLatin1String("on") && state != QLatin1String("off")) {
            ctlErr(QStringLiteral("qx7dctl: power takes on or off, not ") + state);
            ctlErr(QStringLiteral("usage: qx7dctl power TARGET on|off"));
            co_return CtlUsage;
        }
        const Qx7d link = ctlLink(c.args[0]);
        const auto status = co_await link.power(state == QLatin1String("on"));
        co_return printStatus(link, status, c.json(), c.args[0]);
    }});

const CtlRegistrar useCommand(CtlCommand{
    QStringLiteral("use"),
    QStringLiteral("use TARGET MASK       MASK in hex (0x81) or decimal, 0 to 255"),
    {},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        const auto mask = parseMask(c.args[1]);
        if (!mask) {
            ctlErr(QStringLiteral("qx7dctl: not a channel mask from 0 to 255: ") + c.args[1]);
            ctlErr(QStringLiteral("usage: qx7dctl use TARGET MASK"));
            co_return CtlUsage;
        }
        const Qx7d link = ctlLink(c.args[0]);
        const auto status = co_await link.setUse(*mask);
        co_return printStatus(link, status, c.json(), c.args[0]);
    }});

const CtlRegistrar
    versionCommand(simple(QStringLiteral("version"), QStringLiteral("version TARGET"),
                          [](CtlContext c) -> QCoro::Task<int> {
                              const auto text = co_await ctlLink(c.args[0]).version();
                              co_return printText(text, QStringLiteral("version"), c.json(),
                                                  c.args[0]);
                          }));

const CtlRegistrar nameCommand(simple(QStringLiteral("name"), QStringLiteral("name TARGET"),
                                      [](CtlContext c) -> QCoro::Task<int> {
                                          const auto text = co_await ctlLink(c.args[0]).name();
                                          co_return printText(text, QStringLiteral("name"),
                                                              c.json(), c.args[0]);
                                      }));

const CtlRegistrar
    keyCommand(simple(QStringLiteral("key"),
                      QStringLiteral("key TARGET            read over the local network only"),
                      [](CtlContext c) -> QCoro::Task<int> {
                          const auto text = co_await ctlLink(c.args[0]).key();
                          co_return printText(text, QStringLiteral("key"), c.json(), c.args[0]);
                      }));

const CtlRegistrar wifiCommand(simple(
    QStringLiteral("wifi"), QStringLiteral("wifi TARGET"), [](CtlContext c) -> QCoro::Task<int> {
        const auto info = co_await ctlLink(c.args[0]).wifi();
        if (!info)
            co_return noAnswer(c.args[0]);
        if (c.json())
            ctlJson(QJsonObject{{QStringLiteral("code"), info->code},
                                {QStringLiteral("text"), info->text}});
        else
            ctlOut(QStringLiteral("code %1  %2").arg(info->code).arg(info->text));
        co_return CtlOk;
    }));

const CtlRegistrar
    routerCommand(simple(QStringLiteral("router"),
                         QStringLiteral("router TARGET         the network stored in the bridge"),
                         [](CtlContext c) -> QCoro::Task<int> {
                             const auto text = co_await ctlLink(c.args[0]).savedRouter();
                             co_return printText(text, QStringLiteral("router"), c.json(),
                                                 c.args[0]);
                         }));

const CtlRegistrar
    routersCommand(simple(QStringLiteral("routers"),
                          QStringLiteral("routers TARGET        the networks the bridge sees"),
                          [](CtlContext c) -> QCoro::Task<int> {
                              const auto names = co_await ctlLink(c.args[0]).routers();
                              if (!names)
                                  co_return noAnswer(c.args[0]);
                              if (c.json()) {
                                  ctlJson(QJsonArray::fromStringList(*names));
                              } else {
                                  for (const QString &name : *names)
                                      ctlOut(name);
                              }
                              co_return CtlOk;
                          }));

const CtlRegistrar
    rescanCommand(simple(QStringLiteral("rescan"),
                         QStringLiteral("rescan TARGET         start a new network survey"),
                         [](CtlContext c) -> QCoro::Task<int> {
                             const bool ok = co_await ctlLink(c.args[0]).rescan();
                             co_return printConfirmed(ok, c.json(), c.args[0]);
                         }));

const CtlRegistrar saveRouterCommand(CtlCommand{
    QStringLiteral("save-router"),
    QStringLiteral(
        "save-router TARGET NETWORK   password from standard input (empty: open network)"),
    {},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        const QString password = readPassword();
        const bool ok = co_await ctlLink(c.args[0]).saveRouter(c.args[1], password);
        co_return printConfirmed(ok, c.json(), c.args[0]);
    }});

} // namespace
