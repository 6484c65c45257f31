#pragma once

#include "registry/saved_device.h"
#include "sequence/power_sequence.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

class DeviceStore;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QToolButton;
class SequenceHost;
class SequenceList;

// "전원 순서": the saved bridges in the order they are switched on (off in reverse) and
// the pause between them, edited here, and the two buttons that switch them all. An
// entry whose bridge is not in the registry shows as "목록에 없음" and stays until it is
// taken out here. The
// sequence and its runs belong to the application (SequenceHost); this screen edits
// and starts them and may close at any time.
class SequencePage : public Screen {
    Q_OBJECT
public:
    // switchAll(on) starts a run the way the application does it (asking first for off).
    SequencePage(SequenceHost *host, std::shared_ptr<DeviceStore> store,
                 std::function<void(bool on)> switchAll, QWidget *parent = nullptr);
    ~SequencePage() override;

    // Asks which saved bridges to add and puts them at the end of the sequence.
    QCoro::Task<void> addBridges();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _redraw();
    void _onReorder(const QList<PowerSequence::Entry> &entries);
    void _onPause(double seconds);

    QPointer<SequenceHost> _host;
    std::shared_ptr<DeviceStore> _store;
    std::function<void(bool)> _switchAll;
    SequenceList *_list;
    QLabel *_empty;
    QToolButton *_add;
    QToolButton *_up;
    QToolButton *_down;
    QToolButton *_remove;
    QDoubleSpinBox *_pause;
    QPushButton *_on;
    QPushButton *_off;
    bool _focusPlaced = false;
    bool _redrawing = false;
};
