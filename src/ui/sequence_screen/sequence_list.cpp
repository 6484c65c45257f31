/*
 * Shows the entries as rows and turns keys and drops into a wanted order, sent with
 * reorderRequested. _entries changes only in setEntries(), which the owner calls with the order it
 * has accepted. Each row carries the index of its entry in _entries; that link lets dropEvent()
 * read the new order from rows that have already moved, and lets currentEntry() find the entry
 * behind a row wherever it stands.
 */
#include "sequence_screen/sequence_list.h"

#include "sequence_screen/sequence_row_delegate.h"
#include "style/shown_text.h"
#include "style/theme.h"

#include <QDropEvent>
#include <QKeyEvent>

namespace {

// Which entry a row shows: its place in the list given last.
constexpr int kEntryRole = Qt::UserRole + 100;

// A missing bridge is known only by what the file names it.
QString titleOf(const PowerSequence::Entry &entry) {
    if (entry.device)
        return entry.device->title();
    // A reference without a name gets a fixed title, so the row is not blank.
    return entry.ref.name.isEmpty() ? QStringLiteral("QX7D") : entry.ref.name;
}

QString detailLine(const PowerSequence::Entry &entry) {
    if (!entry.device)
        return shownText(entry.ref.ip);
    const SavedDevice &d = *entry.device;
    QString line = d.ip;
    // The name follows the address only when there is a nick too; with either one missing the line
    // is the address alone.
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

QString SequenceList::missingWord() {
    return QStringLiteral("목록에 없음");
}

QString SequenceList::accessibleRowText(const PowerSequence::Entry &entry, int place) {
    // The number is filled in first and the two texts together in one arg() call, so a "%3" inside
    // a title stays as it is and is not taken for a placeholder.
    QString text = QStringLiteral("%1번, %2, %3")
                       .arg(place)
                       .arg(shownText(titleOf(entry)), shownText(entry.current().ip));
    if (!entry.device)
        text += QStringLiteral(", ") + missingWord();
    return text;
}

void SequenceList::setEntries(const QList<PowerSequence::Entry> &entries) {
    // Must come before _entries is replaced: currentEntry() looks the row's index up in the old
    // list.
    const std::optional<PowerSequence::Entry> chosen = currentEntry();
    _entries = entries;
    // Rows are reused and only the difference is removed or added: 5 rows for 3 entries lose the
    // last two. takeItem() hands the row over, so it is deleted here.
    while (count() > entries.size())
        delete takeItem(count() - 1);
    while (count() < entries.size())
        addItem(new QListWidgetItem);
    for (int i = 0; i < entries.size(); ++i) {
        const PowerSequence::Entry &entry = entries.at(i);
        QListWidgetItem *row = item(i);
        row->setData(Qt::DisplayRole, shownText(titleOf(entry)));
        row->setData(SequenceRowDelegate::DetailRole, detailLine(entry));
        row->setData(SequenceRowDelegate::NumberRole, i + 1);
        row->setData(SequenceRowDelegate::StateRole, entry.device ? QString() : missingWord());
        row->setData(SequenceRowDelegate::StateColorRole, Theme::amber());
        row->setData(Qt::AccessibleTextRole, accessibleRowText(entry, i + 1));
        // Renumbers the rows from the top. After a drop they may carry 2, 0, 1; from here on row
        // and index agree again.
        row->setData(kEntryRole, i);
    }
    // An entry that is no longer in the list gives -1. The current row is then left where Qt put
    // it, and the first row is chosen only if there is none.
    const int row = chosen ? int(entries.indexOf(*chosen)) : -1;
    if (row >= 0)
        setCurrentRow(row);
    else if (count() > 0 && currentRow() < 0)
        setCurrentRow(0);
}

std::optional<PowerSequence::Entry> SequenceList::currentEntry() const {
    const QListWidgetItem *row = currentItem();
    if (!row)
        return std::nullopt;
    const qsizetype index = row->data(kEntryRole).toInt();
    if (index < 0 || index >= _entries.size())
        return std::nullopt;
    return _entries.at(index);
}

void SequenceList::moveCurrent(int by) {
    const int from = currentRow();
    const int to = from + by;
    // Covers both ends and no choice: row 0 moved by -1 gives -1, and the last of 3 rows moved by
    // +1 gives 3, so nothing is asked for.
    if (from < 0 || to < 0 || to >= _entries.size())
        return;
    // Works on a copy; the list itself waits for setEntries().
    QList<PowerSequence::Entry> order = _entries;
    order.move(from, to);
    emit reorderRequested(order);
}

void SequenceList::removeCurrent() {
    const int from = currentRow();
    if (from < 0 || from >= _entries.size())
        return;
    QList<PowerSequence::Entry> order = _entries;
    order.removeAt(from);
    emit reorderRequested(order);
}

void SequenceList::keyPressEvent(QKeyEvent *event) {
    // Handled before the base class, which would use the same arrows to move the choice instead of
    // the entry.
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
    QList<PowerSequence::Entry> order;
    // With A, B, C and C dragged to the top the rows carry 2, 0, 1, which reads as C, A, B.
    for (int i = 0; i < count(); ++i) {
        const qsizetype index = item(i)->data(kEntryRole).toInt();
        if (index >= 0 && index < _entries.size())
            order.append(_entries.at(index));
    }
    // A row dropped back in its old place asks for nothing.
    if (order != _entries) {
        // Remembered before the signal, because an owner that answers with setEntries() replaces
        // _entries and renumbers the rows. The place is then looked up in the list as it is after
        // the answer.
        const std::optional<PowerSequence::Entry> moved = currentEntry();
        emit reorderRequested(order);
        if (moved)
            setCurrentRow(int(_entries.indexOf(*moved)));
    }
}
