#pragma once

#include "link/link_router.h"
#include "qx7d_app.h"
#include "setup/network_picker.h"
#include "setup_page_probe.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/top_bar.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "widgets/password_field.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace std::chrono_literals;

// Types text the way an input method commits it; unlike key clicks this carries
// Hangul.
inline void commitText(QWidget *widget, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// A loopback port where nothing listens.
inline quint16 unusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// The form of the save command as the bridge receives it, spelled out from the UTF-8
// bytes without the code under test.
inline QString saveCommand(const QString &name, const QString &password) {
    return QStringLiteral("SW@W") + QString::fromLatin1(name.toUtf8().toHex().toUpper()) + u',' +
           QString::fromLatin1(password.toUtf8().toHex().toUpper()) + u'Z';
}

// The commands of a first contact with a bridge that lists `count` networks after
// one busy answer.
inline QStringList contactCommands(int count) {
    QStringList commands{"SR@VZ", "SR@L0Z", "SR@L0Z"};
    for (int i = 1; i < count; ++i)
        commands << QStringLiteral("SR@L%1Z").arg(i);
    commands << "SR@WZ";
    return commands;
}

// A window whose first screen stands for the home screen, a setup screen pushed over
// it, and one simulated bridge with a record of what it received. The new-bridge mode
// reaches the simulator through the access point setting, never 192.168.36.1.
class SetupFixture {
public:
    SetupFixture() {
        window = std::make_unique<QWidget>();
        window->resize(440, 780);
        stack = new ScreenStack(window.get());
        stack->resize(window->size());
        stack->push(new Screen(QStringLiteral("QX7D")));
        window->show();
    }

    ~SetupFixture() {
        window.reset();
        QTest::qWait(0);
    }

    // Starts the simulator (again) with these options, on `port` when given.
    bool startSim(const QStringList &arguments = {}, quint16 port = 0) {
        QStringList all = log.arguments();
        if (port)
            all << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:%1").arg(port);
        if (!sim.start(all + arguments))
            return false;
        address = sim.address();
        return true;
    }

    // Opens the screen: in new-bridge mode (no ip) at the simulator's address through
    // the access point setting, or for the registered bridge at ip.
    SetupPage *open(std::optional<QString> ip = std::nullopt) {
        // With an address the setting must not matter: it then points where nothing
        // listens.
        const QString accessPoint = ip ? QStringLiteral("127.0.0.1:%1").arg(unusedPort()) : address;
        qputenv("QX7D_SETUP_ADDRESS", accessPoint.toUtf8());
        page = new SetupPage(router, std::move(ip));
        stack->push(page);
        return page;
    }

    // Presses "다음" in new-bridge mode (the other mode starts by itself) and waits
    // for the first contact to end.
    bool contact() {
        if (page->isNewBridge())
            QTest::mouseClick(probe().instructions()->nextButton(), Qt::LeftButton);
        return idle() && page->state().contacted;
    }

    bool idle(int timeoutMs = 10000) {
        return QTest::qWaitFor([this] { return page && !page->state().busy; }, timeoutMs);
    }

    SetupPageProbe probe() const { return SetupPageProbe(page); }
    SetupForm *form() const { return probe().form(); }
    NetworkPicker *picker() const { return form()->picker(); }
    QLineEdit *nameEdit() const { return form()->nameField()->lineEdit(); }
    QLineEdit *passwordEdit() const { return form()->passwordField()->lineEdit(); }

    // Chooses the drop-down item with this value as a person does with the keys: Home,
    // then Down until it is reached.
    bool choose(const QString &value) {
        const int index = picker()->findData(value);
        if (index < 0)
            return false;
        QTest::keyClick(picker(), Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(picker(), Qt::Key_Down);
        return page->state().selected == value && picker()->currentIndex() == index;
    }

    bool visible(QWidget *w) const { return w && w->isVisibleTo(page); }

    // The fixture's own, with a short wait between two busy answers of a survey.
    std::shared_ptr<LinkRouter> router = LinkRouter::make({.routersBusyWait = 10ms});
    std::unique_ptr<QWidget> window;
    ScreenStack *stack;
    QPointer<SetupPage> page;
    SimProcess sim;
    SimRequestLog log;
    QString address;
};
