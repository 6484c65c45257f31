#pragma once

#include "shell/screen.h"
#include "shell/screen_stack.h"

#include <QTest>
#include <QWidget>
#include <memory>

// A shown window the size of the application's, holding a screen stack whose first
// screen is a plain "QX7D" screen: where tests put screens and dialogs.
class StackWindow {
public:
    StackWindow() : window(std::make_unique<QWidget>()) {
        window->resize(440, 780);
        stack = new ScreenStack(window.get());
        stack->resize(window->size());
        stack->push(new Screen(QStringLiteral("QX7D")));
        window->show();
    }

    bool exposed() const { return QTest::qWaitForWindowExposed(window.get()); }

    std::unique_ptr<QWidget> window;
    ScreenStack *stack = nullptr;
};
