#include "sequence/sequence_list.h"

#include "sequence/sequence_row_delegate.h"
#include "style/shown_text.h"

#include <QDropEvent>
#include <QKeyEvent>

namespace {

// Which bridge a row shows: its place in the list given last.
constexpr int kBridgeRole = Qt::UserRole + 100;

QString detailLine(const SavedDevice &d) {
    QString line = d.ip;
    if (!d.nick.isEmpty() && !d.name.isEmpty())
        line += QStringLiteral(" · ") + d.name;
    return shownText(line);
}

} // namespace

SequenceList::SequenceList(QWidget *parent) : QListWidget(parent) {
    setItemDelegate(new SequenceRowDelegate(this));
    setStyleSheet(SequenceRowDelegate::listStyleSheet());
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("전원 순서 목록"));
    setAccessibleDescription(QStringLiteral(
        "켤 때 위에서부터 차례로 켭니다. Ctrl과 위아래 화살표로 옮기고 Delete로 뺍니다."));
}

QString SequenceList::accessibleRowText(const SavedDevice &device, int place) {
    return QStringLiteral("%1번, %2, %3").arg(place).arg(shownText(device.title()), device.ip);
}

void SequenceList::setBridges(const QList<SavedDevicePtr> &bridges) {
    const SavedDevicePtr chosen = currentBridge();
    _bridges = bridges;
    while (count() > bridges.size())
        delete takeItem(count() - 1);
    while (count() < bridges.size())
        addItem(new QListWidgetItem);
    for (int i = 0; i < bridges.size(); ++i) {
        const SavedDevice &d = *bridges.at(i);
        QListWidgetItem *row = item(i);
        row->setData(Qt::DisplayRole, shownText(d.title()));
        row->setData(SequenceRowDelegate::DetailRole, detailLine(d));
        row->setData(SequenceRowDelegate::NumberRole, i + 1);
        row->setData(Qt::AccessibleTextRole, accessibleRowText(d, i + 1));
        row->setData(kBridgeRole, i);
    }
    const int row = chosen ? int(bridges.indexOf(chosen)) : -1;
    if (row >= 0)
        setCurrentRow(row);
    else if (count() > 0 && currentRow() < 0)
        setCurrentRow(0);
}

SavedDevicePtr SequenceList::currentBridge() const {
    const QListWidgetItem *row = currentItem();
    if (!row)
        return nullptr;
    return _bridges.value(row->data(kBridgeRole).toInt());
}

void SequenceList::moveCurrent(int by) {
    const int from = currentRow();
    const int to = from + by;
    if (from < 0 || to < 0 || to >= _bridges.size())
        return;
    QList<SavedDevicePtr> order = _bridges;
    order.move(from, to);
    emit reorderRequested(order);
}

void SequenceList::removeCurrent() {
    const SavedDevicePtr chosen = currentBridge();
    if (!chosen)
        return;
    QList<SavedDevicePtr> order = _bridges;
    order.removeOne(chosen);
    emit reorderRequested(order);
}

void SequenceList::keyPressEvent(QKeyEvent *event) {
    const bool moving = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (moving && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        moveCurrent(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        removeCurrent();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void SequenceList::dropEvent(QDropEvent *event) {
    QListWidget::dropEvent(event);
    // The rows are where the drop put them; the order they show is the order asked for.
    QList<SavedDevicePtr> order;
    for (int i = 0; i < count(); ++i)
        order.append(_bridges.value(item(i)->data(kBridgeRole).toInt()));
    order.removeAll(nullptr);
    if (order != _bridges) {
        const SavedDevicePtr moved = currentBridge();
        emit reorderRequested(order);
        if (moved)
            setCurrentRow(int(_bridges.indexOf(moved)));
    }
}
