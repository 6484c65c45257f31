#include "find/add_flow.h"

#include "link/bridge_address.h"
#include "link/qx7d.h"
#include "registry/device_store.h"
#include "registry/saved_address.h"

namespace AddFlow {

TextQuestion question() {
    TextQuestion q;
    q.title = QStringLiteral("주소로 추가");
    q.label = QStringLiteral("QX7D 주소");
    q.hint = QStringLiteral("192.168.0.80");
    q.accept = QStringLiteral("추가");
    q.inputHints = Qt::ImhUrlCharactersOnly;
    return q;
}

QString noAnswerMessage(const QString &address) {
    return address + QStringLiteral(" 에서 QX7D이 응답하지 않습니다.");
}

QString leadingZeroMessage(const QString &typed) {
    const BridgeAddress address = BridgeAddress::read(typed);
    if (!address.doubt())
        return {};
    return QStringLiteral("%1: 0으로 시작하는 %2은(는) 8진수로 읽혀 %3에 연결됩니다. 앞자리 0 "
                          "없이 입력하세요.")
        .arg(typed, address.doubt()->part, address.text());
}

QCoro::Task<void> run(FindHost host) {
    if (!host.screen)
        co_return;
    const std::optional<QString> typed = co_await Dialogs::askText(host.screen.get(), question());
    if (!typed)
        co_return;
    const QString address = typed->trimmed();
    if (address.isEmpty() || !host.screen)
        co_return;

    // A person and the connection read a part that begins with 0 differently: nothing
    // is sent where the person may not mean.
    if (const QString why = leadingZeroMessage(address); !why.isEmpty()) {
        host.screen->showMessage(why, messageMs);
        co_return;
    }
    // Asked at the address as the connection has it. An address the link cannot use (a
    // path, a query, user information) gives no version either: nothing is sent, and the
    // message names it like any other.
    const BridgeAddress read = BridgeAddress::read(address);
    const Qx7d link(read.isAddress() ? read.text() : address);
    const std::optional<QString> version = co_await link.version();
    if (!host.screen)
        co_return;
    if (!version) {
        host.screen->showMessage(noAnswerMessage(address), messageMs);
        co_return;
    }
    const std::optional<QString> name = co_await link.name();
    // A bridge saved already and typed another way keeps its one entry and its address.
    const QString saved = co_await SavedAddress::toSave(host.store->devices(), link.ip);
    co_await host.store->addOrUpdate(saved, name.value_or(QString()), *version);
    if (host.screen)
        host.refresh();
}

} // namespace AddFlow
