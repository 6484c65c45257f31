#include "export_import/transfer_preview.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace {

QString bridgeLine(const TransferImport::Bridge &b) {
    QString where = b.bridge.ip;
    if (!b.bridge.name.isEmpty() && b.bridge.name != b.bridge.title())
        where += QStringLiteral(" · ") + b.bridge.name;
    switch (b.action) {
    case TransferImport::Action::Add:
        return QStringLiteral("추가 · %1 · %2").arg(b.bridge.title(), where);
    case TransferImport::Action::Replace:
        if (b.saved && b.saved->title() != b.bridge.title())
            return QStringLiteral("바꿈 · %1 · %2 (지금: %3)")
                .arg(b.bridge.title(), where, b.saved->title());
        return QStringLiteral("바꿈 · %1 · %2").arg(b.bridge.title(), where);
    case TransferImport::Action::Keep:
        break;
    }
    return QStringLiteral("유지 · %1 · %2").arg(b.bridge.title(), where);
}

} // namespace

QStringList TransferPreview::lines(const TransferImport::Plan &plan) {
    QStringList lines;
    for (const TransferImport::Bridge &b : plan.bridges)
        lines.append(bridgeLine(b));
    if (plan.sequence)
        lines.append(
            QStringLiteral("전원 순서: %1대를 파일의 순서대로, 이 컴퓨터의 나머지는 그 뒤에")
                .arg(*plan.sequence));
    if (plan.schedules)
        lines.append(QStringLiteral("예약: %1개 추가 · %2개 바꿈 · %3개 유지")
                         .arg(plan.schedulesAdded)
                         .arg(plan.schedulesReplaced)
                         .arg(plan.schedulesKept));
    if (plan.options)
        lines.append(
            QStringLiteral("기기별 설정(채널 이름, 잠금, 경고 기준): %1대").arg(*plan.options));
    if (!plan.settings.isEmpty())
        lines.append(QStringLiteral("앱 설정: %1가지").arg(plan.settings.size()));
    return lines;
}

QString TransferPreview::origin(const TransferFile::Content &content) {
    QStringList parts{QStringLiteral("QX7D ") + content.program};
    if (content.exported.isValid())
        parts.append(QStringLiteral("%1년 %2월 %3일 %4")
                         .arg(content.exported.date().year())
                         .arg(content.exported.date().month())
                         .arg(content.exported.date().day())
                         .arg(content.exported.time().toString(QStringLiteral("HH:mm"))));
    if (!content.computer.isEmpty())
        parts.append(content.computer + QStringLiteral("에서 내보냄"));
    return parts.join(QStringLiteral(" · "));
}

TransferPreview::TransferPreview(const TransferFile::Content &content,
                                 const TransferImport::Plan &plan, QWidget *parent)
    : QWidget(parent) {
    const auto &r = Theme::roles();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *from = new QLabel(origin(content), this);
    from->setObjectName(QStringLiteral("transferOrigin"));
    from->setWordWrap(true);
    from->setFont(Theme::entryLineFont());
    Theme::tint(from, r.onSurfaceVariant);
    outer->addWidget(from);

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("가져올 내용"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("transferLines"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(6);
    for (const QString &text : lines(plan)) {
        auto *line = new QLabel(text, list);
        line->setWordWrap(true);
        line->setFont(Theme::entryLineFont());
        const bool keep = text.startsWith(QStringLiteral("유지"));
        Theme::tint(line, keep ? r.onSurfaceVariant : r.onSurface);
        layout->addWidget(line);
    }
    layout->addStretch(1);
    scroll->setWidget(list);
    // Room for a venue's few bridges without scrolling; a long list scrolls.
    scroll->setMinimumHeight(std::min(320, 44 * int(lines(plan).size()) + 8));
    outer->addWidget(scroll, 1);
}
