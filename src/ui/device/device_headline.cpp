#include "device/device_headline.h"

#include "link/power_state.h"
#include "monitor/connection.h"
#include "style/theme.h"

DeviceHeadline DeviceHeadline::of(const DeviceState &state) {
    const auto &roles = Theme::roles();
    if (state.checking)
        return {QStringLiteral("확인하는 중…"), roles.onSurfaceVariant};
    const BridgeConnection connection = connectionOf(state.lastStatus, state.answered);
    if (connection == BridgeConnection::EquipmentSilent)
        return {connectionText(connection), Theme::connectionColor(connection)};
    // The screen names what it cannot reach.
    if (connection == BridgeConnection::Unreached)
        return {QStringLiteral("QX7D ") + connectionText(connection),
                Theme::connectionColor(connection)};
    const PowerState power = state.lastStatus->power();
    const QColor color = Theme::powerColor(power);
    if (state.pendingPower)
        return {*state.pendingPower ? QStringLiteral("켜는 중…") : QStringLiteral("끄는 중…"),
                color};
    return {QStringLiteral("전원 ") + powerWord(power), color};
}

QString DeviceHeadline::explanation(const DeviceState &state) {
    if (!state.lastStatus && state.answered)
        return QStringLiteral("QX7D은 연결돼 있지만 장비가 답하지 않습니다. RS232 케이블과 장비 "
                              "전원을 확인해 주세요.");
    if (!state.checking && !state.answered)
        return QStringLiteral(
            "같은 Wi-Fi 안이면 이 기기와 QX7D이 같은 공유기에 연결돼 있는지 확인해 주세요. "
            "주소가 바뀌었으면 첫 화면에서 \"기기 찾기\"를 누르세요. 밖이면 인터넷 연결과 "
            "QX7D의 전원을 확인해 주세요.");
    return QString();
}
