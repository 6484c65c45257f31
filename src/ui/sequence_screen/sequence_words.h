#pragma once

#include "base/clock.h"
#include "sequence/sequence_run.h"

#include <QColor>
#include <QString>

// What the sequence screens say about a run, in one place so that the progress view,
// the announcements and the questions use the same words.
namespace SequenceWords {

// "켜는 중", "켜짐 확인", "이미 꺼져 있음", "확인 안 됨", ...
QString stepWord(SequenceRun::StepState state, bool on);
// The colour a step's word is drawn in.
QColor stepColor(SequenceRun::StepState state);
// "2.3초": a time measured, to the tenth.
QString seconds(Clock::Duration duration);
// "3", "0.5", "0.25": seconds set, without a needless decimal.
QString secondsNumber(double seconds);
// "3초", "0.5초": the pause between bridges.
QString pause(std::chrono::milliseconds pause);
// "1/3 콘솔랙: 켜짐 확인": how a step's end is announced.
QString stepResult(const SequenceRun &run, int index);
// The step as a screen reader reads its row: number, bridge, where, state, time.
QString stepAccessibleText(const SequenceRun &run, int index);
// The run's state in one line: the step under way, the pause, the question, the end.
QString headline(const SequenceRun &run);
// The question before switching off: "QX7D 3대의 전원을 역순으로 하나씩 끕니다."
QString offQuestion(qsizetype count);
// The question after a step that was not confirmed.
QString notConfirmedText(const SequenceRun &run, int index);

} // namespace SequenceWords
