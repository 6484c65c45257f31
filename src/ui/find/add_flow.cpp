#include "find/add_flow.h"

#include "link/link_router.h"
#include "registry/device_store.h"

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

QCoro::Task<void> run(FindHost host) {
    if (!host.screen)
        co_return;
    const std::optional<QString> typed = co_await Dialogs::askText(host.screen.get(), question());
    if (!typed)
        co_return;
    const QString address = typed->trimmed();
    if (address.isEmpty() || !host.screen)
        co_return;

    // An address the link cannot use (a path, a query, user information) gives no
    // version either: nothing is sent, and the message names it like any other.
    const Qx7d link = host.router->link(address);
    const std::optional<QString> version = co_await link.version();
    if (!host.screen)
        co_return;
    if (!version) {
        host.screen->showMessage(noAnswerMessage(address), messageMs);
        co_return;
    }
    const std::optional<QString> name = co_await link.name();
    co_await host.store->addOrUpdate(address, name.value_or(QString()), *version);
    if (host.screen)
        host.refresh();
}

} // namespace AddFlow
