#include "log/log_page.h"

#include "base/file_watch.h"
#include "log/log_model.h"
#include "log/log_row_delegate.h"
#include "oplog/operation_csv.h"
#include "shell/still_shown.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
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
    : Screen(QStringLiteral("작업 기록"), parent), _follower(std::move(log)),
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

    _model =
        new LogModel([this]() -> const QList<Operation> & { return _follower.operations(); }, this);
    _list = new QListView(body);
    _list->setObjectName(QStringLiteral("logList"));
    _list->setAccessibleName(QStringLiteral("작업 기록"));
    _list->setModel(_model);
    _list->setItemDelegate(new LogRowDelegate(_list));
    // One height for every row: the list lays out any number of them without asking
    // each for its size.
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    layout->addWidget(_list, 1);
    _empty = new QLabel(body);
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
    // Orders sent meanwhile (from a device screen, the sequence or qx7dctl) appear. The
    // current file is watched, and its folder only while it does not exist yet; the
    // older file changes only when the current one is rotated into it.
    const QString current = _follower.log().path();
    const QString older = _follower.log().olderPath();
    _watchCurrent = std::make_unique<FileWatch>([current] { return QStringList{current}; },
                                                FileWatch::Folders::WhileMissing);
    _watchOlder = std::make_unique<FileWatch>([older] { return QStringList{older}; },
                                              FileWatch::Folders::Never);
    for (FileWatch *watch : {_watchCurrent.get(), _watchOlder.get()})
        connect(watch, &FileWatch::changed, this, [this] { reload(); });
    _redrawEmpty();
    // A short log is read before this returns; a long one in steps after it.
    reload();
}

LogPage::~LogPage() = default;

QCoro::Task<void> LogPage::reload() {
    if (_reading) {
        _readAgain = true;
        co_return;
    }
    _reading = true;
    const StillShown shown(this);
    do {
        _readAgain = false;
        const OperationLogFollower::Update update = co_await _follower.update();
        if (!shown)
            co_return;
        LogPage *self = shown.get();
        if (update.fresh) {
            self->_model->clear();
            self->_index.clear();
        }
        QElapsedTimer clock;
        clock.start();
        while (self->_index.size() < self->_follower.operations().size()) {
            self->_index.add(self->_follower.operations().at(self->_index.size()));
            if (clock.elapsed() >= OperationLogFollower::step.count()) {
                co_await OperationLogFollower::pause();
                if (!shown)
                    co_return;
                self = shown.get();
                clock.restart();
            }
        }
        self->_index.sortNew();
        self->_read = true;
        self->_fillFilters();
        self->_applyFilters(update.settled);
    } while (shown && shown.get()->_readAgain);
    if (shown)
        shown.get()->_reading = false;
}

void LogPage::_fillFilters() {
    const QSignalBlocker bridgeBlock(_bridge);
    const QSignalBlocker dayBlock(_day);
    const QString bridge = _bridge->currentData().toString();
    const QDate day = _day->currentData().toDate();

    const QList<Operation> &operations = _follower.operations();
    _bridge->clear();
    _bridge->addItem(QStringLiteral("모든 기기"), QString());
    for (const auto &[address, newest] : _index.addresses()) {
        // The title it was last recorded with.
        _bridge->addItem(operations.at(newest).order.title + QStringLiteral(" (") + address +
                             QStringLiteral(")"),
                         address);
    }
    _day->clear();
    _day->addItem(QStringLiteral("모든 날"), QDate());
    for (const QDate &d : _index.days())
        _day->addItem(dayText(d), d);
    _bridge->setCurrentIndex(std::max(0, _bridge->findData(bridge)));
    _day->setCurrentIndex(day.isValid() ? std::max(0, _day->findData(day)) : 0);
}

void LogPage::_applyFilters(const QList<qsizetype> &settled) {
    const QString bridge = _bridge->currentData().toString();
    const QDate day = _day->currentData().toDate();
    const QList<Operation> &operations = _follower.operations();
    QList<qsizetype> rows;
    if (bridge.isEmpty() && !day.isValid()) {
        rows = _index.newestFirst();
    } else {
        for (const qsizetype at : _index.newestFirst()) {
            if (!bridge.isEmpty() && operations.at(at).order.address != bridge)
                continue;
            if (day.isValid() && _index.day(at) != day)
                continue;
            rows.append(at);
        }
    }
    _model->show(rows, settled);
    _redrawEmpty();
}

void LogPage::_redrawEmpty() {
    const bool none = _model->rowCount() == 0;
    _empty->setText(_read ? QStringLiteral("기록된 작업이 없습니다.")
                          : QStringLiteral("작업 기록을 읽는 중…"));
    _list->setVisible(!none);
    _empty->setVisible(none);
    _export->setEnabled(!none);
}

QList<Operation> LogPage::shown() const {
    QList<Operation> operations;
    operations.reserve(_model->rows().size());
    for (const qsizetype at : _model->rows())
        operations.append(_follower.operations().at(at));
    return operations;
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
    const QByteArray bytes = OperationCsv::of(shown());
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    showMessage(written ? QStringLiteral("내보냈습니다: ") + QFileInfo(path).fileName()
                        : QStringLiteral("내보내지 못했습니다: ") + QFileInfo(path).fileName(),
                kMessageMs);
}
