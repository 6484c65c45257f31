#pragma once

#include "shell/outcome.h"

#include <QCoroTask>
#include <QWidget>

class QVBoxLayout;
class ScreenStack;
class Snackbar;
class TopBar;

// One screen of the application: a top bar over a body, with transient messages at
// its bottom. Screens live in a ScreenStack, which closes and deletes them.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(const QString &title, QWidget *parent = nullptr);
    ~Screen() override;

    TopBar *topBar() const { return _topBar; }
    void setBody(QWidget *body);
    // A strip under the top bar, above the body (something under way, with its action).
    void addBanner(QWidget *banner);
    // Makes the body an area that scrolls up and down, holding one column centred in it,
    // at most maxWidth wide, with margins around it. Returns the column to fill.
    QWidget *setColumnBody(const QMargins &margins, int maxWidth = 520);
    QWidget *body() const { return _body; }

    // Shows a transient message at the bottom of the screen for the given time.
    void showMessage(const QString &text, int durationMs);
    Snackbar *snackbar();

    // Whether the Escape key and the back control may close this screen.
    virtual bool closesOnEscape() const { return true; }

    // The stack holding this screen, or none before it is pushed.
    ScreenStack *stack() const;
    bool isClosed() const { return _closed.settled(); }
    // Completes once the screen has been closed or destroyed.
    QCoro::Task<std::optional<bool>> closed() const { return _closed.wait(); }

signals:
    // The stack has closed the screen, just now (it is deleted from the event loop): what
    // the screen asked of others for as long as it is shown ends here.
    void leftStack();

private:
    friend class ScreenStack;
    void _markClosed() {
        _closed.settle(true);
        emit leftStack();
    }

    QVBoxLayout *_layout;
    TopBar *_topBar;
    QWidget *_body = nullptr;
    Snackbar *_snackbar = nullptr;
    Outcome<bool> _closed;
};
