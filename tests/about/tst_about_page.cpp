// "정보": the program's name and version, the Qt it runs on, its build, the data folder
// opened in the file manager and its path copied, and every licence readable on a
// screen of its own; a picture of it in the build folder.

#include "about/about_page.h"
#include "about/license_page.h"
#include "screenshot_file.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"
#include "stack_window.h"
#include "style/theme.h"
#include "temp_app_data.h"
#include "widgets/list_row.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

QString shown(QWidget *page, const char *name) {
    auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

} // namespace

class TestAboutPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Theme::apply(*qApp);
        AboutPage::setBuildCommit(QStringLiteral("fde719e5c2a1"));
    }

    void tellsWhatRunsAndWhere() {
        TempAppData appData;
        StackWindow w;
        auto *page = new AboutPage;
        w.stack->push(page);
        QVERIFY(w.exposed());
        QCOMPARE(shown(page, "aboutName"), QStringLiteral("QX7D"));
        QCOMPARE(shown(page, "aboutVersion"),
                 QStringLiteral("버전 ") + QStringLiteral(QX7D_VERSION));
        QVERIFY(shown(page, "aboutQt").startsWith(QStringLiteral("Qt ") + qVersion()));
        QCOMPARE(shown(page, "aboutCommit"), QStringLiteral("fde719e5c2a1"));
        QCOMPARE(shown(page, "aboutFolder"), QDir::toNativeSeparators(appData.storeDir()));
        // A screen reader hears each fact with its name.
        QCOMPARE(page->findChild<QLabel *>("aboutFolder")->accessibleName(),
                 QStringLiteral("데이터 폴더: ") + QDir::toNativeSeparators(appData.storeDir()));
        QVERIFY(saveScreenshot(w.window.get(), "about.png"));
    }

    void opensTheFolderAndCopiesItsPath_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file manager") << true << QString();
        QTest::newRow("none") << false << QStringLiteral("파일 관리자를 열 수 없습니다.");
    }
    void opensTheFolderAndCopiesItsPath() {
        QFETCH(bool, opens);
        QFETCH(QString, message);
        TempAppData appData;
        QList<QUrl> asked;
        StackWindow w;
        auto *page = new AboutPage([&](const QUrl &url) {
            asked.append(url);
            return opens;
        });
        w.stack->push(page);
        QVERIFY(w.exposed());
        page->findChild<QPushButton *>("aboutOpenFolder")->click();
        QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(appData.storeDir())});
        // A fresh computer has no folder yet: it is made, so there is something to show.
        QVERIFY(QFileInfo(appData.storeDir()).isDir());
        QCOMPARE(page->snackbar()->isVisible() ? page->snackbar()->text() : QString(), message);

        page->findChild<QPushButton *>("aboutCopyPath")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QDir::toNativeSeparators(appData.storeDir()));
        QCOMPARE(page->snackbar()->text(), QStringLiteral("경로를 복사했습니다."));
    }

    void eachLicenceReads_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("phrases");
        QTest::newRow("Qt") << "Qt 6"
                            << QStringList{"GNU LESSER GENERAL PUBLIC LICENSE",
                                           "GNU GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007"};
        QTest::newRow("QCoro") << "QCoro"
                               << QStringList{"Daniel Vrátil", "Permission is hereby granted"};
        QTest::newRow("icon font")
            << "Material Icons" << QStringList{"Material Design Authors", "Apache License"};
    }
    void eachLicenceReads() {
        QFETCH(QString, part);
        QFETCH(QStringList, phrases);
        TempAppData appData;
        StackWindow w;
        auto *page = new AboutPage;
        w.stack->push(page);
        QVERIFY(w.exposed());
        ListRow *row = nullptr;
        for (ListRow *candidate : page->findChildren<ListRow *>()) {
            if (candidate->titleLabel()->text() == part)
                row = candidate;
        }
        QVERIFY(row);
        QVERIFY(row->accessibleName().startsWith(part + QStringLiteral(" 라이선스: ")));
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        auto *licence = qobject_cast<LicensePage *>(w.stack->top());
        QVERIFY(licence);
        QCOMPARE(licence->topBar()->title(), part);
        const QString text = licence->textView()->toPlainText();
        for (const QString &phrase : phrases)
            QVERIFY2(text.contains(phrase), qPrintable(phrase));
        QVERIFY(licence->textView()->isReadOnly());
        QCOMPARE(licence->textView()->accessibleName(), part + QStringLiteral(" 라이선스 전문"));
        QTest::keyClick(licence->textView(), Qt::Key_Escape);
        QTRY_COMPARE(w.stack->top(), page);
    }
};

QTEST_MAIN(TestAboutPage)
#include "tst_about_page.moc"
