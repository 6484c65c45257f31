/*
 * Builds a modal list with one checkable row per candidate and waits in a coroutine for the
 * answer. Row numbers, not devices, travel through the dialog's QVariant answer, and choose()
 * turns them back into devices by position, so row i must stand for candidates[i] while the dialog
 * is open. An absent answer means cancelled and becomes an empty list.
 */
#include "sequence_screen/sequence_add_dialog.h"

#include "shell/modal_dialog.h"
#include "style/shown_text.h"
#include "style/theme.h"

#include <QListWidget>
#include <QPushButton>

namespace SequenceAddDialog {

QCoro::Task<QList<SavedDevicePtr>> choose(QWidget *over, QList<SavedDevicePtr> candidates) {
    auto *dialog = new ModalDialog(over, QStringLiteral("기기 추가"));
    dialog->setText(QStringLiteral("전원 순서에 넣을 기기를 고르세요. 맨 뒤에 차례로 들어갑니다."));
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("sequenceCandidates"));
    list->setAccessibleName(QStringLiteral("저장된 기기"));
    list->setAccessibleDescription(QStringLiteral("Space로 고르고 Enter로 넣습니다."));
    const auto &r = Theme::roles();
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; "
                                       "color: %1; } QListWidget::item { padding: 10px 4px; } "
                                       "QListWidget::item:selected { background: %2; color: %1; }")
                            .arg(r.onSurface.name(), r.surfaceContainerHighest.name()));
    for (const SavedDevicePtr &d : candidates) {
        auto *row = new QListWidgetItem(shownText(d->title()) + QStringLiteral("  ·  ") + d->ip);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        row->setData(Qt::AccessibleTextRole, shownText(d->title()) + QStringLiteral(", ") + d->ip);
        list->addItem(row);
    }
    // Gives picked() a row to fall back on, so Enter pressed at once adds the first candidate.
    list->setCurrentRow(0);
    // Room for at most five rows of 44 pixels: 3 candidates ask for 132, 8 ask for 220.
    list->setMinimumHeight(qMin(int(candidates.size()), 5) * 44);
    dialog->setContent(list);
    dialog->setInitialFocus(list);

    // The checked rows, or the chosen one when none is checked.
    const auto picked = [list] {
        QList<int> rows;
        // Walking from the top keeps the candidates' order, whatever order the boxes were checked
        // in.
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                rows.append(i);
        }
        if (rows.isEmpty() && list->currentRow() >= 0)
            rows.append(list->currentRow());
        QVariantList values;
        for (int row : rows)
            values.append(row);
        return QVariant(values);
    };
    QPushButton *cancel = dialog->addAction(QStringLiteral("취소"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { dialog->finish(std::nullopt); });
    QPushButton *add = dialog->addAction(QStringLiteral("추가"), true);
    QObject::connect(add, &QPushButton::clicked, dialog,
                     [dialog, picked] { dialog->finish(picked()); });
    QObject::connect(list, &QListWidget::activated, dialog,
                     [dialog, picked] { dialog->finish(picked()); });

    // The coroutine is suspended here while the person chooses; candidates was taken by value, so
    // the list is still there afterwards.
    const std::optional<QVariant> answer = co_await dialog->run();
    QList<SavedDevicePtr> chosen;
    if (!answer)
        co_return chosen;
    // value() gives a null pointer for a row outside the list, and removeAll() below drops it.
    for (const QVariant &row : answer->toList())
        chosen.append(candidates.value(row.toInt()));
    chosen.removeAll(nullptr);
    co_return chosen;
}

} // namespace SequenceAddDialog
