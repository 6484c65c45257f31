#include "shell/dialogs.h"

#include "shell/modal_dialog.h"
#include "widgets/text_field.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace Dialogs {

QCoro::Task<bool> confirm(QWidget *over, QString title, QString text, QString cancel,
                          QString accept) {
    auto *dialog = new ModalDialog(over, title);
    dialog->setText(text);
    dialog->addButton(cancel, false);
    dialog->addButton(accept, true, true);
    const std::optional<QVariant> answer = co_await dialog->run();
    co_return answer && answer->toBool();
}

QCoro::Task<std::optional<bool>> confirmWithChoice(QWidget *over, QString title, QString text,
                                                   QString choice, bool checked, QString cancel,
                                                   QString accept) {
    auto *dialog = new ModalDialog(over, title);
    dialog->setText(text);
    auto *box = new QCheckBox(choice);
    box->setChecked(checked);
    dialog->setContent(box);
    QPushButton *no = dialog->addAction(cancel);
    QObject::connect(no, &QPushButton::clicked, dialog, [dialog] { dialog->finish(std::nullopt); });
    QPushButton *yes = dialog->addAction(accept, true);
    QObject::connect(yes, &QPushButton::clicked, dialog,
                     [dialog, box] { dialog->finish(QVariant(box->isChecked())); });
    dialog->setInitialFocus(yes);
    const std::optional<QVariant> answer = co_await dialog->run();
    if (!answer)
        co_return std::nullopt;
    co_return answer->toBool();
}

QCoro::Task<std::optional<QString>> askText(QWidget *over, TextQuestion question) {
    auto *dialog = new ModalDialog(over, question.title);
    auto *field = new TextField(question.label, question.hint);
    field->setText(question.text);
    field->lineEdit()->setInputMethodHints(question.inputHints);
    field->lineEdit()->setMaxLength(question.maxLength);
    dialog->setContent(field);
    dialog->setInitialFocus(field->lineEdit());
    QPushButton *cancel = dialog->addAction(question.cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { dialog->finish(std::nullopt); });
    QPushButton *accept = dialog->addAction(question.accept, true);
    const auto answer = [dialog, field] { dialog->finish(QVariant(field->text())); };
    QObject::connect(accept, &QPushButton::clicked, dialog, answer);
    QObject::connect(field, &TextField::submitted, dialog, answer);
    const std::optional<QVariant> value = co_await dialog->run();
    if (!value)
        co_return std::nullopt;
    co_return value->toString();
}

} // namespace Dialogs
