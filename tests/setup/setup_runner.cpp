// Walks the setup screen through a new bridge at the access point's real address, on
// the offscreen platform, in the network namespace it was started in, and prints the
// outcome as one JSON line for the namespace test.
//
//   qx7d-setup-runner [--network NAME]   password on standard input (one line)
//
// It presses "다음", chooses NAME (the preselected network without it), types the
// password, presses "저장하고 연결" and prints
//   {"address", "contacted", "networks", "selected", "saved", "message", "messageBad"}
// The password is never printed.
//
// It refuses to run anywhere but in a namespace made by the tests, so that nothing it
// does can reach 192.168.36.1 on a real network.

#include "link/link_router.h"
#include "link/setup_settings.h"
#include "qx7d_app.h"
#include "setup/network_picker.h"
#include "setup/setup_form.h"
#include "setup/setup_instructions.h"
#include "setup/setup_page.h"
#include "setup_page_probe.h"
#include "shell/screen_stack.h"
#include "widgets/password_field.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>

namespace {

// True only inside a network namespace that the tests made (named "qx7s...").
bool inTestNamespace() {
    struct stat own {};
    if (stat("/proc/self/ns/net", &own) != 0)
        return false;
    const QDir named(QStringLiteral("/run/netns"));
    for (const QString &name : named.entryList({QStringLiteral("qx7s*")}, QDir::Files)) {
        struct stat entry {};
        if (stat(QFile::encodeName(named.filePath(name)).constData(), &entry) == 0 &&
            entry.st_ino == own.st_ino && entry.st_dev == own.st_dev)
            return true;
    }
    return false;
}

// Runs the event loop until the screen is no longer busy, for at most a minute.
bool waitIdle(const SetupPage *page) {
    const QDeadlineTimer deadline(60000);
    while (page->state().busy && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !page->state().busy;
}

QJsonObject outcome(const SetupPage *page) {
    const SetupState &s = page->state();
    return QJsonObject{
        {QStringLiteral("address"), SetupSettings::accessPointAddress()},
        {QStringLiteral("contacted"), s.contacted},
        {QStringLiteral("networks"), QJsonArray::fromStringList(s.networks)},
        {QStringLiteral("selected"), s.selected ? QJsonValue(*s.selected) : QJsonValue()},
        {QStringLiteral("saved"), s.saved},
        {QStringLiteral("message"), s.message ? QJsonValue(*s.message) : QJsonValue()},
        {QStringLiteral("messageBad"), s.messageBad},
    };
}

int run(const QString &network, const QString &password) {
    QWidget window;
    window.resize(440, 780);
    auto *stack = new ScreenStack(&window);
    stack->resize(window.size());
    stack->push(new Screen(QStringLiteral("QX7D")));
    auto *page = new SetupPage(LinkRouter::make());
    stack->push(page);
    window.show();
    const SetupPageProbe probe(page);

    probe.instructions()->nextButton()->click();
    if (waitIdle(page) && page->state().contacted) {
        NetworkPicker *picker = probe.form()->picker();
        if (!network.isEmpty() && picker->findData(network) >= 0) {
            picker->setCurrentIndex(picker->findData(network));
            emit picker->activated(picker->currentIndex());
        }
        probe.form()->passwordField()->lineEdit()->insert(password);
        probe.form()->saveButton()->click();
        waitIdle(page);
    }
    const QByteArray line = QJsonDocument(outcome(page)).toJson(QJsonDocument::Compact) + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The real default, which is what this runner is for.
    qunsetenv("QX7D_SETUP_ADDRESS");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption network(QStringLiteral("network"), {}, QStringLiteral("NAME"));
    parser.addOption(network);
    parser.process(app);

    if (!inTestNamespace()) {
        std::fputs("qx7d-setup-runner: refusing to run outside a test network namespace\n", stderr);
        return 3;
    }
    std::string secret;
    std::getline(std::cin, secret);
    Qx7dApp::setUp(app);
    return run(parser.value(network), QString::fromStdString(secret));
}
