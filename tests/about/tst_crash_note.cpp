// The note of a crash on the home screen at the next start: that the program ended
// unexpectedly, the folder of the reports, where a Linux core went; told once per
// report, the folder opened by its button, the strip put away by "닫기".

#include "about/crash_note.h"
#include "shell/screen.h"
#include "stack_window.h"
#include "style/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool add(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes) {
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCrashNote : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void told_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("said"); // parts of the text; none: no strip
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("a minidump")
            << QStringList{"qx7d-20270115-093000-4242.dmp"}
            << QStringList{"QX7D가 지난번에 예기치 않게 끝났습니다 (2027-01-15 09:30).",
                           "문제를 알릴 때 이 폴더의 파일을 함께 보내 주세요: "};
        QTest::newRow("two") << QStringList{"qx7d-20270115-093000-4242.dmp",
                                            "qx7d-20270116-101500-4300.dmp"}
                             << QStringList{"QX7D가 지난번 이후 2번 예기치 않게 끝났습니다."};
        QTest::newRow("a Linux note")
            << QStringList{"qx7d-4242-1736901000.crash"}
            << QStringList{"예기치 않게 끝났습니다", "\"coredumpctl info 4242\""};
        QTest::newRow("the person's own files only") << QStringList{"notes.txt"} << QStringList{};
    }
    void told() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, said);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString &name : files) {
            const QByteArray bytes =
                name.endsWith(".crash")
                    ? QByteArray("program=qx7d\npid=4242\ncwd=/home/booth\ncore_pattern=|/lib/"
                                 "systemd/systemd-coredump %P %u %g %s\nsignal=11\n"
                                 "time=1736901000\n")
                    : QByteArray("MDMP....");
            QVERIFY(add(folder, name, bytes));
        }
        const QString where = QDir::toNativeSeparators(folder.path());
        StackWindow w;
        auto *screen = new Screen(QStringLiteral("QX7D"));
        auto *note = new CrashNote(where);
        screen->addBanner(note);
        w.stack->push(screen);
        QVERIFY(w.exposed());
        QCOMPARE(note->isVisibleTo(screen), !said.isEmpty());
        for (const QString &part : said)
            QVERIFY2(note->text().contains(part), qPrintable(note->text()));
        if (said.isEmpty())
            return;
        QVERIFY(note->text().contains(where));
        QCOMPARE(note->findChild<QLabel *>("crashNoteText")->text(), note->text());
        QCOMPARE(note->accessibleName(), note->text());

        // The next start has nothing to tell.
        auto *again = new CrashNote(where);
        screen->addBanner(again);
        QVERIFY(!again->isVisibleTo(screen));
        QVERIFY(again->reports().isEmpty());
    }

    void opensTheFolderAndIsPutAway() {
        QTemporaryDir folder;
        QVERIFY(add(folder, "qx7d-20270115-093000-4242.dmp", "MDMP...."));
        QList<QUrl> asked;
        StackWindow w;
        auto *screen = new Screen(QStringLiteral("QX7D"));
        auto *note = new CrashNote(QDir::toNativeSeparators(folder.path()), [&](const QUrl &url) {
            asked.append(url);
            return true;
        });
        screen->addBanner(note);
        w.stack->push(screen);
        QVERIFY(w.exposed());
        auto *open = note->findChild<QPushButton *>("crashNoteOpen");
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Space);
        QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
        auto *close = note->findChild<QPushButton *>("crashNoteClose");
        close->setFocus();
        QTest::keyClick(close, Qt::Key_Space);
        QVERIFY(!note->isVisibleTo(screen));
    }
};

QTEST_MAIN(TestCrashNote)
#include "tst_crash_note.moc"
