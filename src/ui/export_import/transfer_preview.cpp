#include "export_import/transfer_preview.h"

#include "base/channel_words.h"
#include "options/bridge_options.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace {

// Text from the file as the preview shows it: a control character as the replacement
// mark, so that a line break cannot make one line look like two.
QString shown(const QString &text) {
    QString out = text;
    for (QChar &c : out) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QChar::ReplacementCharacter;
    }
    return out;
}

// What an added bridge is locked in, or what a replaced one's locks become.
QString lockNotes(const TransferImport::Bridge &b) {
    const bool replace = b.action == TransferImport::Action::Replace;
    const TransferImport::Locks before = replace ? b.locksBefore : TransferImport::Locks{};
    QString notes;
    if (b.locks.locked && !before.locked)
        notes += QStringLiteral(" · 기기 잠김");
    else if (!b.locks.locked && before.locked)
        notes += QStringLiteral(" · 기기 잠금 풀림");
    if (b.locks.channels && b.locks.channels != before.channels)
        notes += QStringLiteral(" · ") + ChannelWords::channels(b.locks.channels) +
                 QStringLiteral(" 잠김");
    else if (!b.locks.channels && before.channels)
        notes += QStringLiteral(" · 채널 잠금 풀림");
    return notes;
}

QString bridgeLine(const TransferImport::Bridge &b) {
    const QString title = shown(b.bridge.title());
    QString where = shown(b.bridge.ip);
    if (!b.bridge.name.isEmpty() && b.bridge.name != b.bridge.title())
        where += QStringLiteral(" · ") + shown(b.bridge.name);
    switch (b.action) {
    case TransferImport::Action::Add:
        return QStringLiteral("추가 · %1 · %2").arg(title, where) + lockNotes(b);
    case TransferImport::Action::Replace:
        if (b.saved && b.saved->title() != b.bridge.title())
            return QStringLiteral("바꿈 · %1 · %2 (지금: %3)")
                       .arg(title, where, shown(b.saved->title())) +
                   lockNotes(b);
        return QStringLiteral("바꿈 · %1 · %2").arg(title, where) + lockNotes(b);
    case TransferImport::Action::Same:
        return QStringLiteral("중복 · %1 · %2 (같은 기기: %3 · 한 번만 저장)")
            .arg(title, where, b.saved ? shown(b.saved->title()) : QString());
    case TransferImport::Action::Refuse:
        return QStringLiteral("거부 · %1 · %2 (주소나 이름에 제어 문자)").arg(title, where);
    case TransferImport::Action::Keep:
        break;
    }
    return QStringLiteral("유지 · %1 · %2").arg(title, where);
}

} // namespace

QStringList TransferPreview::lines(const TransferImport::Plan &plan) {
    QStringList lines;
    for (const TransferImport::Bridge &b : plan.bridges)
        lines.append(bridgeLine(b));
    const QString control = QStringLiteral("(주소나 이름에 제어 문자)");
    if (plan.sequence || plan.sequenceRefused) {
        QString line =
            QStringLiteral("전원 순서: %1대를 파일의 순서대로, 이 컴퓨터의 나머지는 그 뒤에")
                .arg(plan.sequence.value_or(0));
        if (plan.sequenceRefused)
            line += QStringLiteral(" · %1대 거부").arg(plan.sequenceRefused) + control;
        lines.append(line);
    }
    if (plan.schedules) {
        QString line = QStringLiteral("예약: %1개 추가 · %2개 바꿈 · %3개 유지")
                           .arg(plan.schedulesAdded)
                           .arg(plan.schedulesReplaced)
                           .arg(plan.schedulesKept);
        if (plan.schedulesRefused)
            line += QStringLiteral(" · %1개 거부(기기 주소나 이름에 제어 문자)")
                        .arg(plan.schedulesRefused);
        lines.append(line);
    }
    if (plan.options) {
        QString line = QStringLiteral("기기별 설정(채널 이름, 잠금, 경고 기준): 파일에서 %1대")
                           .arg(*plan.options);
        if (plan.optionsLeftOut)
            line += QStringLiteral(" · 파일에 없는 기기의 %1대분은 가져오지 않음")
                        .arg(plan.optionsLeftOut);
        if (plan.optionsRefused)
            line += QStringLiteral(" · %1대분 거부").arg(plan.optionsRefused) + control;
        lines.append(line);
    }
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
        // What stays as it is, or is not brought in, in the quieter colour.
        const bool keep = text.startsWith(QStringLiteral("유지")) ||
                          text.startsWith(QStringLiteral("중복")) ||
                          text.startsWith(QStringLiteral("거부"));
        Theme::tint(line, keep ? r.onSurfaceVariant : r.onSurface);
        layout->addWidget(line);
    }
    layout->addStretch(1);
    scroll->setWidget(list);
    // Room for a venue's few bridges without scrolling; a long list scrolls.
    scroll->setMinimumHeight(std::min(320, 44 * int(lines(plan).size()) + 8));
    outer->addWidget(scroll, 1);
}
