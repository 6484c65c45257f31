#include "schedule_screen/schedule_add_dialog.h"

#include "shell/modal_dialog.h"
#include "style/shown_text.h"
#include "style/theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace ScheduleAddDialog {

namespace {

enum Kind { Weekly, Today, InMinutes };

const QString kDayNames[] = {QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                             QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토"),
                             QStringLiteral("일")};
const QString kDayFull[] = {QStringLiteral("월요일"), QStringLiteral("화요일"),
                            QStringLiteral("수요일"), QStringLiteral("목요일"),
                            QStringLiteral("금요일"), QStringLiteral("토요일"),
                            QStringLiteral("일요일")};

QString fieldStyle() {
    const auto &r = Theme::roles();
    return QStringLiteral("QComboBox, QTimeEdit, QSpinBox { background: transparent; color: %1; "
                          "border: 1px solid %2; border-radius: 4px; padding: 6px 10px; } "
                          "QComboBox:focus, QTimeEdit:focus, QSpinBox:focus { border: 2px solid "
                          "%3; padding: 5px 9px; }")
        .arg(r.onSurface.name(), r.outline.name(), r.primary.name());
}

} // namespace

QCoro::Task<std::optional<ScheduleEntry>> ask(QWidget *over, QList<SavedDevicePtr> devices,
                                              QDateTime now) {
    auto *dialog = new ModalDialog(over, QStringLiteral("예약 추가"));
    auto *content = new QWidget;
    content->setStyleSheet(fieldStyle());
    auto *form = new QFormLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);

    auto *kind = new QComboBox(content);
    kind->setObjectName(QStringLiteral("scheduleKind"));
    kind->addItems(
        {QStringLiteral("매주"), QStringLiteral("오늘 한 번"), QStringLiteral("몇 분 후")});
    kind->setAccessibleName(QStringLiteral("언제"));
    form->addRow(QStringLiteral("언제"), kind);

    auto *dayRow = new QWidget(content);
    auto *dayLayout = new QHBoxLayout(dayRow);
    dayLayout->setContentsMargins(0, 0, 0, 0);
    dayLayout->setSpacing(2);
    QList<QCheckBox *> dayBoxes;
    for (int i = 0; i < 7; ++i) {
        auto *box = new QCheckBox(kDayNames[i], dayRow);
        box->setObjectName(QStringLiteral("scheduleDay%1").arg(i + 1));
        box->setAccessibleName(kDayFull[i]);
        dayLayout->addWidget(box);
        dayBoxes.append(box);
    }
    form->addRow(QStringLiteral("요일"), dayRow);

    auto *time = new QTimeEdit(QTime(7, 0), content);
    time->setObjectName(QStringLiteral("scheduleTime"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setAccessibleName(QStringLiteral("시각"));
    form->addRow(QStringLiteral("시각"), time);

    auto *minutes = new QSpinBox(content);
    minutes->setObjectName(QStringLiteral("scheduleMinutes"));
    minutes->setRange(1, 24 * 60);
    minutes->setValue(10);
    minutes->setSuffix(QStringLiteral(" 분 후"));
    minutes->setAccessibleName(QStringLiteral("몇 분 후"));
    form->addRow(QStringLiteral("몇 분 후"), minutes);

    auto *action = new QComboBox(content);
    action->setObjectName(QStringLiteral("scheduleAction"));
    action->setAccessibleName(QStringLiteral("할 일"));
    action->addItem(QStringLiteral("전체 켜기"));
    action->addItem(QStringLiteral("전체 끄기"));
    for (const SavedDevicePtr &d : devices) {
        action->addItem(shownText(d->title()) + QStringLiteral(" 켜기"));
        action->addItem(shownText(d->title()) + QStringLiteral(" 끄기"));
    }
    form->addRow(QStringLiteral("할 일"), action);

    const auto showKind = [=] {
        const int k = kind->currentIndex();
        dayRow->setVisible(k == Weekly);
        form->labelForField(dayRow)->setVisible(k == Weekly);
        time->setVisible(k != InMinutes);
        form->labelForField(time)->setVisible(k != InMinutes);
        minutes->setVisible(k == InMinutes);
        form->labelForField(minutes)->setVisible(k == InMinutes);
    };
    QObject::connect(kind, &QComboBox::currentIndexChanged, dialog, showKind);
    showKind();

    dialog->setContent(content);
    dialog->setInitialFocus(kind);
    QPushButton *cancel = dialog->addAction(QStringLiteral("취소"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { dialog->finish(std::nullopt); });
    QPushButton *add = dialog->addAction(QStringLiteral("추가"), true);
    QObject::connect(add, &QPushButton::clicked, dialog, [=] {
        const int k = kind->currentIndex();
        int days = 0;
        for (int i = 0; i < 7; ++i) {
            if (dayBoxes[i]->isChecked())
                days |= 1 << i;
        }
        if (k == Weekly && !days) {
            dialog->setText(QStringLiteral("요일을 하나 이상 고르세요."));
            dayBoxes[0]->setFocus();
            return;
        }
        const QTime chosen(time->time().hour(), time->time().minute());
        if (k == Today && chosen <= now.time()) {
            dialog->setText(QStringLiteral("오늘 그 시각은 지났습니다."));
            time->setFocus();
            return;
        }
        dialog->finish(QVariantList{k, days, chosen, minutes->value(), action->currentIndex()});
    });

    const std::optional<QVariant> answer = co_await dialog->run();
    if (!answer)
        co_return std::nullopt;
    const QVariantList values = answer->toList();
    ScheduleEntry entry;
    entry.id = ScheduleEntry::newId();
    entry.created = now;
    const int k = values.at(0).toInt();
    if (k == Weekly) {
        entry.days = values.at(1).toInt();
        entry.time = values.at(2).toTime();
    } else if (k == Today) {
        entry.once = {now.date(), values.at(2).toTime()};
    } else {
        entry.once = WallTime::of(now.addSecs(qint64(values.at(3).toInt()) * 60));
    }
    const int a = values.at(4).toInt();
    if (a < 2) {
        entry.action.kind =
            a == 0 ? ScheduleAction::Kind::SequenceOn : ScheduleAction::Kind::SequenceOff;
    } else {
        const SavedDevicePtr device = devices.value((a - 2) / 2);
        if (!device)
            co_return std::nullopt;
        entry.action = {(a - 2) % 2 == 0 ? ScheduleAction::Kind::BridgeOn
                                         : ScheduleAction::Kind::BridgeOff,
                        BridgeRef::of(*device)};
    }
    co_return entry;
}

} // namespace ScheduleAddDialog
