#pragma once

#include "saved_device.h"

#include <QList>
#include <QListWidget>

// The bridges of the power sequence in their order, edited in place. The arrow keys
// choose a bridge, Ctrl (or Alt) with the up and down arrows moves it, Delete takes it
// out; with the pointer a row is dragged to its new place. The list changes nothing by
// itself: it tells its owner the order wanted and shows what it is given.
class SequenceList : public QListWidget {
    Q_OBJECT
public:
    explicit SequenceList(QWidget *parent = nullptr);

    // Shows the bridges; the chosen row stays with its bridge.
    void setBridges(const QList<SavedDevicePtr> &bridges);
    const QList<SavedDevicePtr> &bridges() const { return _bridges; }
    SavedDevicePtr currentBridge() const;

    // Asks for the chosen bridge one place up (-1) or down (+1).
    void moveCurrent(int by);
    // Asks for the chosen bridge to leave the sequence.
    void removeCurrent();

    // The text a screen reader reads for a bridge at a place (from 1).
    static QString accessibleRowText(const SavedDevice &device, int place);

signals:
    // The order the person asked for.
    void reorderRequested(const QList<SavedDevicePtr> &bridges);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QList<SavedDevicePtr> _bridges;
};
