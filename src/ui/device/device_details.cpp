/*
 * Builds a card with a fixed set of detail rows and a pressable row for changing the network, then
 * fills them from the device and the screen's state. The constructor creates the rows once, and
 * draw() may be called as often as wanted, since each row ignores text it already shows.
 */
#include "device/device_details.h"

#include "device/device_detail_row.h"
#include "style/icons.h"
#include "style/theme.h"
#include "widgets/list_row.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

// The values index both kLabels and _rows, so the order here, the order of the labels and the
// order on screen must agree. A new entry goes before RowCount and needs its label at the same
// position, or the array ends in a null pointer.
enum Row { Name, Address, Connection, Remote, Firmware, AppVersion, Router, RowCount };

const char16_t *const kLabels[RowCount] = {u"기기",          u"주소",    u"연결",  u"밖에서 제어",
                                           u"QX7D 프로그램", u"앱 버전", u"공유기"};

} // namespace

DeviceDetails::DeviceDetails(QWidget *parent) : Card(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(0);
    for (int i = 0; i < RowCount; ++i) {
        auto *row = new DeviceDetailRow(QString::fromUtf16(kLabels[i]), this);
        layout->addWidget(row);
        _rows.append(row);
    }
    // Fixed when the program is built, so it is set once here and draw() leaves it alone.
    _rows[AppVersion]->setValue(QStringLiteral(QX7D_VERSION));

    _changeNetwork = new ListRow(this);
    _changeNetwork->setObjectName(QStringLiteral("changeNetwork"));
    _changeNetwork->setAccessibleName(QStringLiteral("공유기 바꾸기"));
    _changeNetwork->titleLabel()->setText(QStringLiteral("공유기 바꾸기"));
    _changeNetwork->titleLabel()->setFont(Theme::font(14, QFont::Bold));
    _changeNetwork->layout()->setContentsMargins(16, 12, 12, 12);
    // A picture, not a glyph of the icon font: a screen reader has nothing to read in it.
    auto *chevron = new QLabel(_changeNetwork);
    chevron->setPixmap(Icons::icon(Icons::Name::ChevronRight, Theme::roles().onSurfaceVariant)
                           .pixmap(QSize(24, 24)));
    _changeNetwork->setTrailing(chevron);
    connect(_changeNetwork, &ListRow::activated, this, &DeviceDetails::changeNetworkRequested);
    layout->addWidget(_changeNetwork);
}

void DeviceDetails::draw(const SavedDevice &device, const DeviceState &state, bool viaCloud) {
    // The relay counts only together with an answer; without one, the address is shown plain and
    // the connection as a dash.
    const bool remote = state.answered && viaCloud;
    _rows[Name]->setValue(device.name.isEmpty() ? QStringLiteral("QX7D") : device.name);
    _rows[Address]->setValue(remote ? device.ip + QStringLiteral(" (집 안에서)") : device.ip);
    _rows[Connection]->setValue(!state.answered ? QStringLiteral("-")
                                : viaCloud      ? QStringLiteral("원격 (서버를 거침)")
                                                : QStringLiteral("직접 (같은 Wi-Fi)"));
    const bool ready = device.remoteReady();
    _rows[Remote]->setValue(ready ? QStringLiteral("등록됨") : QStringLiteral("등록 안 됨"));
    // The empty note hides the second line once the bridge is registered.
    _rows[Remote]->setNote(ready ? QString()
                                 : QStringLiteral("같은 Wi-Fi에서 한 번 연결되면 등록됩니다 "
                                                  "(QX7D 프로그램 0.3.0 이상)"));
    _rows[Firmware]->setValue(state.bridgeVersion && !state.bridgeVersion->isEmpty()
                                  ? *state.bridgeVersion
                                  : QStringLiteral("-"));
    // An absent name means the router is not known and gives a dash, while a present but empty one
    // says that none is saved. The firmware row above shows a dash in both cases.
    _rows[Router]->setValue(!state.routerName             ? QStringLiteral("-")
                            : state.routerName->isEmpty() ? QStringLiteral("저장 안 됨")
                                                          : *state.routerName);
    // Changing the router is offered only while the bridge answers directly, not through the
    // relay.
    _changeNetwork->setEnabled(state.answered && !viaCloud);
}
