#pragma once

#include "oplog/operation.h"

#include <QString>
#include <QtGlobal>

// What the log screen, qx7dctl log and the CSV export say of an operation, in Korean:
//
//     3월 2일 21:04 · 2층 앰프 · 전원 끄기 · 확인됨 (원격)
//     └─ when() ─────────────┘   └─ what() ──────────────┘
//
// what() is order() and outcome() with what else the order carried (its path, locked
// channels kept, a lock passed, its sender), or a note as it was written.
class OperationText {
public:
    // when(), then what().
    static QString line(const Operation &op);
    static QString when(const Operation &op); // "3월 2일 21:04 · 2층 앰프"
    static QString what(const Operation &op); // "전원 끄기 · 확인됨 (원격)"
    // "전원 끄기", "3번 채널 켜기", "1,8번 채널 사용", ...
    static QString order(const Operation &op);
    // "확인됨", "응답 없음", "보내지 않음: 잠긴 기기", ...; "결과 모름" with none.
    static QString outcome(const Operation &op);
    // "3번(메인 앰프 L), 5번": the channels in mask with the names recorded with the order.
    static QString channels(const Operation &op, qint64 mask);
    // "1,3번 채널", or with the names recorded with the order "1번(메인 앰프 L), 3번 채널".
    static QString channelsNamed(const Operation &op, qint64 mask, bool named);
    // What the order carried besides: " · 잠긴 3번 채널 그대로", " · 잠금 무시" (each
    // with its separator; empty when none).
    static QString keptAndForced(const Operation &op);
};
