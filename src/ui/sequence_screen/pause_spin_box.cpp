/*
 * A spin box for tenths of a second that takes its upper limit from the sequence file and its
 * number text from SequenceWords.
 */
#include "sequence_screen/pause_spin_box.h"

#include "sequence/sequence_file.h"
#include "sequence_screen/sequence_words.h"

PauseSpinBox::PauseSpinBox(QWidget *parent) : QDoubleSpinBox(parent) {
    setRange(0, double(SequenceFile::maxPause.count()) / 1000.0);
    setDecimals(1);
    setSingleStep(0.5);
    setSuffix(QStringLiteral("초"));
}

QString PauseSpinBox::textFromValue(double value) const {
    return SequenceWords::secondsNumber(value);
}
