// Runs the home screen's scan flow or add flow in the network namespace it was started
// in, on the offscreen platform, and prints what it saw as one JSON line, for the find
// tests. The store file is the one under APPDATA.
//
//   qx7d-find-runner --scan [--poll-ms N] [--try-closing] [--resolvers A,B]
//                    [--resolver-port P]
//   qx7d-find-runner --add TEXT
//
// Output for --scan:
//   {"shown", "title", "stillOpen" (after Escape and a click outside, with --try-closing),
//    "reports": [{"progress", "value", "maximum", "redraws"}] (one per redraw of the bar),
//    "redraws", "maximumAtClose", "batchesWhileShown", "savesWhileShown",
//    "saves": [[{"ip", "name", "version"}]] (the list after each save once it closed),
//    "message", "messageMs", "read": {"alert", "shown", "name"} (the message as a screen
//    reader has it), "batchesAfterClose"}
// For --add: {"shown", "message", "messageMs", "read", "batchesAfterClose"}.
//
// Like the scan runner it refuses to run outside a namespace made by the tests, and its
// resolver fallback points at loopback unless told otherwise.

#include "find/scan_dialog.h"
#include "fixture_namespace.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/link_router.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "scan/lan_scan_settings.h"
#include "scan_dialog_probe.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "snackbar_probe.h"

#include <QAccessible>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

QJsonArray devicesOf(const DeviceStore &store) {
    QJsonArray devices;
    for (const SavedDevicePtr &d : store.devices())
        devices.append(QJsonObject{{QStringLiteral("ip"), d->ip},
                                   {QStringLiteral("name"), d->name},
                                   {QStringLiteral("version"), d->version}});
    return devices;
}

// Runs a function when the watched widget is hidden.
class HideWatch : public QObject {
public:
    explicit HideWatch(std::function<void()> onHide) : _onHide(std::move(onHide)) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Hide && _onHide)
            std::exchange(_onHide, {})();
        return false;
    }

private:
    std::function<void()> _onHide;
};

// The message on show, its time, and what a screen reader reads of it.
void addMessage(QJsonObject &out, HomePage *home) {
    Snackbar *bar = home->snackbar();
    out.insert(QStringLiteral("message"), bar->text());
    out.insert(QStringLiteral("messageMs"), SnackbarProbe(bar).durationMs());
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(bar);
    out.insert(QStringLiteral("read"),
               QJsonObject{{QStringLiteral("alert"), read->role() == QAccessible::AlertMessage},
                           {QStringLiteral("shown"), !read->state().invisible},
                           {QStringLiteral("name"), read->text(QAccessible::Name)}});
}

QJsonObject runScan(HomePage *home, QWidget *window, bool tryClosing) {
    const HomePageProbe probe(home);
    QJsonObject out;
    QJsonArray saves;
    QJsonArray reports;
    bool closed = false;
    int savesWhileShown = 0;
    int batchesAtClose = 0;
    const QMetaObject::Connection onSave =
        QObject::connect(&home->store(), &DeviceStore::changed, home, [&] {
            if (closed)
                saves.append(devicesOf(home->store()));
            else
                ++savesWhileShown;
        });

    auto flow = home->scan();
    auto *dialog = qobject_cast<ScanDialog *>(ModalDialog::openOver(window));
    out.insert(QStringLiteral("shown"), dialog != nullptr);
    if (!dialog) {
        QObject::disconnect(onSave);
        return out;
    }
    out.insert(QStringLiteral("title"),
               dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text());
    const int batchesAtShow = probe.batches();
    QProgressBar *bar = dialog->bar();
    ScanDialogProbe(dialog).redraws(); // counted from the start
    // The dialog deletes itself once closed, and the connection goes with it.
    QObject::connect(dialog, &ScanDialog::redrawn, dialog, [&reports, dialog, bar] {
        reports.append(QJsonObject{{QStringLiteral("progress"), dialog->progress()},
                                   {QStringLiteral("value"), bar->value()},
                                   {QStringLiteral("maximum"), bar->maximum()},
                                   {QStringLiteral("redraws"), ScanDialogProbe(dialog).redraws()}});
    });
    HideWatch watch([&, dialog, bar] {
        closed = true;
        batchesAtClose = probe.batches();
        out.insert(QStringLiteral("maximumAtClose"), bar->maximum());
        out.insert(QStringLiteral("redraws"), ScanDialogProbe(dialog).redraws());
        out.insert(QStringLiteral("batchesWhileShown"), batchesAtClose - batchesAtShow);
    });
    dialog->installEventFilter(&watch);

    if (tryClosing) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        out.insert(QStringLiteral("stillOpen"), !dialog->isClosed() && dialog->isVisible());
    }

    QCoro::waitFor(flow);
    QObject::disconnect(onSave);
    out.insert(QStringLiteral("reports"), reports);
    out.insert(QStringLiteral("saves"), saves);
    out.insert(QStringLiteral("savesWhileShown"), savesWhileShown);
    addMessage(out, home);
    out.insert(QStringLiteral("batchesAfterClose"), probe.batches() - batchesAtClose);
    return out;
}

