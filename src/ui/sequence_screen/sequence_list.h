#pragma once

#include "registry/saved_device.h"
#include "sequence/power_sequence.h"

#include <QList>
#include <QListWidget>
#include <optional>

// The entries of the power sequence in their order, edited in place: its saved bridges,
// and the entries whose bridge is not in the registry, shown as missing ("목록에 없음").
// The arrow keys choose an entry, Ctrl (or Alt) with the up and down arrows moves it,
// Delete takes it out; with the pointer a row is dragged to its new place. The list
// changes nothing by itself: it tells its owner the order wanted and shows what it is
// given.
class SequenceList : public QListWidget {
    Q_OBJECT
public:
    explicit SequenceList(QWidget *parent = nullptr);

    // Shows the entries; the chosen row stays with its entry.
    void setEntries(const QList<PowerSequence::Entry> &entries);
    const QList<PowerSequence::Entry> &entries() const { return _entries; }
    std::optional<PowerSequence::Entry> currentEntry() const;

    // Asks for the chosen entry one place up (-1) or down (+1).
    void moveCurrent(int by);
    // Asks for the chosen entry to leave the sequence.
    void removeCurrent();

    // What a missing bridge's row says.
    static QString missingWord();
    // The text a screen reader reads for an entry at a place (from 1).
    static QString accessibleRowText(const PowerSequence::Entry &entry, int place);

signals:
    // The order the person asked for.
    void reorderRequested(const QList<PowerSequence::Entry> &entries);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QList<PowerSequence::Entry> _entries;
};
