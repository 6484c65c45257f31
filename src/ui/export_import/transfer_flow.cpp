#include "export_import/transfer_flow.h"

#include "export_import/transfer_preview.h"
#include "registry/device_store.h"
#include "shell/dialogs.h"
#include "shell/modal_dialog.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/top_bar.h"
#include "transfer/transfer_export.h"
#include "transfer/transfer_import.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int kMessageMs = 4000;

QString askSave(QWidget *over, const QString &suggested) {
    return QFileDialog::getSaveFileName(over, QStringLiteral("설정 내보내기"), suggested,
                                        QStringLiteral("QX7D 설정 (*.json)"));
}

QString askOpen(QWidget *over) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getOpenFileName(over, QStringLiteral("설정 가져오기"), documents,
                                        QStringLiteral("QX7D 설정 (*.json);;모든 파일 (*)"));
}

} // namespace

TransferFlow::TransferFlow(std::shared_ptr<DeviceStore> store, ScreenStack *screens,
                           ScheduleTasks::Settings tasks, Ask ask, QObject *parent)
    : QObject(parent), _store(std::move(store)), _screens(screens), _tasks(std::move(tasks)),
      _ask(std::move(ask)) {
    if (!_ask.savePath)
        _ask.savePath = askSave;
    if (!_ask.openPath)
        _ask.openPath = askOpen;
}

void TransferFlow::attach(TopBar *bar) {
    bar->addMenuItem(QStringLiteral("설정 내보내기"), [this] { exportSetup(); });
    bar->addMenuItem(QStringLiteral("설정 가져오기"), [this] { importSetup(); });
}

QWidget *TransferFlow::_over() const {
    return _screens ? _screens->window() : nullptr;
}

void TransferFlow::_tell(const QString &text) {
    if (_screens) {
        if (Screen *screen = _screens->top())
            screen->showMessage(text, kMessageMs);
    }
}

QCoro::Task<void> TransferFlow::exportSetup() {
    if (_busy || !_over())
        co_return;
    _busy = true;
    QPointer<TransferFlow> self(this);
    const TransferExport::Gathered gathered = co_await TransferExport::gather();
    if (!self)
        co_return;
    if (!gathered.failure.isEmpty()) {
        _busy = false;
        _tell(QStringLiteral("목록 파일을 끝까지 읽을 수 없어 내보내지 못했습니다."));
        co_return;
    }
    // Told before the file exists: whoever has it can switch the bridges from anywhere.
    const bool go = co_await Dialogs::confirm(
        _over(), QStringLiteral("설정 내보내기"),
        QStringLiteral("기기 목록, 전원 순서, 예약과 설정을 파일 하나에 저장합니다. 이 파일에는 "
                       "기기의 원격 연결 키가 들어 있어, 가진 사람은 어디서든 기기를 켜고 끌 수 "
                       "있습니다. 비밀번호처럼 보관하세요."),
        QStringLiteral("취소"), QStringLiteral("내보내기"));
    if (!self)
        co_return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(documents).filePath(
        QStringLiteral("QX7D-설정-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
        QStringLiteral(".json"));
    const QString path = go ? _ask.savePath(_over(), suggested) : QString();
    if (path.isEmpty()) {
        _busy = false;
        co_return;
    }
    const Result<void> written =
        co_await TransferExport::write(path, TransferFile::encode(gathered.content));
    if (!self)
        co_return;
    _busy = false;
    const QString name = QFileInfo(path).fileName();
    _tell(written ? QStringLiteral("내보냈습니다: ") + name
                  : QStringLiteral("내보내지 못했습니다: ") + name);
}

QCoro::Task<void> TransferFlow::_refuse(QString file, QString reason) {
    auto *dialog = new ModalDialog(_over(), QStringLiteral("가져올 수 없습니다"));
    dialog->setText(file + QStringLiteral(": ") + reason +
                    QStringLiteral(" 아무것도 바뀌지 않았습니다."));
    dialog->addButton(QStringLiteral("확인"), true, true);
    co_await dialog->run();
}

QCoro::Task<void> TransferFlow::importSetup() {
    if (_busy || !_over())
        co_return;
    const QString path = _ask.openPath(_over());
    if (path.isEmpty())
        co_return;
    _busy = true;
    QPointer<TransferFlow> self(this);
    const QString name = QFileInfo(path).fileName();
    const TransferFile::Decoded decoded = TransferFile::read(path);
    if (!decoded.content) {
        co_await _refuse(name, TransferFile::koreanReason(decoded));
        if (self)
            self->_busy = false;
        co_return;
    }
    const TransferImport::Plan plan =
        co_await TransferImport::preview(*decoded.content, _store->devices());
    if (!self)
        co_return;
    QString summary =
        QStringLiteral("%1의 내용을 이 컴퓨터에 가져옵니다. 기기 %2대 추가, %3대 바꿈, "
                       "%4대 유지")
            .arg(name)
            .arg(plan.count(TransferImport::Action::Add))
            .arg(plan.count(TransferImport::Action::Replace))
            .arg(plan.count(TransferImport::Action::Keep));
    if (const qsizetype same = plan.count(TransferImport::Action::Same))
        summary += QStringLiteral(", %1대 중복").arg(same);
    if (const qsizetype refused = plan.count(TransferImport::Action::Refuse))
        summary += QStringLiteral(", %1대 거부").arg(refused);
    auto *dialog = new ModalDialog(_over(), QStringLiteral("설정 가져오기"));
    dialog->setText(summary + u'.');
    dialog->setContent(new TransferPreview(*decoded.content, plan));
    dialog->addButton(QStringLiteral("취소"), false);
    dialog->addButton(QStringLiteral("가져오기"), true, true);
    const std::optional<QVariant> answer = co_await dialog->run();
    if (!self)
        co_return;
    if (!answer || !answer->toBool()) {
        _busy = false;
        co_return;
    }
    const TransferImport::Outcome outcome =
        co_await TransferImport::apply(*decoded.content, _store, _tasks);
    if (!self)
        co_return;
    _busy = false;
    if (!outcome.ok())
        _tell(QStringLiteral("일부를 가져오지 못했습니다: ") +
              outcome.failures.join(QStringLiteral(", ")));
    else if (!outcome.scheduler.isEmpty())
        _tell(QStringLiteral("가져왔지만 예약을 컴퓨터의 작업 예약에 등록하지 못했습니다."));
    else
        _tell(QStringLiteral("가져왔습니다: 기기 %1대")
                  .arg(plan.count(TransferImport::Action::Add) +
                       plan.count(TransferImport::Action::Replace)));
}
