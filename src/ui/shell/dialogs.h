#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// A question with one line of text for an answer.
struct TextQuestion {
    QString title;
    QString label;  // the field's label
    QString hint;   // shown in the empty field
    QString text;   // the field's text when the dialog opens
    QString accept; // the emphasised button, which closes the dialog with the text
    QString cancel = QStringLiteral("취소");
    Qt::InputMethodHints inputHints = Qt::ImhNone;
    int maxLength = 32767;
};

// The dialogs the screens ask with, over the window of `over`. Each completes when the
// person has closed it; the screen that asked may be gone by then (test it).
namespace Dialogs {

// True only when the person chose `accept`; cancel, Escape and a click outside give
// false.
QCoro::Task<bool> confirm(QWidget *over, QString title, QString text, QString cancel,
                          QString accept);

// As confirm(), with a check box under the text (choice, checked to begin with when
// checked): none for cancel, Escape or a click outside; otherwise whether the box was
// checked when the person chose accept.
QCoro::Task<std::optional<bool>> confirmWithChoice(QWidget *over, QString title, QString text,
                                                   QString choice, bool checked, QString cancel,
                                                   QString accept);

// The field's text, as typed, when the person chose the accept button or pressed Enter
// in the field; none for cancel, Escape or a click outside.
QCoro::Task<std::optional<QString>> askText(QWidget *over, TextQuestion question);

} // namespace Dialogs
