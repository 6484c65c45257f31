#include "energy_screen/energy_page.h"

#include "energy/energy_csv.h"
#include "energy/energy_record.h"
#include "energy_screen/energy_chart.h"
#include "energy_screen/energy_words.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

constexpr int kMessageMs = 4000;

QString askWithDialog(QWidget *parent, const QString &suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("CSV로 내보내기"), suggested,
                                        QStringLiteral("CSV (*.csv)"));
}

QLabel *noteLabel(QWidget *parent, const QString &name) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(13));
    Theme::tint(label, Theme::roles().onSurfaceVariant);
    return label;
}

// A label with its own name for a screen reader, in front of the field it names.
QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::font(12));
    label->setBuddy(buddy);
    Theme::tint(label, Theme::roles().onSurfaceVariant);
    return label;
}

} // namespace

EnergyPage::EnergyPage(EnergyRecord *record, std::shared_ptr<DeviceStore> store,
                       std::optional<BridgeRef> bridge, QWidget *parent,
                       std::function<QString(const QString &)> askPath)
    : Screen(QStringLiteral("전력 사용량"), parent), _record(record), _store(std::move(store)),
      _askPath(std::move(askPath)) {
    if (!_askPath)
        _askPath = [this](const QString &suggested) { return askWithDialog(this, suggested); };
    const QDate today = Clock::wallNow().date();
    _day = today;
    _year = today.year();

    QWidget *column = setColumnBody(QMargins(16, 8, 16, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *choices = new QGridLayout;
    choices->setHorizontalSpacing(8);
    choices->setVerticalSpacing(2);
    _bridge = new QComboBox(column);
    _bridge->setObjectName(QStringLiteral("energyBridge"));
    _bridge->setAccessibleName(QStringLiteral("기기"));
    _viewChoice = new QComboBox(column);
    _viewChoice->setObjectName(QStringLiteral("energyView"));
    _viewChoice->setAccessibleName(QStringLiteral("보기"));
    _viewChoice->addItem(QStringLiteral("최근 30일"), int(View::Days));
    _viewChoice->addItem(QStringLiteral("월별 (한 해)"), int(View::Months));
    _viewChoice->addItem(QStringLiteral("하루 (24시간)"), int(View::Hours));
    choices->addWidget(fieldLabel(QStringLiteral("기기"), _bridge, column), 0, 0);
    choices->addWidget(fieldLabel(QStringLiteral("보기"), _viewChoice, column), 0, 1);
    choices->addWidget(_bridge, 1, 0);
    choices->addWidget(_viewChoice, 1, 1);
    choices->setColumnStretch(0, 3);
    choices->setColumnStretch(1, 2);
    layout->addLayout(choices);

    auto *when = new QHBoxLayout;
    when->setSpacing(8);
    _dayEdit = new QDateEdit(_day, column);
    _dayEdit->setObjectName(QStringLiteral("energyDay"));
    _dayEdit->setAccessibleName(QStringLiteral("날짜"));
    _dayEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    _dayEdit->setCalendarPopup(true);
    _dayEdit->setMaximumDate(today);
    _yearEdit = new QSpinBox(column);
    _yearEdit->setObjectName(QStringLiteral("energyYear"));
    _yearEdit->setAccessibleName(QStringLiteral("연도"));
    _yearEdit->setRange(2000, today.year());
    _yearEdit->setValue(_year);
    _yearEdit->setSuffix(QStringLiteral("년"));
    when->addWidget(_dayEdit);
    when->addWidget(_yearEdit);
    when->addStretch(1);
    layout->addLayout(when);

    _total = new QLabel(column);
    _total->setObjectName(QStringLiteral("energyTotal"));
    _total->setFont(Theme::font(24, QFont::Bold));
    _total->setTextFormat(Qt::PlainText);
    layout->addWidget(_total);
    _cost = noteLabel(column, QStringLiteral("energyCost"));
    layout->addWidget(_cost);

    _chart = new EnergyChart(column);
    _chart->setObjectName(QStringLiteral("energyChart"));
    layout->addWidget(_chart, 1);
    _picked = noteLabel(column, QStringLiteral("energyPicked"));
    Theme::tint(_picked, Theme::roles().onSurface);
    layout->addWidget(_picked);
    _gaps = noteLabel(column, QStringLiteral("energyGaps"));
    layout->addWidget(_gaps);
    auto *legend = noteLabel(column, QStringLiteral("energyLegend"));
    legend->setText(QStringLiteral("빗금 = 기록이 없는 때 (0이 아님) · 흐린 막대 = 기록이 일부 "
                                   "빠진 때 · 왼쪽/오른쪽 화살표로 고르기"));
    layout->addWidget(legend);
    _trouble = noteLabel(column, QStringLiteral("energyTrouble"));
    Theme::tint(_trouble, Theme::roles().error);
    layout->addWidget(_trouble);
    _export = Buttons::outlined(QStringLiteral("CSV로 내보내기"), std::nullopt, column);
    _export->setObjectName(QStringLiteral("energyExport"));
    layout->addWidget(_export);

    _fillBridges();
    if (bridge && _record) {
        if (const std::optional<qint64> id = _record->database().find(*bridge))
            setBridge(*id);
    }
    connect(_bridge, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(_viewChoice, &QComboBox::currentIndexChanged, this,
            [this] { setView(View(_viewChoice->currentData().toInt())); });
    connect(_dayEdit, &QDateEdit::dateChanged, this, [this](const QDate &day) { setDay(day); });
    connect(_yearEdit, &QSpinBox::valueChanged, this, [this](int year) { setYear(year); });
    connect(_chart, &EnergyChart::currentChanged, this, [this] { _picked->setText(pickedText()); });
    connect(_export, &QPushButton::clicked, this, [this] { exportCsv(); });
    if (_record)
        connect(_record, &EnergyRecord::written, this, [this] { reload(); });
    reload();
}

EnergyPage::~EnergyPage() = default;

EnergyBy EnergyPage::_by() const {
    switch (_view) {
    case View::Days:
        return EnergyBy::Day;
    case View::Months:
        return EnergyBy::Month;
    case View::Hours:
        break;
    }
    return EnergyBy::Hour;
}

void EnergyPage::setView(View view) {
    _view = view;
    const QSignalBlocker quiet(_viewChoice);
    _viewChoice->setCurrentIndex(_viewChoice->findData(int(view)));
    reload();
}

void EnergyPage::setDay(const QDate &day) {
    _day = day;
    const QSignalBlocker quiet(_dayEdit);
    _dayEdit->setDate(day);
    reload();
}

void EnergyPage::setYear(int year) {
    _year = year;
    const QSignalBlocker quiet(_yearEdit);
    _yearEdit->setValue(year);
    reload();
}

std::optional<qint64> EnergyPage::bridge() const {
    const QVariant id = _bridge->currentData();
    return id.isValid() && id.toLongLong() != 0 ? std::optional(id.toLongLong()) : std::nullopt;
}

void EnergyPage::setBridge(std::optional<qint64> id) {
    const int at = _bridge->findData(id.value_or(0));
    _bridge->setCurrentIndex(at < 0 ? 0 : at);
}

void EnergyPage::_fillBridges() {
    const std::optional<qint64> shown = _bridge->count() > 0 ? bridge() : std::nullopt;
    _titles.clear();
    const QSignalBlocker quiet(_bridge);
    _bridge->clear();
    _bridge->addItem(QStringLiteral("모든 기기"), qint64(0));
    if (!_record)
        return;
    const QList<EnergyDatabase::Named> named = _record->database().bridges();
    QList<BridgeRef> refs;
    for (const EnergyDatabase::Named &n : named)
        refs.append(n.ref);
    const QList<SavedDevicePtr> saved =
        _store ? matchBridges(refs, _store->devices()) : QList<SavedDevicePtr>();
    for (qsizetype i = 0; i < named.size(); ++i) {
        // A saved bridge under its title now; one removed from the list under the one it
        // had, and said so.
        const SavedDevicePtr device = saved.value(i);
        const QString title = device ? device->title() : named.at(i).title;
        _titles.insert(named.at(i).id, title);
        _bridge->addItem(device ? title : title + QStringLiteral(" (목록에서 지움)"),
                         named.at(i).id);
    }
    const int at = _bridge->findData(shown.value_or(0));
    _bridge->setCurrentIndex(at < 0 ? 0 : at);
}

void EnergyPage::reload() {
    _now = Clock::wallNow();
    const QTimeZone zone = _now.timeZone();
    if (_record) {
        // Up to the last poll.
        _record->write();
        if (_record->database().bridges().size() != _bridge->count() - 1)
            _fillBridges();
    }
    QDateTime from, to;
    switch (_view) {
    case View::Days:
        from = _now.date().addDays(-29).startOfDay(zone);
        to = _now.date().addDays(1).startOfDay(zone);
        break;
    case View::Months:
        from = QDate(_year, 1, 1).startOfDay(zone);
        to = QDate(_year + 1, 1, 1).startOfDay(zone);
        break;
    case View::Hours:
        from = _day.startOfDay(zone);
        to = _day.addDays(1).startOfDay(zone);
        break;
    }
    _periods = energyPeriods(_by(), from, to, zone);
    _rows =
        _record ? _record->database().rows(_by(), from, to, zone, bridge()) : QList<EnergyRow>();
    _totals = energyTotals(_rows);
    _dayEdit->setVisible(_view == View::Hours);
    _yearEdit->setVisible(_view == View::Months);
    _show();
    emit reloaded();
}

QString EnergyPage::totalText() const {
    return QStringLiteral("합계 ") + EnergyWords::kwh(energyKwh(_rows));
}

QString EnergyPage::costText() const {
    if (!_record || !_record->settings().wonPerKwh)
        return QStringLiteral("요금은 '설정'에서 kWh당 가격을 정하면 함께 보입니다.");
    const EnergySettings &settings = _record->settings();
    return QStringLiteral("요금 %1 (kWh당 %2)")
        .arg(EnergyWords::won(*settings.cost(energyKwh(_rows))),
             EnergyWords::price(*settings.wonPerKwh));
}

QString EnergyPage::gapText() const {
    QList<QDateTime> lacking;
    qsizetype t = 0;
    for (const QDateTime &start : _periods) {
        if (start >= _now)
            break;
        while (t < _totals.size() && _totals.at(t).start < start)
            ++t;
        const bool held = t < _totals.size() && _totals.at(t).start == start;
        if (!held || _totals.at(t).hasGap(_now))
            lacking.append(start);
    }
    if (lacking.isEmpty())
        return QStringLiteral("빠진 기록이 없습니다.");
    const QString list = EnergyWords::gaps(_by(), lacking);
    switch (_view) {
    case View::Days:
        return QStringLiteral("기록이 빠진 날: ") + list;
    case View::Months:
        return QStringLiteral("기록이 빠진 달: ") + list;
    case View::Hours:
        break;
    }
    return QStringLiteral("기록이 빠진 시간: ") + list;
}

QString EnergyPage::pickedText() const {
    const int at = _chart->current();
    if (at < 0 || at >= _chart->periods().size())
        return {};
    return QStringLiteral("고른 때: ") + _chart->periods().at(at).spoken;
}

void EnergyPage::_show() {
    _total->setText(totalText());
    _total->setAccessibleName(totalText());
    _cost->setText(costText());
    QList<EnergyChart::Period> shown;
    qsizetype t = 0;
    const std::optional<EnergySettings> settings =
        _record ? std::optional(_record->settings()) : std::nullopt;
    for (qsizetype i = 0; i < _periods.size(); ++i) {
        const QDateTime &start = _periods.at(i);
        while (t < _totals.size() && _totals.at(t).start < start)
            ++t;
        const bool held = t < _totals.size() && _totals.at(t).start == start;
        // The hour a local clock goes through twice when it is set back.
        const bool repeated = i > 0 && _by() == EnergyBy::Hour &&
                              _periods.at(i - 1).time().hour() == start.time().hour();
        EnergyChart::Period period;
        period.mark = EnergyWords::mark(_by(), start);
        period.future = start > _now;
        QString spoken = EnergyWords::period(_by(), start, repeated) + QStringLiteral(": ");
        if (period.future) {
            spoken += QStringLiteral("아직 오지 않음");
        } else if (!held) {
            spoken += QStringLiteral("기록 없음");
        } else {
            const EnergyRow &row = _totals.at(t);
            period.kwh = row.kwh;
            period.partial = row.hasGap(_now);
            spoken += EnergyWords::kwh(row.kwh);
            if (settings && settings->wonPerKwh)
                spoken += QStringLiteral(", ") + EnergyWords::won(*settings->cost(row.kwh));
            if (period.partial)
                spoken += QStringLiteral(", 기록 %1%").arg(qRound(row.coverage(_now) * 100));
        }
        period.spoken = spoken;
        shown.append(period);
    }
    QString name;
    switch (_view) {
    case View::Days:
        name = QStringLiteral("최근 30일 전력 사용량 (막대)");
        break;
    case View::Months:
        name = QStringLiteral("%1년 월별 전력 사용량 (막대)").arg(_year);
        break;
    case View::Hours:
        name = QStringLiteral("%1 시간별 전력 사용량 (선)")
                   .arg(_day.toString(QStringLiteral("yyyy-MM-dd")));
        break;
    }
    _chart->show(name, _view == View::Hours ? EnergyChart::Style::Line : EnergyChart::Style::Bars,
                 shown);
    _picked->setText(pickedText());
    _gaps->setText(gapText());
    const QString trouble = _record ? EnergyRecord::troubleText(_record->trouble()) : QString();
    _trouble->setText(trouble);
    _trouble->setVisible(!trouble.isEmpty());
    _export->setEnabled(!_rows.isEmpty());
}

void EnergyPage::exportCsv() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(documents).filePath(
        QStringLiteral("전력사용량-") + _now.date().toString(QStringLiteral("yyyyMMdd")) +
        QStringLiteral(".csv"));
    const QString path = _askPath(suggested);
    if (path.isEmpty())
        return;
    QList<EnergyRow> rows = _rows;
    std::sort(rows.begin(), rows.end(), [](const EnergyRow &a, const EnergyRow &b) {
        return a.start != b.start ? a.start < b.start : a.bridge < b.bridge;
    });
    const QByteArray bytes = EnergyCsv::rows(
        _by(), rows, _titles, _record ? _record->settings() : EnergySettings(), _now);
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    showMessage(written ? QStringLiteral("내보냈습니다: ") + QFileInfo(path).fileName()
                        : QStringLiteral("내보내지 못했습니다: ") + QFileInfo(path).fileName(),
                kMessageMs);
}
