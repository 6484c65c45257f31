#include "log/log_page.h"

#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStandardPaths>

namespace {

constexpr int kMessageMs = 4000;

QString dayText(const QDate &day) {
    return QStringLiteral("%1년 %2월 %3일").arg(day.year()).arg(day.month()).arg(day.day());
}

QString askWithDialog(QWidget *parent, const QString &suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("CSV로 내보내기"), suggested,
                                        QStringLiteral("CSV (*.csv)"));
}

} // namespace

LogPage::LogPage(OperationLog log, QWidget *parent, std::function<QString(const QString &)> askPath)
    : Screen(QStringLiteral("작업 기록"), parent), _log(std::move(log)),
      _askPath(std::move(askPath)) {
    if (!_askPath)
        _askPath = [this](const QString &suggested) { return askWithDialog(this, suggested); };

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(12);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    _bridge = new QComboBox(body);
    _bridge->setObjectName(QStringLiteral("logBridge"));
    _bridge->setAccessibleName(QStringLiteral("기기"));
    _day = new QComboBox(body);
    _day->setObjectName(QStringLiteral("logDay"));
    _day->setAccessibleName(QStringLiteral("날짜"));
    filters->addWidget(_bridge, 3);
    filters->addWidget(_day, 2);
    layout->addLayout(filters);

    _list = new QListWidget(body);
    _list->setObjectName(QStringLiteral("logList"));
    _list->setAccessibleName(QStringLiteral("작업 기록"));
    _list->setWordWrap(true);
    _list->setUniformItemSizes(false);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    const auto &roles = Theme::roles();
    // The list's own colour for text, so that an entry's foreground (an order that did
    // not take) still shows.
    _list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: none; color: %1; }"
                       "QListWidget::item { padding: 10px 4px; border-bottom: 1px solid %2; }"
                       "QListWidget::item:selected { background: %3; }")
            .arg(roles.onSurface.name(), roles.outlineVariant.name(),
                 roles.secondaryContainer.name()));
    layout->addWidget(_list, 1);
    _empty = new QLabel(QStringLiteral("기록된 작업이 없습니다."), body);
    _empty->setObjectName(QStringLiteral("logEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    Theme::tint(_empty, Theme::roles().onSurfaceVariant);
    layout->addWidget(_empty, 1);

    _export = Buttons::outlined(QStringLiteral("CSV로 내보내기"), std::nullopt, body);
    _export->setObjectName(QStringLiteral("logExport"));
    layout->addWidget(_export);
    setBody(body);

    connect(_bridge, &QComboBox::currentIndexChanged, this, [this] { _applyFilters(); });
    connect(_day, &QComboBox::currentIndexChanged, this, [this] { _applyFilters(); });
    connect(_export, &QPushButton::clicked, this, [this] { exportCsv(); });
    // Orders sent meanwhile (from a device screen, the sequence or qx7dctl) appear.
    // One read for a burst of changes: each append also makes and removes its lock file
    // beside the log, and the registry lives in the same folder.
    _reloadSoon.setSingleShot(true);
    _reloadSoon.setInterval(200);
    connect(&_reloadSoon, &QTimer::timeout, this, [this] { reload(); });
    connect(&_watcher, &QFileSystemWatcher::fileChanged, &_reloadSoon, qOverload<>(&QTimer::start));
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, &_reloadSoon,
            qOverload<>(&QTimer::start));
    reload();
}

void LogPage::reload() {
    const QString dir = QFileInfo(_log.path()).absolutePath();
    if (QFileInfo::exists(dir) && !_watcher.directories().contains(dir))
        _watcher.addPath(dir);
    if (QFileInfo::exists(_log.path()) && !_watcher.files().contains(_log.path()))
        _watcher.addPath(_log.path());

    QList<Operation> read = _log.read();
    // Newest first; orders of the same moment in the order they were written.
    std::reverse(read.begin(), read.end());
    std::stable_sort(read.begin(), read.end(), [](const Operation &a, const Operation &b) {
        return a.order.time > b.order.time;
    });
    _all = std::move(read);
    _fillFilters();
    _applyFilters();
}

void LogPage::_fillFilters() {
    const QSignalBlocker bridgeBlock(_bridge);
    const QSignalBlocker dayBlock(_day);
    const QString bridge = _bridge->currentData().toString();
    const QDate day = _day->currentData().toDate();

    _bridge->clear();
    _bridge->addItem(QStringLiteral("모든 기기"), QString());
    QStringList addresses;
    for (const Operation &op : std::as_const(_all)) {
        if (addresses.contains(op.order.address))
            continue;
        addresses << op.order.address;
        // The title it was last recorded with (the list is newest first).
        _bridge->addItem(op.order.title + QStringLiteral(" (") + op.order.address +
                             QStringLiteral(")"),
                         op.order.address);
    }
    _day->clear();
    _day->addItem(QStringLiteral("모든 날"), QDate());
    QList<QDate> days;
    for (const Operation &op : std::as_const(_all)) {
        const QDate d = op.order.time.toLocalTime().date();
        if (!days.contains(d)) {
            days << d;
            _day->addItem(dayText(d), d);
        }
    }
    _bridge->setCurrentIndex(std::max(0, _bridge->findData(bridge)));
    _day->setCurrentIndex(day.isValid() ? std::max(0, _day->findData(day)) : 0);
}

void LogPage::_applyFilters() {
    const QString bridge = _bridge->currentData().toString();
    const QDate day = _day->currentData().toDate();
    _shown.clear();
    for (const Operation &op : std::as_const(_all)) {
        if (!bridge.isEmpty() && op.order.address != bridge)
            continue;
        if (day.isValid() && op.order.time.toLocalTime().date() != day)
            continue;
        _shown << op;
    }
    _list->clear();
    for (const Operation &op : std::as_const(_shown)) {
        auto *item = new QListWidgetItem(op.line(), _list);
        if (op.outcome && op.outcome->kind != OperationOutcome::Kind::Confirmed)
            item->setForeground(Theme::roles().error);
    }
    _list->setVisible(!_shown.isEmpty());
    _empty->setVisible(_shown.isEmpty());
    _export->setEnabled(!_shown.isEmpty());
}

void LogPage::exportCsv() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(documents).filePath(
        QStringLiteral("작업기록-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
        QStringLiteral(".csv"));
    const QString path = _askPath(suggested);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray bytes = OperationLog::csv(_shown);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    showMessage(written ? QStringLiteral("내보냈습니다: ") + QFileInfo(path).fileName()
                        : QStringLiteral("내보내지 못했습니다: ") + QFileInfo(path).fileName(),
                kMessageMs);
}
