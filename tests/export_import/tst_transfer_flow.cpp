// "설정 내보내기" and "설정 가져오기" in a window: the warning about the relay keys before
// anything is written, the file owner-only, the preview by bridge before the import,
// the import through the application's own store, and a refused file changing nothing.
// The preview is drawn into the build folder.

#include "export_import/transfer_flow.h"
#include "export_import/transfer_preview.h"
#include "registry/device_store.h"
#include "screenshot_file.h"
#include "shell/modal_dialog.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "stack_window.h"
#include "style/theme.h"
#include "temp_app_data.h"
#include "transfer/transfer_file.h"
#include "transfer/transfer_import.h"

#include <QApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QByteArray kLobby =
    R"([{"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"","key":""},)"
    R"({"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"무대","version":"","key":""}])";

QPushButton *button(QWidget *over, const QString &text) {
    for (QPushButton *b : over->findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

QStringList labelsOf(QWidget *widget) {
    QStringList texts;
    for (QLabel *label : widget->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

QString messageOn(ScreenStack *stack) {
    Snackbar *bar = stack->top()->snackbar();
    return bar->isVisible() ? bar->text() : QString();
}

// A file as another computer exported it: a hall with a relay key, and a new amplifier.
QByteArray otherComputersFile() {
    TransferFile::Content content;
    content.program = QStringLiteral("0.3.9");
    content.computer = QStringLiteral("BOOTH-1");
    content.exported = QDateTime(QDate(2026, 12, 20), QTime(10, 0));
    content.devices = {{"10.0.0.9", "QX7D-AAAA", "대공연장", "2.1.0", "secretkey77"},
                       {"10.0.0.7", "QX7D-NEW1", "2층 앰프", "2.1.0", ""}};
    content.sequence = QJsonObject{
        {"pause", 2},
        {"bridges", QJsonArray{QJsonObject{{"ip", "10.0.0.7"}, {"name", "QX7D-NEW1"}}}}};
    return TransferFile::encode(content);
}

} // namespace

class TestTransferFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void exportWarnsBeforeWriting_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("exported") << true;
        QTest::newRow("cancelled") << false;
    }
    void exportWarnsBeforeWriting() {
        QFETCH(bool, accept);
        TempAppData appData;
        appData.writeStore(
            R"([{"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"무대","version":"","key":"secretkey77"}])");
        auto store = std::make_shared<DeviceStore>();
        QCoro::waitFor(store->load());
        StackWindow w;
        QVERIFY(w.exposed());
        const QString path = appData.path() + "/QX7D-설정.json";
        QStringList asked;
        TransferFlow flow(store, w.stack, {},
                          {[&](QWidget *, const QString &suggested) {
                               asked.append(suggested);
                               return path;
                           },
                           {}});
        flow.exportSetup();
        ModalDialog *warning = nullptr;
        QTRY_VERIFY((warning = ModalDialog::openOver(w.window.get())));
        QVERIFY(labelsOf(warning).join(' ').contains("원격 연결 키"));
        QVERIFY(labelsOf(warning).join(' ').contains("비밀번호처럼 보관하세요"));
        // Nothing is asked or written while the warning is open.
        QVERIFY(asked.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        button(warning, accept ? "내보내기" : "취소")->click();
        if (!accept) {
            QTRY_VERIFY(!ModalDialog::openOver(w.window.get()));
            QTest::qWait(50);
            QVERIFY(asked.isEmpty());
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        QTRY_COMPARE(messageOn(w.stack), QStringLiteral("내보냈습니다: QX7D-설정.json"));
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().endsWith(".json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TransferFile::Decoded decoded = TransferFile::decode(file.readAll());
        QVERIFY(decoded.content);
        QCOMPARE(decoded.content->devices.first().key, QStringLiteral("secretkey77"));
#ifdef Q_OS_UNIX
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
#endif
    }

    void importShowsWhatItDoesFirst_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("imported") << true;
        QTest::newRow("cancelled") << false;
    }
    void importShowsWhatItDoesFirst() {
        QFETCH(bool, accept);
        TempAppData appData;
        appData.writeStore(kLobby);
        const QString path = appData.path() + "/incoming.json";
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(otherComputersFile());
        }
        auto store = std::make_shared<DeviceStore>();
        QCoro::waitFor(store->load());
        StackWindow w;
        QVERIFY(w.exposed());
        TransferFlow flow(store, w.stack, {}, {{}, [&](QWidget *) { return path; }});
        flow.importSetup();
        ModalDialog *preview = nullptr;
        QTRY_VERIFY((preview = ModalDialog::openOver(w.window.get())));
        auto *shown = preview->findChild<TransferPreview *>();
        QVERIFY(shown);
        QCOMPARE(shown->findChild<QWidget *>("transferLines")->findChildren<QLabel *>().size(), 4);
        const QStringList texts = labelsOf(preview);
        for (const QString &line :
             {QStringLiteral("바꿈 · 대공연장 · 10.0.0.9 · QX7D-AAAA (지금: 무대)"),
              QStringLiteral("추가 · 2층 앰프 · 10.0.0.7 · QX7D-NEW1"),
              QStringLiteral("유지 · 로비 · 10.0.0.6 · QX7D-BBBB"),
              QStringLiteral("전원 순서: 1대를 파일의 순서대로, 이 컴퓨터의 나머지는 그 뒤에"),
              QStringLiteral("QX7D 0.3.9 · 2026년 12월 20일 10:00 · BOOTH-1에서 내보냄")})
            QVERIFY2(texts.contains(line), qPrintable(texts.join('\n')));
        QVERIFY(!texts.join(' ').contains("secretkey77"));
        QVERIFY(saveScreenshot(w.window.get(), "import-preview.png"));
        // Nothing has changed while the person looks.
        QCOMPARE(appData.storeBytes(), kLobby);

        button(preview, accept ? "가져오기" : "취소")->click();
        if (!accept) {
            QTRY_VERIFY(!ModalDialog::openOver(w.window.get()));
            QTest::qWait(50);
            QCOMPARE(appData.storeBytes(), kLobby);
            QVERIFY(!QFileInfo::exists(appData.storeDir() + "/sequence.json"));
            return;
        }
        QTRY_COMPARE(messageOn(w.stack), QStringLiteral("가져왔습니다: 기기 2대"));
        QCOMPARE(store->devices().size(), 3);
        QCOMPARE(store->devices().at(1)->nick, QStringLiteral("대공연장"));
        QCOMPARE(store->devices().at(1)->key, QStringLiteral("secretkey77"));
        QCOMPARE(
            appData.storeBytes(),
            QByteArray(
                R"([{"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"","key":""},)"
                R"({"ip":"10.0.0.9","name":"QX7D-AAAA","nick":"대공연장","version":"2.1.0","key":"secretkey77"},)"
                R"({"ip":"10.0.0.7","name":"QX7D-NEW1","nick":"2층 앰프","version":"2.1.0","key":""}])"));
    }

    // The preview names what the import leaves out and why: a bridge whose address holds
    // a line break, a second copy of one bridge, the file's options of a bridge it does
    // not bring (this computer's stay); and the locks an added or replaced bridge gets.
    void previewSaysWhatItLeavesOut() {
        TransferFile::Content content;
        content.devices = {{"10.0.0.5", "QX7D-AAAA", "메인", "", ""},
                           {"10.0.0.5", "QX7D-AAAA", "예비", "", ""},
                           {"10.0.0.6\n[Service]", "QX7D-BBBB", "로비", "", ""},
                           {"10.0.0.9", "QX7D-DDDD", "무대", "", ""}};
        content.bridgeOptions = QJsonObject{
            {"bridges",
             QJsonArray{QJsonObject{{"ip", "10.0.0.5"}, {"locked", true}, {"name", "QX7D-AAAA"}},
                        QJsonObject{{"ip", "10.0.0.8"}, {"name", "QX7D-CCCC"}},
                        QJsonObject{{"ip", "10.0.0.9"},
                                    {"lockedChannels", QJsonArray{3}},
                                    {"name", "QX7D-DDDD"}}}}};
        auto hall =
            std::make_shared<SavedDevice>(SavedDevice{"10.0.0.8", "QX7D-CCCC", "객석", "", ""});
        auto stage =
            std::make_shared<SavedDevice>(SavedDevice{"10.0.0.9", "QX7D-DDDD", "", "", ""});
        const QByteArray here = R"({"bridges":[{"ip":"10.0.0.8","locked":true,"name":"QX7D-CCCC"},)"
                                R"({"ip":"10.0.0.9","locked":true,"name":"QX7D-DDDD"}]})";
        const TransferImport::Plan plan = TransferImport::plan(content, {hall, stage}, {}, here);
        QCOMPARE(
            TransferPreview::lines(plan),
            (QStringList{
                QStringLiteral("추가 · 메인 · 10.0.0.5 · QX7D-AAAA · 기기 잠김"),
                QStringLiteral(
                    "중복 · 예비 · 10.0.0.5 · QX7D-AAAA (같은 기기: 메인 · 한 번만 저장)"),
                QStringLiteral(
                    "거부 · 로비 · 10.0.0.6\uFFFD[Service] · QX7D-BBBB (주소나 이름에 제어 문자)"),
                QStringLiteral("바꿈 · 무대 · 10.0.0.9 · QX7D-DDDD (지금: QX7D-DDDD) · 기기 잠금 "
                               "풀림 · 3번 채널 잠김"),
                QStringLiteral("유지 · 객석 · 10.0.0.8 · QX7D-CCCC"),
                QStringLiteral(
                    "기기별 설정(채널 이름, 잠금, 경고 기준): 파일에서 2대 · 파일에 없는 기기의 "
                    "1대분은 가져오지 않음")}));
    }

    void refusedFileChangesNothing() {
        TempAppData appData;
        appData.writeStore(kLobby);
        const QString path = appData.path() + "/cut.json";
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const QByteArray whole = otherComputersFile();
            out.write(whole.left(whole.size() / 2));
        }
        auto store = std::make_shared<DeviceStore>();
        QCoro::waitFor(store->load());
        StackWindow w;
        QVERIFY(w.exposed());
        TransferFlow flow(store, w.stack, {}, {{}, [&](QWidget *) { return path; }});
        flow.importSetup();
        ModalDialog *refusal = nullptr;
        QTRY_VERIFY((refusal = ModalDialog::openOver(w.window.get())));
        QVERIFY2(labelsOf(refusal).contains(
                     "cut.json: 파일이 손상되어 읽을 수 없습니다. 아무것도 바뀌지 않았습니다."),
                 qPrintable(labelsOf(refusal).join('\n')));
        button(refusal, "확인")->click();
        QTRY_VERIFY(!ModalDialog::openOver(w.window.get()));
        QCOMPARE(appData.storeBytes(), kLobby);
        QCOMPARE(QDir(appData.storeDir()).entryList(QDir::Files), QStringList{"devices.json"});
    }
};

QTEST_MAIN(TestTransferFlow)
#include "tst_transfer_flow.moc"
