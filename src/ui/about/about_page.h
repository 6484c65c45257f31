#pragma once

#include "shell/screen.h"
#include "update/update_record.h"
#include "update/update_settings.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class AppSettings;
class QLabel;
class QPushButton;

// "정보": the program's name and version, the Qt it runs on, the commit it was built
// from, the data folder (opened in the file manager or its path copied), and the
// licences of what the program ships, each readable on a screen of its own.
//
// With an update feed set (or a newer version found by an earlier check), what the last
// check found: "새 버전 x.y.z" with its SHA-256 and a button that opens its download
// page in the browser, or that this version is the newest; and "지금 확인", which asks
// the feed then. Nothing is downloaded here.
class AboutPage : public Screen {
    Q_OBJECT
public:
    // settings are the application's, which hold the update feed and the last check's
    // record. open shows a folder in the file manager (the desktop's, when empty); false
    // when nothing could open it.
    explicit AboutPage(AppSettings *settings, std::function<bool(const QUrl &)> open = {},
                       QWidget *parent = nullptr);

    // The commit the program was built from, as the build found it; set once by main().
    static void setBuildCommit(const QString &commit);
    static QString buildCommit();
    // The folder of the registry and every file beside it.
    static QString dataFolder();

    // What the shipped parts are, and their licences' texts.
    struct Licence {
        QString part;      // "Qt 6"
        QString licence;   // "GNU LGPL 3.0"
        QString how;       // how the program carries it
        QStringList files; // resources, read one after the other
    };
    static const QList<Licence> &licences();
    // A licence's whole text.
    static QString text(const Licence &licence);

    // Reads the update feed's settings and the last check's record again (the file, when
    // it has changed) and shows them.
    QCoro::Task<void> reloadUpdate();
    bool isUpdateRead() const { return _updateRead; }
    // Asks the feed now and shows what it said.
    QCoro::Task<void> checkForUpdate();

signals:
    void updateShown();

private:
    void _openFolder();
    void _copyPath();
    void _openDownload();
    void _redrawUpdate();

    QPointer<AppSettings> _settings;
    std::function<bool(const QUrl &)> _open;
    UpdateSettings _updateSettings;
    UpdateRecord _updateRecord;
    bool _updateRead = false;
    bool _checking = false;
    QWidget *_update;
    QLabel *_updateNote;
    QLabel *_updateSha;
    QPushButton *_updateOpen;
    QPushButton *_updateCopySha;
    QPushButton *_updateCheck;
};
