#include "scan/scan_result.h"

QString ScanResult::summary() const {
    if (!found.isEmpty())
        return QStringLiteral("QX7D ") + QString::number(found.size()) +
               QStringLiteral("대를 찾았습니다.");
    if (locals.isEmpty())
        return QStringLiteral(
            "이 기기의 Wi-Fi 주소를 알 수 없습니다. Wi-Fi에 연결돼 있는지 확인해 주세요.");
    return QStringLiteral(
               "QX7D을 찾지 못했습니다. 같은 공유기에 연결돼 있는지 확인해 주세요. (이 기기 ") +
           locals.join(QStringLiteral(", ")) + QStringLiteral(" · ") + QString::number(probed) +
           QStringLiteral("곳 확인)");
}