QJsonObject runAdd(HomePage *home, QWidget *window, const QString &text) {
    const HomePageProbe probe(home);
    QJsonObject out;
    auto flow = home->addByAddress();
    ModalDialog *dialog = ModalDialog::openOver(window);
    auto *edit = dialog ? dialog->findChild<QLineEdit *>() : nullptr;
    QPushButton *accept = nullptr;
    if (dialog) {
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("추가"))
                accept = b;
    }
    out.insert(QStringLiteral("shown"), edit && accept);
    if (!edit || !accept)
        return out;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
    const int batchesAtClose = probe.batches();
    QTest::mouseClick(accept, Qt::LeftButton);
    QCoro::waitFor(flow);
    addMessage(out, home);
    out.insert(QStringLiteral("batchesAfterClose"), probe.batches() - batchesAtClose);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption scan(QStringLiteral("scan"));
    const QCommandLineOption add(QStringLiteral("add"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption pollMs(QStringLiteral("poll-ms"), {}, QStringLiteral("N"),
                                    QStringLiteral("3600000"));
    const QCommandLineOption tryClosing(QStringLiteral("try-closing"));
    const QCommandLineOption resolvers(QStringLiteral("resolvers"), {}, QStringLiteral("A,B"));
    const QCommandLineOption resolverPort(QStringLiteral("resolver-port"), {},
                                          QStringLiteral("PORT"));
    parser.addOptions({scan, add, pollMs, tryClosing, resolvers, resolverPort});
    parser.process(app);

    if (!insideFixtureNamespace()) {
        std::fputs("qx7d-find-runner: refusing to scan outside a test network namespace\n", stderr);
        return 3;
    }
    if (parser.isSet(scan) == parser.isSet(add)) {
        std::fputs("qx7d-find-runner: give --scan or --add TEXT\n", stderr);
        return 2;
    }

    LanScanSettings &settings = LanScanSettings::current();
    settings = LanScanSettings{};
    settings.resolvers = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
    if (parser.isSet(resolvers))
        settings.resolvers = parser.value(resolvers).split(u',', Qt::SkipEmptyParts);
    if (parser.isSet(resolverPort))
        settings.resolverPort = quint16(parser.value(resolverPort).toUInt());

    // A run that hangs fails instead of holding the test until its own time-out.
    QTimer::singleShot(60000, &app, [] {
        std::fputs("qx7d-find-runner: no end after 60 s\n", stderr);
        std::_Exit(4);
    });

    Qx7dApp::setUp(app);
    ScreenStack stack;
    stack.resize(440, 780);
    const auto store = std::make_shared<DeviceStore>();
    BridgeMonitor::Times times;
    times.listEvery = std::chrono::milliseconds(parser.value(pollMs).toInt());
    BridgeMonitor monitor(store, LinkRouter::make(), times);
    auto *home = new HomePage(store, &monitor, &stack);
    stack.push(home);
    stack.show();
    if (!QTest::qWaitForWindowExposed(&stack) ||
        !QTest::qWaitFor([home] { return home->state().loaded && !HomePageProbe(home).polling(); },
                         10000)) {
        std::fputs("qx7d-find-runner: the home screen did not load\n", stderr);
        return 4;
    }

    const QJsonObject out = parser.isSet(scan) ? runScan(home, &stack, parser.isSet(tryClosing))
                                               : runAdd(home, &stack, parser.value(add));
    // The refresh that ends a flow runs to its end too, so that nothing is left in flight.
    if (!QTest::qWaitFor([home] { return !HomePageProbe(home).polling(); }, 15000))
        std::fputs("qx7d-find-runner: the last refresh did not end\n", stderr);
    const QByteArray line = QJsonDocument(out).toJson(QJsonDocument::Compact) + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    return 0;
}
