// A computer's whole setup in one file (export) and brought into another (import), as
// "설정 내보내기" and "설정 가져오기" do in the application.

#include "console.h"
#include "ctl_command.h"
#include "registry/device_store.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_tasks.h"
#include "transfer/transfer_export.h"
#include "transfer/transfer_import.h"
#include "visible_text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

namespace {

QString actionWord(TransferImport::Action action) {
    switch (action) {
    case TransferImport::Action::Add:
        return QStringLiteral("add");
    case TransferImport::Action::Replace:
        return QStringLiteral("replace");
    case TransferImport::Action::Same:
        return QStringLiteral("same");
    case TransferImport::Action::Refuse:
        return QStringLiteral("refuse");
    case TransferImport::Action::Keep:
        break;
    }
    return QStringLiteral("keep");
}

QString dash(const QString &text) {
    return text.isEmpty() ? QStringLiteral("-") : visibleText(text);
}

QString channelNumbers(qint64 mask) {
    QStringList numbers;
    for (int i = 0; i < 8; ++i) {
        if (mask & (qint64(1) << i))
            numbers.append(QString::number(i + 1));
    }
    return numbers.join(QStringLiteral(", "));
}

QJsonArray channelArray(qint64 mask) {
    QJsonArray numbers;
    for (int i = 0; i < 8; ++i) {
        if (mask & (qint64(1) << i))
            numbers.append(i + 1);
    }
    return numbers;
}

// What an added or replaced bridge's locks become: for an added one the locks it gets,
// for a replaced one what changes.
QStringList lockNotes(const TransferImport::Bridge &b) {
    QStringList notes;
    const bool replace = b.action == TransferImport::Action::Replace;
    const TransferImport::Locks before = replace ? b.locksBefore : TransferImport::Locks{};
    if (b.locks.locked && !before.locked)
        notes.append(QStringLiteral("(unit locked)"));
    else if (!b.locks.locked && before.locked)
        notes.append(QStringLiteral("(unit lock lifted)"));
    if (b.locks.channels && b.locks.channels != before.channels)
        notes.append(QStringLiteral("(channels %1 locked)").arg(channelNumbers(b.locks.channels)));
    else if (!b.locks.channels && before.channels)
        notes.append(QStringLiteral("(channel locks lifted)"));
    return notes;
}

const QString kControl = QStringLiteral("a control character in its address or name");

// The plan, one line per bridge and per other part; never a relay key.
void printPlan(const TransferImport::Plan &plan, bool json) {
    if (json) {
        QJsonArray bridges;
        for (const TransferImport::Bridge &b : plan.bridges) {
            QJsonObject o{{QStringLiteral("action"), actionWord(b.action)},
                          {QStringLiteral("title"), b.bridge.title()},
                          {QStringLiteral("ip"), b.bridge.ip},
                          {QStringLiteral("name"), b.bridge.name}};
            if (b.saved && b.action == TransferImport::Action::Replace)
                o.insert(QStringLiteral("replaces"), b.saved->title());
            if (b.saved && b.action == TransferImport::Action::Same)
                o.insert(QStringLiteral("sameAs"), b.saved->title());
            if (b.action == TransferImport::Action::Refuse)
                o.insert(QStringLiteral("refused"), QStringLiteral("control-character"));
            if (b.action == TransferImport::Action::Add ||
                b.action == TransferImport::Action::Replace) {
                o.insert(QStringLiteral("locked"), b.locks.locked);
                o.insert(QStringLiteral("lockedChannels"), channelArray(b.locks.channels));
            }
            bridges.append(o);
        }
        QJsonObject o{{QStringLiteral("bridges"), bridges}};
        if (plan.sequence)
            o.insert(QStringLiteral("sequence"), *plan.sequence);
        if (plan.sequenceRefused)
            o.insert(QStringLiteral("sequenceRefused"), plan.sequenceRefused);
        if (plan.schedules)
            o.insert(QStringLiteral("schedules"),
                     QJsonObject{{QStringLiteral("added"), plan.schedulesAdded},
                                 {QStringLiteral("replaced"), plan.schedulesReplaced},
                                 {QStringLiteral("kept"), plan.schedulesKept},
                                 {QStringLiteral("refused"), plan.schedulesRefused}});
        if (plan.options) {
            o.insert(QStringLiteral("bridgeOptions"), *plan.options);
            o.insert(QStringLiteral("bridgeOptionsLeftOut"), plan.optionsLeftOut);
            o.insert(QStringLiteral("bridgeOptionsRefused"), plan.optionsRefused);
        }
        if (!plan.settings.isEmpty())
            o.insert(QStringLiteral("settings"), QJsonArray::fromStringList(plan.settings));
        ctlJson(o);
        return;
    }
    for (const TransferImport::Bridge &b : plan.bridges) {
        QStringList fields{actionWord(b.action), visibleText(b.bridge.title()), dash(b.bridge.ip),
                           dash(b.bridge.name)};
        switch (b.action) {
        case TransferImport::Action::Replace:
            if (b.saved && b.saved->title() != b.bridge.title())
                fields.append(QStringLiteral("(now ") + visibleText(b.saved->title()) + u')');
            fields.append(lockNotes(b));
            break;
        case TransferImport::Action::Add:
            fields.append(lockNotes(b));
            break;
        case TransferImport::Action::Same:
            fields.append(QStringLiteral("(as ") +
                          visibleText(b.saved ? b.saved->title() : QString()) +
                          QStringLiteral(": saved once)"));
            break;
        case TransferImport::Action::Refuse:
            fields.append(u'(' + kControl + u')');
            break;
        case TransferImport::Action::Keep:
            break;
        }
        ctlOut(fields.join(u'\t'));
    }
    if (plan.sequence || plan.sequenceRefused) {
        QString line = QStringLiteral("sequence\t%1 in the file's order, then the others kept here")
                           .arg(ctlCount(plan.sequence.value_or(0), QStringLiteral("bridge")));
        if (plan.sequenceRefused)
            line += QStringLiteral("; %1 refused: ").arg(plan.sequenceRefused) + kControl;
        ctlOut(line);
    }
    if (plan.schedules) {
        QString line = QStringLiteral("schedules\t%1 added, %2 replaced, %3 kept")
                           .arg(plan.schedulesAdded)
                           .arg(plan.schedulesReplaced)
                           .arg(plan.schedulesKept);
        if (plan.schedulesRefused)
            line += QStringLiteral("; %1 refused: a control character in its bridge's address "
                                   "or name")
                        .arg(plan.schedulesRefused);
        ctlOut(line);
    }
    if (plan.options) {
        QString line = QStringLiteral("bridge options\t%1 from the file")
                           .arg(ctlCount(*plan.options, QStringLiteral("bridge")));
        if (plan.optionsLeftOut)
            line += QStringLiteral("; %1 left out, for bridges the file does not bring (this "
                                   "computer's stay as they are)")
                        .arg(plan.optionsLeftOut);
        if (plan.optionsRefused)
            line += QStringLiteral("; %1 refused: ").arg(plan.optionsRefused) + kControl;
        ctlOut(line);
    }
    if (!plan.settings.isEmpty())
        ctlOut(QStringLiteral("settings\t") +
               visibleText(plan.settings.join(QStringLiteral(", "))));
}

// Asked at a terminal; refused without --yes elsewhere.
int confirmImport(const CtlContext &c) {
    if (c.flags.contains(QStringLiteral("--yes")))
        return CtlOk;
    if (!ctlInputIsTerminal()) {
        ctlErr(QStringLiteral("qx7dctl: nothing imported; add --yes when standard input is not a "
                              "terminal"));
        return CtlUsage;
    }
    std::fputs("Import this into the computer's setup? [y/N] ", stderr);
    std::fflush(stderr);
    const QByteArray answer = ctlReadLine(16).trimmed().toLower();
    if (answer == "y" || answer == "yes")
        return CtlOk;
    ctlErr(QStringLiteral("qx7dctl: nothing imported"));
    return CtlNoAnswer;
}

const CtlRegistrar exportCommand(CtlCommand{
    QStringLiteral("export"),
    QStringLiteral("export FILE"),
    {},
    1,
    1,
    [](CtlContext c) -> QCoro::Task<int> {
        const QString path = QFileInfo(c.args[0]).absoluteFilePath();
        const TransferExport::Gathered gathered = co_await TransferExport::gather();
        if (!gathered.failure.isEmpty()) {
            ctlErr(QStringLiteral("qx7dctl: nothing exported: ") + gathered.failure);
            co_return CtlNoAnswer;
        }
        for (const QString &skipped : gathered.skipped)
            ctlErr(QStringLiteral("qx7dctl: left out: ") + skipped +
                   QStringLiteral(" does not hold settings"));
        // Said before the file exists: whoever gets it can switch the bridges.
        if (gathered.keys > 0)
            ctlErr(QStringLiteral("qx7dctl: the file holds the bridges' relay keys (%1 of %2): "
                                  "keep it like a password")
                       .arg(gathered.keys)
                       .arg(gathered.content.devices.size()));
        const Result<void> written =
            co_await TransferExport::write(path, TransferFile::encode(gathered.content));
        if (!written) {
            ctlErr(QStringLiteral("qx7dctl: not written: ") + written.why() + QStringLiteral(" (") +
                   visibleText(path) + u')');
            co_return CtlNoAnswer;
        }
        if (c.json()) {
            QJsonArray parts;
            for (const TransferFile::Part &part : TransferFile::besideParts()) {
                if (gathered.content.*part.field)
                    parts.append(part.fileName);
            }
            ctlJson(QJsonObject{{QStringLiteral("file"), path},
                                {QStringLiteral("bridges"), gathered.content.devices.size()},
                                {QStringLiteral("files"), parts}});
        } else {
            QStringList parts{ctlCount(gathered.content.devices.size(), QStringLiteral("bridge"))};
            for (const TransferFile::Part &part : TransferFile::besideParts()) {
                if (gathered.content.*part.field)
                    parts.append(part.fileName);
            }
            ctlOut(visibleText(path) + u'\t' + parts.join(QStringLiteral(", ")));
        }
        co_return CtlOk;
    },
    {},
    QStringLiteral("Writes the saved bridges with their relay keys, the power sequence,\n"
                   "the schedules, the bridges' options and the settings into one file,\n"
                   "readable by its owner only: keep it like a password.")});

const CtlRegistrar importCommand(CtlCommand{
    QStringLiteral("import"),
    QStringLiteral("import FILE [--yes]"),
    {QStringLiteral("--yes")},
    1,
    1,
    [](CtlContext c) -> QCoro::Task<int> {
        const TransferFile::Decoded decoded = TransferFile::read(c.args[0]);
        if (!decoded.content) {
            ctlErr(QStringLiteral("qx7dctl: not imported: ") + visibleText(c.args[0]) +
                   QStringLiteral(": ") + TransferFile::reason(decoded));
            co_return CtlNoAnswer;
        }
        auto store = std::make_shared<DeviceStore>();
        co_await store->load();
        printPlan(co_await TransferImport::preview(*decoded.content, store->devices()), c.json());
        if (const int asked = confirmImport(c); asked != CtlOk)
            co_return asked;
        const TransferImport::Outcome outcome = co_await TransferImport::apply(
            *decoded.content, store, ScheduleTasks::Settings::here());
        for (const QString &failure : outcome.failures)
            ctlErr(QStringLiteral("qx7dctl: not written: ") + visibleText(failure));
        if (!outcome.scheduler.isEmpty())
            ctlErr(QStringLiteral("qx7dctl: imported, but the computer's scheduler: ") +
                   visibleText(outcome.scheduler));
        co_return outcome.ok() ? CtlOk : CtlNoAnswer;
    },
    {},
    QStringLiteral("Brings an exported setup in: shows what it adds, replaces and keeps,\n"
                   "then asks at a terminal; elsewhere it imports only with --yes.")});

} // namespace
