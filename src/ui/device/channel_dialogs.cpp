#include "device/channel_dialogs.h"

#include "base/channel_words.h"
#include "shell/modal_dialog.h"
#include "style/shown_text.h"
#include "style/theme.h"
#include "widgets/text_field.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace ChannelDialogs {

namespace {

// The dialog's two buttons: "취소" closes it without an answer; accept gives what
// answer makes of the content.
template <typename Answer>
void addButtons(ModalDialog *dialog, const QString &accept, Answer answer) {
    QPushButton *cancel = dialog->addAction(QStringLiteral("취소"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { dialog->finish(std::nullopt); });
    QPushButton *save = dialog->addAction(accept, true);
    QObject::connect(save, &QPushButton::clicked, dialog,
                     [dialog, answer] { dialog->finish(answer()); });
}

} // namespace

QCoro::Task<std::optional<std::array<QString, BridgeOptions::channelCount>>>
askNames(QWidget *over, BridgeOptions options) {
    auto *dialog = new ModalDialog(over, QStringLiteral("채널 이름"));
    dialog->setText(QStringLiteral("채널마다 연결된 장비의 이름을 적어 두면 화면과 작업 기록에 "
                                   "번호와 함께 나옵니다. 비워 두면 번호만 나옵니다."));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QList<TextField *> fields;
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        auto *field =
            new TextField(ChannelWords::channel(i + 1),
                          i == 0 ? QStringLiteral("예: 메인 앰프 L") : QString(), content);
        field->setObjectName(QStringLiteral("channelNameField%1").arg(i + 1));
        field->setText(options.channelName(i));
        field->lineEdit()->setMaxLength(BridgeOptions::maxNameLength);
        field->lineEdit()->setAccessibleName(ChannelWords::channel(i + 1) +
                                             QStringLiteral(" 이름"));
        column->addWidget(field);
        fields.append(field);
    }
    // Eight fields do not fit a small window: they scroll.
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(320);
    dialog->setContent(scroll);
    dialog->setInitialFocus(fields.first()->lineEdit());
    const auto answer = [fields] {
        QVariantList names;
        for (const TextField *field : fields)
            names.append(BridgeOptions::cleanName(field->text()));
        return QVariant(names);
    };
    addButtons(dialog, QStringLiteral("저장"), answer);
    for (TextField *field : std::as_const(fields))
        QObject::connect(field, &TextField::submitted, dialog,
                         [dialog, answer] { dialog->finish(answer()); });
    const std::optional<QVariant> value = co_await dialog->run();
    if (!value)
        co_return std::nullopt;
    std::array<QString, BridgeOptions::channelCount> names;
    const QVariantList list = value->toList();
    for (int i = 0; i < BridgeOptions::channelCount && i < list.size(); ++i)
        names[size_t(i)] = list.at(i).toString();
    co_return names;
}

QCoro::Task<std::optional<qint64>> askLocks(QWidget *over, BridgeOptions options) {
    auto *dialog = new ModalDialog(over, QStringLiteral("채널 잠금"));
    dialog->setText(QStringLiteral("잠근 채널은 이 화면, 전원 순서, 예약과 qx7dctl 어느 쪽에서도 "
                                   "켜거나 끄지 않습니다. 잠근 채널이 켜져 있으면 기기 전원을 "
                                   "끄기 전에 묻습니다."));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QList<QCheckBox *> boxes;
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        auto *box = new QCheckBox(shownText(options.channelLabel(i)), content);
        box->setObjectName(QStringLiteral("channelLock%1").arg(i + 1));
        box->setAccessibleName(options.channelLabel(i) + QStringLiteral(" 잠금"));
        box->setChecked(options.channelLocked(i));
        Theme::tint(box, Theme::roles().onSurface);
        column->addWidget(box);
        boxes.append(box);
    }
    dialog->setContent(content);
    dialog->setInitialFocus(boxes.first());
    addButtons(dialog, QStringLiteral("잠금 저장"), [boxes] {
        qint64 mask = 0;
        for (int i = 0; i < boxes.size(); ++i) {
            if (boxes.at(i)->isChecked())
                mask |= qint64(1) << i;
        }
        return QVariant(mask);
    });
    const std::optional<QVariant> value = co_await dialog->run();
    if (!value)
        co_return std::nullopt;
    co_return value->toLongLong();
}

} // namespace ChannelDialogs
