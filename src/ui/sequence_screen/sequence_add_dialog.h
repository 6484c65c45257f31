#pragma once

#include "registry/saved_device.h"

#include <QCoroTask>
#include <QList>

class QWidget;

// Asks which saved bridges join the power sequence: a list of the candidates with a
// check box each. Space checks the chosen row, Enter or "추가" adds the checked ones
// (the chosen one when none is checked); cancel, Escape or a click outside add none.
namespace SequenceAddDialog {

// The bridges picked, in the candidates' order; empty when none were.
QCoro::Task<QList<SavedDevicePtr>> choose(QWidget *over, QList<SavedDevicePtr> candidates);

} // namespace SequenceAddDialog
