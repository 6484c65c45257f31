#pragma once

#include "device_store.h"
#include "home/home_page.h"
#include "shell/modal_dialog.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "temp_app_data.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <memory>

// A home screen in a window with its own APPDATA, for the find flows' tests on the
// offscreen platform. Its poll timer is too slow to interfere unless asked for.
struct FindFixture {
    std::unique_ptr<TempAppData> appData = std::make_unique<TempAppData>();
    std::unique_ptr<ScreenStack> stack;
    QPointer<HomePage> home;

    bool make(std::chrono::milliseconds pollInterval = std::chrono::hours(1)) {
        stack = std::make_unique<ScreenStack>();
        stack->resize(440, 780);
        home = new HomePage(std::make_shared<DeviceStore>(), stack.get(), pollInterval);
        stack->push(home);
        stack->show();
        return QTest::qWaitForWindowExposed(stack.get()) &&
               QTest::qWaitFor([this] { return home->state().loaded && !home->state().polling; },
                               5000);
    }

    ModalDialog *dialog() const { return ModalDialog::openOver(stack.get()); }

    static QPushButton *button(QWidget *dialog, const QString &label) {
        for (auto *b : dialog->findChildren<QPushButton *>())
            if (b->text() == label)
                return b;
        return nullptr;
    }

    // Types the text into the focused field the way an input method commits it (QTest's
    // key clicks cannot carry every character).
    static void type(const QString &text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
    }

    QString message() const { return home->snackbar()->text(); }
};

// A loopback address where nothing listens.
inline QString closedAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}
