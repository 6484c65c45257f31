/*
 * Keeps the screens as pages whose index is their place in the stack, the last page being the top.
 * Pushing and closing both finish in _showTop(), which shows the last page and puts the focus back
 * where it was in it. A closed screen settles its outcome at once but is deleted later, from the
 * event loop.
 */
#include "shell/screen_stack.h"

#include "shell/screen.h"
#include "shell/top_bar.h"

#include <QKeyEvent>
#include <QToolButton>

ScreenStack::ScreenStack(QWidget *parent) : QStackedWidget(parent) {}

void ScreenStack::push(Screen *screen) {
    const bool over = count() > 0;
    addWidget(screen);
    screen->topBar()->setBackVisible(over);
    connect(screen->topBar(), &TopBar::backRequested, this, [this, screen] {
        if (top() == screen)
            pop();
    });
    _showTop();
}

QCoro::Task<void> ScreenStack::pushAndWait(Screen *screen) {
    push(screen);
    co_await screen->closed();
}

void ScreenStack::pop() {
    if (count() > 1)
        _close(top());
}

void ScreenStack::popToFirst() {
    while (count() > 1)
        _close(top());
}

void ScreenStack::close(Screen *screen) {
    // The index is -1 for a screen not in the stack, including one already closed, and 0 for the
    // first; both are refused.
    const int at = indexOf(screen);
    if (at > 0)
        _close(screen);
}

Screen *ScreenStack::top() const {
    return qobject_cast<Screen *>(widget(count() - 1));
}

Screen *ScreenStack::first() const {
    return qobject_cast<Screen *>(widget(0));
}

void ScreenStack::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && count() > 1 && top()->closesOnEscape()) {
        pop();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

void ScreenStack::_close(Screen *screen) {
    // Removal comes first so that top() already names the next screen. It leaves the parent
    // unchanged, hence the explicit hide and delete.
    removeWidget(screen);
    screen->hide();
    screen->_markClosed();
    screen->deleteLater();
    _showTop();
}

void ScreenStack::_showTop() {
    Screen *s = top();
    if (!s)
        return;
    setCurrentWidget(s);
    // A screen remembers its last focused child even while another screen holds the focus.
    if (QWidget *focus = s->focusWidget())
        focus->setFocus();
    else
        s->setFocus();
}
