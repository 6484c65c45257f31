// "정보": the program's name and version, the Qt it runs on, its build, the data folder
// opened in the file manager and its path copied, and every licence readable on a
// screen of its own; a picture of it in the build folder. A newer version that the
// update check found, with its download page opened by a button (only a web address),
// and a check asked for there, against a feed this test serves on loopback.

#include "about/about_page.h"
#include "about/license_page.h"
#include "feed_server.h"
#include "screenshot_file.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"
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
#include <QCoroTask>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The text of the label with this object name, or an empty string when the page has none. It reads
// hidden labels too, so visibility needs onScreen() as well.
QString shown(QWidget *page, const char *name) {
    auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// Shown, and not only there: a label or button of the update part on the screen.
bool onScreen(QWidget *page, const char *name) {
    // isVisibleTo() asks whether the widget would show once the page does: hiding it, or a parent
    // of it below the page, makes this false. A name that matches nothing gives false too.
    auto *widget = page->findChild<QWidget *>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(page);
}

// 64 hex digits, put both into the stored results and into the served feed. aNewerVersion() spells
// out the first 32 of them in groups of eight, so the two have to change together.
const QString kSha =
    QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

} // namespace

// Each test makes its own data folder, settings and window, so none depends on what another
// stored. Only the theme and the build commit are shared, set once in initTestCase().
class TestAboutPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Theme::apply(*qApp);
        // Static, so it holds for every page made afterwards; tellsWhatRunsAndWhere() expects this
        // same string.
        AboutPage::setBuildCommit(QStringLiteral("fde719e5c2a1"));
    }

    void tellsWhatRunsAndWhere() {
        // Declared first and so destroyed last, after the settings and the window. The settings in
        // turn outlive the window, since the page is given a pointer to them.
        TempAppData appData;
        AppSettings appSettings;
        StackWindow w;
        auto *page = new AboutPage(&appSettings);
        w.stack->push(page);
        QVERIFY(w.exposed());
        QCOMPARE(shown(page, "aboutName"), QStringLiteral("QX7D"));
        QCOMPARE(shown(page, "aboutVersion"),
                 QStringLiteral("버전 ") + QStringLiteral(QX7D_VERSION));
        // qVersion() is the Qt loaded at run time, which can differ from the one compiled against.
        // Only the start is compared, so the label may say more after it.
        QVERIFY(shown(page, "aboutQt").startsWith(QStringLiteral("Qt ") + qVersion()));
        QCOMPARE(shown(page, "aboutCommit"), QStringLiteral("fde719e5c2a1"));
        QCOMPARE(shown(page, "aboutFolder"), QDir::toNativeSeparators(appData.storeDir()));
        // A screen reader hears each fact with its name.
        QCOMPARE(page->findChild<QLabel *>("aboutFolder")->accessibleName(),
                 QStringLiteral("데이터 폴더: ") + QDir::toNativeSeparators(appData.storeDir()));
        QVERIFY(saveScreenshot(w.window.get(), "about.png"));
    }

    void opensTheFolderAndCopiesItsPath_data() {
        // "opens" is what the page's opener returns, "message" the snackbar text expected then; an
        // empty message means that no snackbar may be showing.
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
        AppSettings appSettings;
        StackWindow w;
        // Takes the place of a real file manager: it notes each address and answers as the row
        // says. It captures by reference, so the list is declared before the window whose page
        // calls it.
        auto *page = new AboutPage(&appSettings, [&](const QUrl &url) {
            asked.append(url);
            return opens;
        });
        w.stack->push(page);
        QVERIFY(w.exposed());
        page->findChild<QPushButton *>("aboutOpenFolder")->click();
        // Comparing the whole list also proves that one click asks once.
        QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(appData.storeDir())});
        // A fresh computer has no folder yet: it is made, so there is something to show.
        QVERIFY(QFileInfo(appData.storeDir()).isDir());
        // The text counts only while the snackbar is visible; a hidden one reads as empty, which
        // is what the row with a working file manager expects.
        QCOMPARE(page->snackbar()->isVisible() ? page->snackbar()->text() : QString(), message);

        // Runs in both rows: the path can be copied even where the folder could not be opened, and
        // the new message then replaces the failure told before.
        page->findChild<QPushButton *>("aboutCopyPath")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QDir::toNativeSeparators(appData.storeDir()));
        QCOMPARE(page->snackbar()->text(), QStringLiteral("경로를 복사했습니다."));
    }

    // What the last update check found, as the settings file keeps it, on the screen.
    void aNewerVersion_data() {
        // Merged into the settings file before the page exists, as if an earlier run had left it
        // there.
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("note"); // empty: nothing about updates shown
        QTest::addColumn<QString>("opened");
        // The .invalid top-level domain is reserved and never resolves, so these rows cannot reach
        // a real server.
        const QJsonObject feed{{"feed", "https://updates.example.invalid/qx7d.json"}};
        // A stored check result. Time and hash are the same in each row, so the rows differ by
        // version and address alone.
        const auto found = [](const char *version, const char *url) {
            return QJsonObject{{"checkedAt", "2027-01-15T09:30:00.000+09:00"},
                               {"version", version},
                               {"url", url},
                               {"sha256", kSha}};
        };
        QTest::newRow("newer") << QJsonObject{{"updates", feed},
                                              {"updateCheck",
                                               found("99.0.1", "https://example.invalid/qx7d/")}}
                               << "새 버전 99.0.1"
                               << "https://example.invalid/qx7d/";
        // No "updates" entry here: a result already stored is shown without a feed to ask.
        QTest::newRow("newer, the feed since taken away")
            << QJsonObject{{"updateCheck", found("99.0.1", "https://example.invalid/qx7d/")}}
            << "새 버전 99.0.1"
            << "https://example.invalid/qx7d/";
        // The macro follows the build's version, so this row stays on the boundary: equal is not
        // newer.
        QTest::newRow("this version")
            << QJsonObject{{"updates", feed},
                           {"updateCheck", found(QX7D_VERSION, "https://x.invalid/")}}
            << "최신 버전입니다"
            << "";
        QTest::newRow("an older one")
            << QJsonObject{{"updates", feed}, {"updateCheck", found("0.0.1", "https://x.invalid/")}}
            << "최신 버전입니다"
            << "";
        // The version is newer, but the address is no web address. The whole result then counts as
        // nothing newer: the note says so and no button is offered.
        QTest::newRow("newer, its address changed by hand to a program")
            << QJsonObject{{"updates", feed},
                           {"updateCheck", found("99.0.1", "file:///C:/Windows/System32/cmd.exe")}}
            << "최신 버전입니다"
            << "";
        QTest::newRow("a feed, never checked")
            << QJsonObject{{"updates", feed}} << "아직 확인하지 않았습니다"
            << "";
        QTest::newRow("no feed, nothing found") << QJsonObject{} << ""
                                                << "";
    }
    void aNewerVersion() {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, note);
        QFETCH(QString, opened);
        TempAppData appData;
        // waitFor() runs an event loop until the write has finished. The settings and the page are
        // made after it, so they find the row's values in the file.
        QVERIFY(QCoro::waitFor(SettingsFile::merge(settings)).ok());
        QList<QUrl> asked;
        AppSettings appSettings;
        StackWindow w;
        auto *page = new AboutPage(&appSettings, [&](const QUrl &url) {
            asked.append(url);
            return true;
        });
        w.stack->push(page);
        QVERIFY(w.exposed());
        // The page reads the stored result some time after it is shown. Checks made sooner would
        // see a part that is not filled in yet, and the rows that expect nothing could pass for
        // that reason.
        QTRY_VERIFY(page->isUpdateRead());
        if (note.isEmpty()) {
            QVERIFY(!onScreen(page, "aboutUpdateNote"));
            QVERIFY(!onScreen(page, "aboutUpdateOpen"));
            return;
        }
        QVERIFY(onScreen(page, "aboutUpdateNote"));
        // Only the start is fixed, so the note may go on, for example with the time of the check;
        // a failure prints the whole text.
        QVERIFY2(shown(page, "aboutUpdateNote").startsWith(note),
                 qPrintable(shown(page, "aboutUpdateNote")));
        // Button, hash and copy button come and go together. For "this version" the address is
        // empty, so all three must be hidden while the note still shows.
        QCOMPARE(onScreen(page, "aboutUpdateOpen"), !opened.isEmpty());
        QCOMPARE(onScreen(page, "aboutUpdateSha"), !opened.isEmpty());
        QCOMPARE(onScreen(page, "aboutUpdateCopySha"), !opened.isEmpty());
        if (opened.isEmpty())
            return;
        // Shown in groups that wrap in the window, copied whole.
        QVERIFY(shown(page, "aboutUpdateSha").contains("9f86d081 884c7d65 9a2feaa0 c55ad015"));
        // A label cannot be made narrower than its minimum size hint. A hash without places to
        // break would need its full width there and could force the window wider.
        QVERIFY(page->findChild<QLabel *>("aboutUpdateSha")->minimumSizeHint().width() <
                page->width() / 2);
        page->findChild<QPushButton *>("aboutUpdateCopySha")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), kSha);
        QVERIFY(saveScreenshot(w.window.get(), "about-update.png"));
        auto *open = page->findChild<QPushButton *>("aboutUpdateOpen");
        // Pressed by keyboard rather than click(), so this also covers that the button takes focus
        // and answers Space.
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Space);
        QCOMPARE(asked, QList<QUrl>{QUrl(opened)});
    }

    // "지금 확인" asks the feed then and there, allowed on its own or not, and shows
    // what it said.
    void checkedWhenAsked() {
        TempAppData appData;
        FeedServer server;
        QVERIFY(server.isListening());
        server.route("/feed", {FeedServer::ok("{\"version\":\"99.1\",\"url\":"
                                              "\"https://example.invalid/new/\",\"sha256\":\"" +
                                              kSha.toLatin1() + "\"}")});
        // "check" false forbids checks made on its own, so the request counted below can come only
        // from the button.
        QVERIFY(QCoro::waitFor(SettingsFile::set(
                                   "updates", QJsonObject{{"feed", server.url("/feed").toString()},
                                                          {"check", false}}))
                    .ok());
        AppSettings appSettings;
        StackWindow w;
        auto *page = new AboutPage(&appSettings);
        w.stack->push(page);
        QVERIFY(w.exposed());
        QTRY_VERIFY(page->isUpdateRead());
        QVERIFY(onScreen(page, "aboutUpdateCheck"));
        // Showing the page and reading the stored result must not have asked the feed.
        QVERIFY(server.asked().isEmpty());
        page->findChild<QPushButton *>("aboutUpdateCheck")->click();
        // The answer comes over HTTP, so the wait is longer than the macro's usual five seconds;
        // it ends as soon as the text matches.
        QTRY_COMPARE_WITH_TIMEOUT(shown(page, "aboutUpdateNote"), QStringLiteral("새 버전 99.1"),
                                  20000);
        QCOMPARE(server.asked(), QList<QByteArray>{"/feed"});
        QVERIFY(onScreen(page, "aboutUpdateOpen"));

        // A feed gone wrong since: told, and what was found before still shown.
        server.route("/feed", {FeedServer::ok("<html>")});
        page->findChild<QPushButton *>("aboutUpdateCheck")->click();
        // The order of these waits matters: the note already has its expected text before the
        // second answer arrives, so it proves something only once the failure has been told.
        QTRY_COMPARE_WITH_TIMEOUT(server.asked().size(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page->snackbar()->text(),
                                  QStringLiteral("새 버전을 확인하지 못했습니다."), 20000);
        QCOMPARE(shown(page, "aboutUpdateNote"), QStringLiteral("새 버전 99.1"));
    }

    void eachLicenceReads_data() {
        // "part" must equal the title of a row on the page; it is also the title expected on the
        // licence screen.
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("phrases");
        // The LGPL version 3 builds on the GPL version 3, so both texts have to be there.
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
        AppSettings appSettings;
        StackWindow w;
        auto *page = new AboutPage(&appSettings);
        w.stack->push(page);
        QVERIFY(w.exposed());
        // Found by its title, as the rows are not told apart by object name here. It stays null
        // when no title matches, and the check below stops the test before it is used.
        ListRow *row = nullptr;
        for (ListRow *candidate : page->findChildren<ListRow *>()) {
            if (candidate->titleLabel()->text() == part)
                row = candidate;
        }
        QVERIFY(row);
        QVERIFY(row->accessibleName().startsWith(part + QStringLiteral(" 라이선스: ")));
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        // Null when the key opened nothing or a screen of another class, so this checks the kind
        // of screen as well.
        auto *licence = qobject_cast<LicensePage *>(w.stack->top());
        QVERIFY(licence);
        QCOMPARE(licence->topBar()->title(), part);
        const QString text = licence->textView()->toPlainText();
        for (const QString &phrase : phrases)
            QVERIFY2(text.contains(phrase), qPrintable(phrase));
        QVERIFY(licence->textView()->isReadOnly());
        QCOMPARE(licence->textView()->accessibleName(), part + QStringLiteral(" 라이선스 전문"));
        // Sent to the text view, not the screen: Escape has to lead back even while the text has
        // the focus. The wait allows the stack to finish going back after the key event returns.
        QTest::keyClick(licence->textView(), Qt::Key_Escape);
        QTRY_COMPARE(w.stack->top(), page);
    }
};

// Makes the QApplication that the widgets need and runs the private slots as tests, each once per
// row of its _data function where it has one.
QTEST_MAIN(TestAboutPage)
#include "tst_about_page.moc"
