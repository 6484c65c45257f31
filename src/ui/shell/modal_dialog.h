#pragma once

#include "shell/outcome.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;

// A modal dialog over the whole window: a scrim, and a rounded panel with a title,
// content and action buttons. run() shows it and completes with the value it closed
// with, or none. A dismissable dialog also closes without a value on Escape or on a
// click outside its panel. The dialog deletes itself once closed.
class ModalDialog : public QWidget {
    Q_OBJECT
public:
    ModalDialog(QWidget *over, const QString &title);
    ~ModalDialog() override;

    void setText(const QString &text);
    void setContent(QWidget *content);
    // Adds an action button, left to right; pressing it closes the dialog with value.
    QPushButton *addButton(const QString &label, const QVariant &value, bool emphasised = false);
    // Adds an action button that does nothing by itself; its owner connects it.
    QPushButton *addAction(const QString &label, bool emphasised = false);
    void setDismissable(bool dismissable) { _dismissable = dismissable; }
    // The widget focused when the dialog opens.
    void setInitialFocus(QWidget *widget) { _initialFocus = widget; }

    QCoro::Task<std::optional<QVariant>> run();
    void finish(std::optional<QVariant> value);
    // Finished with or without a value; it is deleted soon after.
    bool isClosed() const { return _outcome.settled(); }

    // The dialog open over the given window, if any.
    static ModalDialog *openOver(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QFrame *_panel;
    QLabel *_title;
    QLabel *_text;
    QBoxLayout *_contentLayout;
    QBoxLayout *_actions;
    bool _dismissable = true;
    QPointer<QWidget> _initialFocus;
    QPointer<QWidget> _focusBefore;
    Outcome<QVariant> _outcome;
};
