#include "about/crash_note.h"

#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>

CrashNote::CrashNote(QString folder, std::function<bool(const QUrl &)> open, QWidget *parent)
    : QFrame(parent), _folder(std::move(folder)), _open(std::move(open)),
      _reports(CrashReport::untold(_folder)) {
    if (!_open)
        _open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    setObjectName(QStringLiteral("crashNote"));
    const auto &r = Theme::roles();
    setStyleSheet(QStringLiteral("#crashNote { background: %1; }").arg(r.errorContainer.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 6);
    layout->setSpacing(4);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("crashNoteText"));
    _label->setWordWrap(true);
    _label->setFont(Theme::entryLineFont());
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Theme::tint(_label, r.onErrorContainer);
    layout->addWidget(_label);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *show = Buttons::text(QStringLiteral("폴더 열기"), this);
    show->setObjectName(QStringLiteral("crashNoteOpen"));
    QPushButton *close = Buttons::text(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("crashNoteClose"));
    close->setAccessibleName(QStringLiteral("문제 보고 알림 닫기"));
    actions->addWidget(show);
    actions->addWidget(close);
    layout->addLayout(actions);
    connect(show, &QPushButton::clicked, this, [this] {
        if (!_open(QUrl::fromLocalFile(QDir::fromNativeSeparators(_folder))))
            _label->setText(text() + QStringLiteral("\n파일 관리자를 열 수 없습니다."));
    });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    if (_reports.isEmpty()) {
        hide();
        return;
    }
    _label->setText(text());
    setAccessibleName(text());
    CrashReport::markTold(_folder, _reports);
}

QString CrashNote::text() const {
    if (_reports.isEmpty())
        return QString();
    const CrashReport::Report &last = _reports.last();
    QString said = _reports.size() == 1
                       ? QStringLiteral("QX7D가 지난번에 예기치 않게 끝났습니다 (%1).")
                             .arg(last.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                       : QStringLiteral("QX7D가 지난번 이후 %1번 예기치 않게 끝났습니다.")
                             .arg(_reports.size());
    said += QStringLiteral(" 문제를 알릴 때 이 폴더의 파일을 함께 보내 주세요: ") + _folder;
    if (!last.core.isEmpty())
        said += QLatin1Char('\n') + last.core;
    return said;
}
